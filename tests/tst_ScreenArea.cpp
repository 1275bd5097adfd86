/*
 * Draws known text in a window, drags a rectangle over it on the screen overlay with xdotool, and
 * checks what TScreenAreaReader reports. The first tests use a reader directly and follow it
 * through its signals: overlayShown, then recognized, failed or cancelled. The last one starts
 * from the main window and follows the text into both panes. Pointer and keys act on the real
 * screen, so each step waits until the window concerned is exposed before the next input is sent.
 */
#include "look/Fonts.h"
#include "look/LanguagePicker.h"
#include "panes/DocumentPane.h"
#include "screenarea/ScreenAreaOverlay.h"
#include "screenarea/ScreenAreaReader.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A window that shows lines of text, black on white, in one font.
class TTextSheet : public QWidget
{
public:
    // Bypassing the window manager keeps the sheet undecorated and where setGeometry puts it, so
    // geometry() gives the true place of the text on the screen. The width is that of the longest
    // line plus both margins; four lines with a spacing of 20 give a height of 4 * 20 + 48 = 128.
    TTextSheet(const QStringList &lines, const QFont &font)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
        , FLines(lines)
        , FFont(font)
    {
        const QFontMetrics metrics(FFont);
        int width = 0;
        for (const QString &line : FLines)
            width = std::max(width, metrics.horizontalAdvance(line));
        setGeometry(100, 100, width + 2 * Margin, int(FLines.size()) * metrics.lineSpacing() + 2 * Margin);
    }

    // The sheet's text area on the screen, with a margin of white around.
    QRect TextArea() const { return geometry().adjusted(Margin / 2, Margin / 2, -Margin / 2, -Margin / 2); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        painter.setFont(FFont);
        const QFontMetrics metrics(FFont);
        // drawText takes the baseline, not the top of the letters, so the first line starts one
        // ascent below the margin.
        int y = Margin + metrics.ascent();
        for (const QString &line : FLines) {
            painter.drawText(Margin, y, line);
            y += metrics.lineSpacing();
        }
    }

private:
    static constexpr int Margin = 24;
    QStringList FLines;
    QFont FFont;
};

// Counts the insertions, deletions and replacements that turn a into b, keeping a single row of
// the usual table. After round i, row[j] is the distance between the first i characters of a and
// the first j of b. "cat" and "cut" give 1; an empty a gives the length of b.
int EditDistance(const QString &a, const QString &b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old value has to be saved before it is overwritten: it is the cell above for
            // this column and becomes the diagonal one for the next.
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min(
                {above + 1, row[size_t(j - 1)] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// Line breaks and runs of blanks count as one blank.
QString Simplified(const QString &text)
{
    return text.simplified();
}

const QStringList Paragraph {
    u"The quick brown fox jumps over the lazy dog near the river bank."_s,
    u"Seven wizards quietly boxed jugs of fresh milk before dawn, 1987."_s,
    u"Translate this sentence from the screen into another language."_s,
    u"Prices rose by 12% in June; shops stayed open until 9 o'clock."_s,
};

// Drags the pointer from one screen point to another, as a user would.
bool Drag(const QPoint &from, const QPoint &to)
{
    // The stop halfway makes the pointer move while the button is down, instead of jumping
    // straight to the end. QProcess::execute blocks without turning the event loop, so this
    // process handles the pointer events only once the caller waits. False means that xdotool did
    // not start or reported an error.
    const QStringList args {u"mousemove"_s, QString::number(from.x()), QString::number(from.y()),
        u"mousedown"_s, u"1"_s, u"mousemove"_s, QString::number((from.x() + to.x()) / 2),
        QString::number((from.y() + to.y()) / 2), u"mousemove"_s, QString::number(to.x()),
        QString::number(to.y()), u"mouseup"_s, u"1"_s};
    return QProcess::execute(u"xdotool"_s, args) == 0;
}

} // namespace

// "Translate a screen area" on the X server the test command starts: text
// drawn in a window is read through the real overlay, driven by xdotool.
class TestScreenArea : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsDrawnText_data();
    void readsDrawnText();
    void escapeCancels();
    void missingLanguageData();
    void windowTranslatesArea_data();
    void windowTranslatesArea();
};

void TestScreenArea::initTestCase()
{
    // A skip here skips the whole class, so the tests below can rely on a real X server and on
    // xdotool.
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs the X server the test command starts");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
    SetUpWindowTests();
}

void TestScreenArea::readsDrawnText_data()
{
    QTest::addColumn<QString>("family"); // empty: the program's own
    QTest::addColumn<int>("points");
    // Three sizes in two fonts make six rows; the empty family is the mark that readsDrawnText
    // replaces by the program's own font.
    for (int points : {10, 12, 14}) {
        QTest::addRow("program font, %d pt", points) << QString() << points;
        QTest::addRow("DejaVu Serif, %d pt", points) << u"DejaVu Serif"_s << points;
    }
}

void TestScreenArea::readsDrawnText()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    QFont font(family.isEmpty() ? LoadProgramFont() : family);
    font.setPointSize(points);
    TTextSheet sheet(Paragraph, font);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    TScreenAreaReader reader;
    QSignalSpy shown(&reader, &TScreenAreaReader::overlayShown);
    QSignalSpy recognized(&reader, &TScreenAreaReader::recognized);
    QSignalSpy failed(&reader, &TScreenAreaReader::failed);
    reader.Start(u"en"_s);
    QVERIFY(shown.wait(10000));
    QVERIFY(reader.Overlay());
    QVERIFY(QTest::qWaitForWindowExposed(reader.Overlay()));
    const QRect area = sheet.TextArea();
    QVERIFY(Drag(area.topLeft(), area.bottomRight()));
    // Made after the drag, but the drag's events are still waiting at this point, so a cancel they
    // cause is seen.
    QSignalSpy cancelled(&reader, &TScreenAreaReader::cancelled);
    // Waiting for any of the three outcomes lets a failure or a cancel end the test at once
    // instead of after the full minute.
    QTRY_VERIFY_WITH_TIMEOUT(!recognized.isEmpty() || !failed.isEmpty() || !cancelled.isEmpty(), 60000);
    QVERIFY(cancelled.isEmpty());
    if (!failed.isEmpty())
        QFAIL(qPrintable(failed.constFirst().constFirst().toString()));
    const QString expected = Simplified(Paragraph.join(u'\n'));
    const QString read = Simplified(recognized.constFirst().constFirst().toString());
    const int distance = EditDistance(expected, read);
    // Missing and surplus characters count as errors like wrong ones. In a text of 200 characters
    // 3 errors give 0.985 and pass, while 5 give 0.975 and fail.
    const double right = 1.0 - double(distance) / double(expected.size());
    qInfo("%s: %.1f %% of the characters right", QTest::currentDataTag(), right * 100);
    QVERIFY2(right >= 0.98, qPrintable(u"read: "_s + read));
}

