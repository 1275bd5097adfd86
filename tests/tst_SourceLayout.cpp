#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The folders that build without widgets, from the bottom up; they may
// include only each other, and each only those before it.
const QStringList CoreFolders {u"util"_s, u"history"_s, u"detect"_s, u"speech"_s, u"http"_s, u"backend"_s,
    u"apertium"_s, u"servers"_s, u"engine"_s, u"document"_s, u"text"_s, u"platform"_s, u"options"_s,
    u"languages"_s, u"spreadsheet"_s, u"browser"_s, u"ocr"_s};

QString SourceRoot()
{
    return QStringLiteral(QUILLORY_SOURCE_DIR);
}

// Every folder under src/ that holds sources, relative to src/.
QStringList SourceFolders()
{
    QSet<QString> folders;
    const QDir root(SourceRoot());
    QDirIterator it(SourceRoot(), {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.insert(root.relativeFilePath(QFileInfo(it.next()).path()));
    QStringList sorted(folders.begin(), folders.end());
    sorted.sort();
    return sorted;
}

// Which folders each folder's sources include ("util/TextLines.h" is in
// util).
QMap<QString, QSet<QString>> FolderIncludes()
{
    static const QRegularExpression include(
        uR"(^\s*#\s*include\s+"([^"]+)/[^/"]+")"_s, QRegularExpression::MultilineOption);
    QMap<QString, QSet<QString>> edges;
    const QDir root(SourceRoot());
    QDirIterator it(SourceRoot(), {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = root.relativeFilePath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QSet<QString> &targets = edges[folder];
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const QString target = match.next().captured(1);
            if (target != folder && QFileInfo::exists(root.filePath(target)))
                targets.insert(target);
        }
    }
    return edges;
}

// A circle of folders, each including the next, or empty when there is none.
QStringList FindCircle(const QMap<QString, QSet<QString>> &edges)
{
    enum class TMark
    {
        None,
        Open,
        Done
    };
    QMap<QString, TMark> marks;
    QStringList path;
    QStringList circle;
    std::function<bool(const QString &)> visit = [&](const QString &folder) {
        marks[folder] = TMark::Open;
        path.append(folder);
        QStringList next(edges.value(folder).begin(), edges.value(folder).end());
        next.sort();
        for (const QString &target : next) {
            if (marks.value(target) == TMark::Open) {
                circle = path.mid(path.indexOf(target)) << target;
                return true;
            }
            if (marks.value(target) == TMark::None && visit(target))
                return true;
        }
        path.removeLast();
        marks[folder] = TMark::Done;
        return false;
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        if (marks.value(it.key()) == TMark::None && visit(it.key()))
            return circle;
    return {};
}

bool IsCore(const QString &folder)
{
    const QString top = folder.section(u'/', 0, 0);
    return CoreFolders.contains(top) && folder != u"platform/gui"_s;
}

} // namespace

// How the sources are laid out: every folder one target, and the folders
// including one another in one direction only, the core below the GUI.
class TestSourceLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noFolderCircles();
    void coreIncludesNoGui();
    void coreIncludesDownward();
    void everyFolderOneTarget();
};

void TestSourceLayout::noFolderCircles()
{
    const QStringList circle = FindCircle(FolderIncludes());
    QVERIFY2(circle.isEmpty(), qPrintable(u"folders include each other: "_s + circle.join(u" -> "_s)));
}

void TestSourceLayout::coreIncludesNoGui()
{
    const QMap<QString, QSet<QString>> edges = FolderIncludes();
    QStringList wrong;
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        if (!IsCore(it.key()))
            continue;
        for (const QString &target : it.value())
            if (!IsCore(target))
                wrong << it.key() + u" -> "_s + target;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", "_s)));
}

// The core's folders stand in the order of CoreFolders: none includes a folder
// above it.
void TestSourceLayout::coreIncludesDownward()
{
    const QMap<QString, QSet<QString>> edges = FolderIncludes();
    QStringList wrong;
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        if (!IsCore(it.key()))
            continue;
        const qsizetype level = CoreFolders.indexOf(it.key().section(u'/', 0, 0));
        for (const QString &target : it.value())
            if (IsCore(target) && CoreFolders.indexOf(target.section(u'/', 0, 0)) > level)
                wrong << it.key() + u" -> "_s + target;
    }
    wrong.sort();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", "_s)));
}

void TestSourceLayout::everyFolderOneTarget()
{
    // A target made of the folder's own sources; the build's tools (in
    // tools/) and the grouping targets of src/ do not count.
    static const QRegularExpression target(
        uR"(^\s*add_(?:library|executable)\(\s*(\S+)\s+(?:STATIC\s+|MODULE\s+)?([^\s)]+))"_s,
        QRegularExpression::MultilineOption);
    const QDir root(SourceRoot());
    QMap<QString, QString> listedIn;
    for (const QString &folder : SourceFolders()) {
        QFile lists(root.filePath(folder + u"/CMakeLists.txt"_s));
        QVERIFY2(lists.open(QIODevice::ReadOnly), qPrintable(folder + u" has no CMakeLists.txt"_s));
        const QString text = QString::fromUtf8(lists.readAll());
        QStringList targets;
        for (auto match = target.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            if (!found.captured(2).startsWith(u"${PROJECT_SOURCE_DIR}"_s)
                && found.captured(2) != u"INTERFACE"_s)
                targets << found.captured(1);
        }
        QVERIFY2(targets.size() == 1, qPrintable(folder + u": "_s + targets.join(u", "_s)));
        // Each source is built once, by its own folder's target.
        const QStringList sources = QDir(root.filePath(folder)).entryList({u"*.cpp"_s}, QDir::Files);
        for (const QString &source : sources) {
            QVERIFY2(text.contains(source), qPrintable(folder + u'/' + source + u" is not built"_s));
            listedIn[folder + u'/' + source] = folder;
        }
    }
    // No other folder's lists name them again.
    const QStringList everyLists = SourceFolders() << QString();
    for (const QString &folder : everyLists) {
        QFile lists(root.filePath(folder.isEmpty() ? u"CMakeLists.txt"_s : folder + u"/CMakeLists.txt"_s));
        QVERIFY(lists.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(lists.readAll());
        for (auto it = listedIn.cbegin(); it != listedIn.cend(); ++it) {
            if (it.value() == folder)
                continue;
            QVERIFY2(!text.contains(it.key()), qPrintable(it.key() + u" is also built in "_s + folder));
        }
    }
}

QTEST_GUILESS_MAIN(TestSourceLayout)
#include "tst_SourceLayout.moc"
