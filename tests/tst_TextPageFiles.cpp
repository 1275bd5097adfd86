/*
 * Drives the Text page through its own commands while a fake takes the place of the file dialogs.
 * The fake records the folder and filter it was offered and gives back a preset answer; an empty
 * answer stands for Cancel. Each test then compares three things: the text in the panes, what the
 * dialog was offered, and what was written to the settings. Settings folder and service are new
 * for each test, so nothing is remembered at its start unless the test stores it first.
 */
#include "look/BalloonTip.h"
#include "look/FileDialogs.h"
#include "look/Fonts.h"
#include "look/LanguagePicker.h"
#include "look/SkinColors.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "panes/DocumentView.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The Text page's files in the main window: opening, dropping and saving,
// with a throw-away settings folder and dialogs that answer as a person would.
class TestTextPageFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openFile();
    void openCancelledOrUnreadable();
    void dropFiles();
    void saveFile_data();
    void saveFile();
    void saveFailureReported();
    void saveTypeChangesExtension();
    void dialogsStartInDocuments_data();
    void dialogsStartInDocuments();
    void saveOffersOpenedName_data();
    void saveOffersOpenedName();
    void documentsAsTextSaidOnce();
    void markupPastTheBoundsSaid_data();
    void markupPastTheBoundsSaid();

private:
    std::unique_ptr<TFmTrans> NewWindow() { return std::make_unique<TFmTrans>(); }
    // The user's documents folder, made for the test.
    QString DocumentsFolder();

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestTextPageFiles::initTestCase()
{
    SetUpWindowTests();
}

void TestTextPageFiles::init()
{
    SetUpWindowTest(FConfig, FService);
    SelectSkin(SkinBlue);
}

void TestTextPageFiles::cleanup()
{
    FService.reset();
    FConfig.reset();
}

namespace {

QString Fixture(const QString &name)
{
    // The folder of test data is fixed when the test is built, so the working folder does not
    // matter.
    return QStringLiteral(QUILLORY_TEST_DATA) + u'/' + name;
}

// A drop as the window system delivers it: the drag enters, then drops.
void DropOn(TQuWebBrowser *pane, const QMimeData &data)
{
    // The events go to the viewport, since that is the widget of a QTextEdit that receives drags.
    // sendEvent() returns only after the event was handled, so a caller can check the pane right
    // away.
    QWidget *target = pane->Editor()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
}

} // namespace

void TestTextPageFiles::openFile()
{
    auto w = NewWindow();
    auto dialogs = std::make_unique<TFakeDialogs>();
    // The page takes the dialogs over; this plain pointer is kept to change the answers later and
    // is good only as long as the page holds them.
    TFakeDialogs *fake = dialogs.get();
    Page(w)->SetFileDialogs(std::move(dialogs));

    // A folder with characters outside Latin-1 is remembered as it is.
    QTemporaryDir dir;
    // Ends in a slash, as the remembered folder does, so the two can be compared directly.
    const QString folder = dir.filePath(u"Übersetzungen 日本/"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(Fixture(u"rtf/codepage.rtf"_s), folder + u"letter.rtf"_s));
    fake->Answer = folder + u"letter.rtf"_s;
    fake->AnswerFilter = 3; // RTF, after the readable kinds and text
    Page(w)->btnOpenSrcClick();
    // Every kind the pane reads is offered first, and chosen at first.
    QCOMPARE(fake->ShownFilter, 1);
    QCOMPARE(fake->ShownFilters.value(0), u"All supported files (*.txt *.rtf *.wri *.htm *.html)"_s);
    QCOMPARE(
        Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"Café naïve: 5 € and “quotes”\nSecond paragraph\n"_s);
    // The kind follows the file that was opened: RTF is not taken for HTML.
    QVERIFY(!Page(w)->HtmlSource());

    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QCOMPARE(reg.ReadString(u"SrcDir"_s), folder);
    // The open type is stored one lower than the dialog's filter: 3 was answered, 2 is stored, and
    // the next dialog below shows 3 again. The save type is stored unshifted, see saveFile().
    QCOMPARE(reg.ReadInteger(u"SrcType"_s), 2);

    // The next dialog starts there; the menu entry is the same command.
    fake->Answer.clear();
    // The answer is empty, so this dialog is cancelled; only what it was offered counts.
    Ctl<QAction>(w, "mniOpenSrc")->trigger();
    QCOMPARE(fake->ShownFolder, folder);
    QCOMPARE(fake->ShownFilter, 3);
}