void TestScreenArea::escapeCancels()
{
    TScreenAreaReader reader;
    QSignalSpy shown(&reader, &TScreenAreaReader::overlayShown);
    QSignalSpy cancelled(&reader, &TScreenAreaReader::cancelled);
    reader.Start(u"en"_s);
    QVERIFY(shown.wait(10000));
    QVERIFY(QTest::qWaitForWindowExposed(reader.Overlay()));
    QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"Escape"_s}), 0);
    QVERIFY(cancelled.wait(10000));
    // The overlay may go a few turns of the event loop after the signal, so this check retries.
    QTRY_VERIFY(!reader.Overlay());
    QVERIFY(!reader.Busy());
}

// The language's data is missing: the message names its package.
void TestScreenArea::missingLanguageData()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", empty.path().toUtf8());
    // Runs on every way out, including the return of a failed check, so later tests find their
    // language data again. It is declared before the sheet and the reader and therefore runs after
    // both are gone. An empty value counts as unset, as qgetenv does not tell the two apart.
    const auto restore = qScopeGuard([&before] {
        if (before.isEmpty())
            qunsetenv("TESSDATA_PREFIX");
        else
            qputenv("TESSDATA_PREFIX", before);
    });
    QFont font(u"DejaVu Serif"_s);
    font.setPointSize(14);
    TTextSheet sheet({u"Hola, mundo."_s}, font);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    TScreenAreaReader reader;
    QSignalSpy shown(&reader, &TScreenAreaReader::overlayShown);
    QSignalSpy failed(&reader, &TScreenAreaReader::failed);
    reader.Start(u"es"_s);
    QVERIFY(shown.wait(10000));
    QVERIFY(QTest::qWaitForWindowExposed(reader.Overlay()));
    const QRect area = sheet.TextArea();
    QVERIFY(Drag(area.topLeft(), area.bottomRight()));
    QVERIFY(failed.wait(30000));
    const QString message = failed.constFirst().constFirst().toString();
    // The reader was started with "es", while the package carries the three-letter code, so the
    // message has to map one to the other.
    QVERIFY2(message.contains(u"tesseract-ocr-spa"_s), qPrintable(message));
}

void TestScreenArea::windowTranslatesArea_data()
{
    QTest::addColumn<bool>("hotkey"); // the stored hotkey, else the menu's item
    QTest::newRow("the menu's item") << false;
    QTest::newRow("the hotkey of the Options page") << true;
}

// The text read goes into the source pane and is translated.
void TestScreenArea::windowTranslatesArea()
{
    QFETCH(bool, hotkey);
    // Declared before the window so that they outlive it: locals are destroyed in reverse order.
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<TTestService> service;
    SetUpWindowTest(config, service);
    auto w = std::make_unique<TFmTrans>();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY(w->StartFinished());
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(*w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    if (hotkey) {
        // The key is typed on the Options page and stored with the Save button; then the Text page
        // is brought back, as the text read is expected there.
        ShowPage(w, "btnOption");
        Ctl<QLineEdit>(w, "edtHotkeyOcr")->setText(u"Ctrl + Shift + F9"_s);
        ShowPage(w, "btnSave");
        ShowPage(w, "btnText");
    }

    QFont font(u"DejaVu Serif"_s);
    font.setPointSize(14);
    const QString text = u"Good morning, how are you today?"_s;
    TTextSheet sheet({text}, font);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    if (hotkey)
        QCOMPARE(QProcess::execute(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, u"ctrl+shift+F9"_s}), 0);
    else
        Ctl<QAction>(w, "mniOcr1")->trigger();
    TScreenAreaReader *reader = nullptr;
    // The reader is looked up anew on each try, because it need not exist yet when the trigger
    // returns. The overlay has to be up as well before the drag starts.
    QTRY_VERIFY((reader = w->findChild<TScreenAreaReader *>()) && reader->Overlay());
    QVERIFY(QTest::qWaitForWindowExposed(reader->Overlay()));
    const QRect area = sheet.TextArea();
    QVERIFY(Drag(area.topLeft(), area.bottomRight()));
    // The recognized text must match exactly here, unlike in readsDrawnText; one short line in a
    // large font is used for that.
    QTRY_COMPARE_WITH_TIMEOUT(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText(), text, 60000);
    QTRY_COMPARE(service->RequestTexts().size(), 1);
    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().trimmed(), TTestService::PseudoTranslate(text));
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestScreenArea>(argc, argv);
}

#include "tst_ScreenArea.moc"