void TestTextPageFiles::openCancelledOrUnreadable()
{
    auto w = NewWindow();
    auto dialogs = std::make_unique<TFakeDialogs>();
    TFakeDialogs *fake = dialogs.get();
    Page(w)->SetFileDialogs(std::move(dialogs));
    QStringList errors;
    SetErrorHook([&](const QString &text) { errors.append(text); });
    // The hook writes into a local list. The guard is declared after that list, so it takes the
    // hook off before the list is gone, on an early return too.
    const auto unhook = qScopeGuard([] { SetErrorHook({}); });

    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"kept"_s);
    // The answer has not been set, which the fake treats as Cancel.
    Page(w)->btnOpenSrcClick(); // cancelled
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"kept"_s);
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QVERIFY(!reg.ValueExists(u"SrcDir"_s));

    // A file that cannot be read: the reason is shown, nothing remembered.
    // This one opens but fails on reading, even for root.
    fake->Answer = u"/proc/self/mem"_s;
    Page(w)->btnOpenSrcClick();
    QCOMPARE(errors.size(), 1);
    // The message begins with the path, so the user can see which file it is about.
    QVERIFY2(errors.first().startsWith(u"/proc/self/mem: "_s), qPrintable(errors.first()));
    // Unlike Cancel, a failed open does empty the pane: "kept" is gone.
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), QString());
    QVERIFY(!reg.ValueExists(u"SrcDir"_s));
}

void TestTextPageFiles::dropFiles()
{
    auto w = NewWindow();
    QTemporaryDir dir;
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own name, so the text in the pane tells which one was opened.
        file.write(QByteArray("file ") + name);
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath(u"a.txt"_s)),
        QUrl::fromLocalFile(dir.filePath(u"b.txt"_s)), QUrl::fromLocalFile(dir.filePath(u"c.txt"_s))});
    DropOn(Ctl<TQuWebBrowser>(w, "quwbSrc"), data);
    // Three files are dropped and only the first is opened. The file has no line end; GetText()
    // gives one after the last line.
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"file a.txt\n"_s);

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    DropOn(Ctl<TQuWebBrowser>(w, "quwbSrc"), folder);
    // The text from before is still there: a folder is ignored and does not clear the pane.
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), u"file a.txt\n"_s);

    // Nothing lands on the destination pane, and drops are not remembered.
    DropOn(Ctl<TQuWebBrowser>(w, "quwbDst"), data);
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), QString());
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QVERIFY(!reg.ValueExists(u"SrcDir"_s));
}

void TestTextPageFiles::saveFile_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("text") << 1;
    QTest::newRow("HTML") << 2;
}

void TestTextPageFiles::saveFile()
{
    QFETCH(int, type);
    auto w = NewWindow();
    auto dialogs = std::make_unique<TFakeDialogs>();
    TFakeDialogs *fake = dialogs.get();
    Page(w)->SetFileDialogs(std::move(dialogs));
    QTemporaryDir dir;
    fake->Answer = dir.filePath(u"result.txt"_s);
    // Filter 1 is text and 2 is HTML; the name stays result.txt in both cases, so the filter and
    // not the extension decides what is written.
    fake->AnswerFilter = type;
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"first line\nsecond line"_s);
    Ctl<QToolButton>(w, "btnSaveDst")->click();

    QFile saved(fake->Answer);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    if (type == 1) {
        // Text is written as UTF-16, low byte first, after the two-byte mark FF FE, with CR LF
        // line ends and one after the last line. The length is 10 + 2 + 11 + 2 = 25 units of 2
        // bytes each.
        QCOMPARE(bytes,
            QByteArray("\xFF\xFE")
                + QByteArray(reinterpret_cast<const char *>(u"first line\r\nsecond line\r\n"), 2 * 25));
    } else {
        QVERIFY(bytes.startsWith("\xFF\xFE<\0H\0T\0M\0L\0>\0"));
        // Skips the two bytes of the mark and halves the rest, as each unit takes two bytes.
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        QVERIFY(text.contains(u"first line"_s));
        QVERIFY(text.endsWith(u"</HTML>\r\n"_s));
    }
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    // The folder is stored with a closing slash, without the file name.
    QCOMPARE(reg.ReadString(u"DstDir"_s), dir.path() + u'/');
    QCOMPARE(reg.ReadInteger(u"DstType"_s), type);

    // Cancelling the next save changes nothing.
    fake->Answer.clear();
    // This saves the source pane, while the save above was the destination's: both panes share one
    // remembered type.
    Ctl<QAction>(w, "mniSaveSrc")->trigger();
    QCOMPARE(fake->ShownFilter, type);
    QCOMPARE(reg.ReadInteger(u"DstType"_s), type);
}

void TestTextPageFiles::saveFailureReported()
{
    auto w = NewWindow();
    auto dialogs = std::make_unique<TFakeDialogs>();
    // Set before the dialogs are handed over, so no pointer to them has to be kept.
    dialogs->Answer = u"/nonexistent-folder/out.txt"_s;
    Page(w)->SetFileDialogs(std::move(dialogs));
    QStringList errors;
    SetErrorHook([&](const QString &text) { errors.append(text); });
    const auto unhook = qScopeGuard([] { SetErrorHook({}); });
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"x"_s);
    Page(w)->SavePane(Ctl<TQuWebBrowser>(w, "quwbSrc"));
    QCOMPARE(errors.size(), 1);
    // The system's own reason is passed on to the user.
    QVERIFY2(errors.first().contains(u"No such file or directory"_s), qPrintable(errors.first()));
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    // The folder is remembered only after a save that worked.
    QVERIFY(!reg.ValueExists(u"DstDir"_s));
}

// Names the folder in user-dirs.dirs, the file in which the freedesktop convention keeps the
// user's folders. Calling it again gives the same path, so a test can use it both to prepare the
// folder and to compare with it.
QString TestTextPageFiles::DocumentsFolder()
{
    const QString documents = FConfig->filePath(u"Meine Dokumente"_s);
    QDir().mkpath(documents);
    QFile dirs(FConfig->filePath(u"user-dirs.dirs"_s));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    return documents;
}

void TestTextPageFiles::dialogsStartInDocuments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("stored");
    QTest::newRow("open, nothing remembered") << u"open"_s << QString();
    QTest::newRow("open, the remembered folder is gone") << u"open"_s << u"/nonexistent-folder/"_s;
    QTest::newRow("save, nothing remembered") << u"save"_s << QString();
    QTest::newRow("save, the remembered folder is gone") << u"save"_s << u"/nonexistent-folder/"_s;
}

// Nothing remembered that is still there: the dialogs start in the user's
// documents, not in the program's working folder, and offer no name.
void TestTextPageFiles::dialogsStartInDocuments()
{
    QFETCH(QString, command);
    QFETCH(QString, stored);
    const QString documents = DocumentsFolder();
    // Stored before the window is made, as if an earlier session had left it. Open and Save
    // remember their folders under separate names.
    if (!stored.isEmpty()) {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteString(command == u"open"_s ? u"SrcDir"_s : u"DstDir"_s, stored);
    }
    auto w = NewWindow();
    auto dialogs = std::make_unique<TFakeDialogs>();
    TFakeDialogs *fake = dialogs.get();
    Page(w)->SetFileDialogs(std::move(dialogs));
    // Gives the pane something to save.
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"text"_s);
    if (command == u"open"_s)
        Page(w)->btnOpenSrcClick();
    else
        Page(w)->SavePane(Ctl<TQuWebBrowser>(w, "quwbDst"));
    // The whole path is compared, so a file name offered along with the folder would fail here.
    QCOMPARE(fake->ShownFolder, documents);
}

void TestTextPageFiles::saveOffersOpenedName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<bool>("saveFolderStored");
    QTest::addColumn<QString>("offered");
    // The name is kept and the extension follows the type to be saved, so letter.rtf is offered as
    // letter.txt.
    QTest::newRow("source, RTF as text") << u"letter.rtf"_s << u"quwbSrc"_s << false << u"letter.txt"_s;
    QTest::newRow("source, text") << u"notes.txt"_s << u"quwbSrc"_s << false << u"notes.txt"_s;
    // The destination's name carries the target language before the extension: notes.txt with
    // German chosen gives notes.de.txt, which also keeps it apart from the opened file.
    QTest::newRow("destination: with its language")
        << u"notes.txt"_s << u"quwbDst"_s << false << u"notes.de.txt"_s;
    // The name comes from the opened file, but the folder is the stored one.
    QTest::newRow("into the folder last saved to")
        << u"notes.txt"_s << u"quwbSrc"_s << true << u"notes.txt"_s;
}

// After a file was opened, Save starts in the folder last saved to, else the
// opened file's, and offers the opened file's name.
void TestTextPageFiles::saveOffersOpenedName()
{
    QFETCH(QString, file);
    QFETCH(QString, pane);
    QFETCH(bool, saveFolderStored);
    QFETCH(QString, offered);
    // Called for its effect: the documents folder has to exist, as Save falls back to it at the
    // end of the test.
    DocumentsFolder();
    QTemporaryDir opened;
    QTemporaryDir saved;
    if (saveFolderStored) {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteString(u"DstDir"_s, saved.path() + u'/');
    }
    auto w = NewWindow();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    auto dialogs = std::make_unique<TFakeDialogs>();
    TFakeDialogs *fake = dialogs.get();
    Page(w)->SetFileDialogs(std::move(dialogs));
    // The same RTF file is copied under each row's name; only the name matters here, as long as
    // some text is loaded.
    QVERIFY(QFile::copy(Fixture(u"rtf/codepage.rtf"_s), opened.filePath(file)));
    fake->Answer = opened.filePath(file);
    Page(w)->btnOpenSrcClick();
    QVERIFY(!Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText().isEmpty());
    Ctl<TQuWebBrowser>(w, "quwbDst")->SetText(u"translated"_s);

    // Every dialog from here on is cancelled, so saving changes neither the remembered folder nor
    // the name.
    fake->Answer.clear();
    Page(w)->SavePane(Ctl<TQuWebBrowser>(w, pane.toLatin1().constData()));
    const QString folder = saveFolderStored ? saved.path() + u'/' : opened.path();
    // Here the dialog was offered folder and file name as one path. cleanPath() evens out doubled
    // and closing slashes on both sides.
    QCOMPARE(QDir::cleanPath(fake->ShownFolder), QDir::cleanPath(QDir(folder).filePath(offered)));

    // The next Open starts where the file was opened; Clear forgets the name.
    Page(w)->btnOpenSrcClick();
    QCOMPARE(QDir::cleanPath(fake->ShownFolder), QDir::cleanPath(opened.path()));
    Ctl<QAction>(w, "mniClearSrc")->trigger();
    Page(w)->SavePane(Ctl<TQuWebBrowser>(w, pane.toLatin1().constData()));
    // Without a name Save offers a folder alone: the one last saved to, else the documents, and no
    // longer the opened file's.
    QCOMPARE(QDir::cleanPath(fake->ShownFolder),
        QDir::cleanPath(saveFolderStored ? saved.path() : DocumentsFolder()));
}

void TestTextPageFiles::saveTypeChangesExtension()
{
    QFileDialog dialog;
    // The default suffix is what QFileDialog adds to a name typed without one. It is changed to
    // HTML and back to text, so that the second change is seen to replace the first.
    dlgSaveTypeChange(&dialog, 2);
    QCOMPARE(dialog.defaultSuffix(), u"htm"_s);
    dlgSaveTypeChange(&dialog, 1);
    QCOMPARE(dialog.defaultSuffix(), u"txt"_s);
}

// Where the document view cannot be had (as root, the browser engine does
// not start), the first document says why it is shown as text; later ones
// say nothing more.
void TestTextPageFiles::documentsAsTextSaidOnce()
{
    const QString reason = DocumentViewUnavailableReason();
    // Where the view works there is no reason to report, so the test has nothing to check.
    if (reason.isEmpty())
        QSKIP("the document view can be had here");
    auto w = NewWindow();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"page.html"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<html><body><p>Hello</p></body></html>");
    out.close();
    QVERIFY(Page(w)->LoadSourceFile(file));
    QVERIFY(Page(w)->Tip());
    QVERIFY(Page(w)->Tip()->Text().startsWith(u"Documents are shown as text: "_s + reason));
    // The advice is added only for root, where starting as another user would help.
    if (RunsAsRoot())
        QVERIFY(
            Page(w)->Tip()->Text().endsWith(u"Start Quillory as your own user to see them as documents."_s));
    TMyTipInfo *first = Page(w)->Tip();
    QVERIFY(Page(w)->LoadSourceFile(file));
    // The same balloon as before, compared by pointer: the second document raised no new one.
    QCOMPARE(Page(w)->Tip(), first);
    first->Close();
}

void TestTextPageFiles::markupPastTheBoundsSaid_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("said"); // empty: nothing of the markup is said
    QByteArray attributes;
    // The names differ, a0 to a130, because a parser drops a repeated attribute and the count
    // would then not reach the bound.
    for (int i = 0; i < 131; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    // 600 levels against a bound of 512 give the 88 in the message. Both counts are always named
    // in it, so the other one reads 0.
    QTest::newRow("600 levels deep")
        << QByteArray("<div>").repeated(600) + "<p>Hello</p>"
        << u"Markup past the parser's bounds was left out: 88 tags nested deeper "
           "than 512 levels (the text inside kept) and 0 attributes after the "
           "first 128 of a tag."_s;
    // 131 attributes against a bound of 128 leave 3 out.
    QTest::newRow("131 attributes") << "<p" + attributes + ">Hello</p>"
                                    << u"Markup past the parser's bounds was left out: 0 tags nested deeper "
                                       "than 512 levels (the text inside kept) and 3 attributes after the "
                                       "first 128 of a tag."_s;
    QTest::newRow("within the bounds") << QByteArray("<div><p>Hello</p></div>") << QString();
}

// Markup past the parser's bounds is left out as a browser leaves it out, and
// a balloon at the source pane says so.
void TestTextPageFiles::markupPastTheBoundsSaid()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, said);
    auto w = NewWindow();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"page.html"_s);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<html><body>" + html + "</body></html>");
    out.close();
    QVERIFY(Page(w)->LoadSourceFile(file));
    QVERIFY(Page(w)->HtmlSource());
    if (said.isEmpty()) {
        // A balloon may still be there to say why documents are shown as text, so its mere
        // presence is no failure; only the words about markup are.
        QVERIFY(!Page(w)->Tip() || !Page(w)->Tip()->Text().contains(u"Markup past"_s));
        return;
    }
    // Only the end of the text is compared, since the other notice may stand before it in the same
    // balloon.
    QVERIFY(Page(w)->Tip());
    // After why documents are shown as text, where they are.
    QVERIFY2(Page(w)->Tip()->Text().endsWith(said), qPrintable(Page(w)->Tip()->Text()));
    Page(w)->Tip()->Close();
}

QTEST_MAIN(TestTextPageFiles)
#include "tst_TextPageFiles.moc"
