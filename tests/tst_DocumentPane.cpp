/*
 * Drives the text page of the main window with HTML files as a user would, from opening or
 * dropping one to translating, saving and copying it back, and reads the results from both panes.
 * init() prepares a temporary folder and a loopback service and names them in the environment; a
 * test then builds its window with NewWindow(), loads a file made by WriteSource() and calls
 * Translate(), which returns once the translation is over. Settings have to be written before the
 * window is built. The last two tests need no window and work on bare panes.
 */
#include "look/BalloonTip.h"
#include "look/FileDialogs.h"
#include "look/LanguagePicker.h"
#include "look/QuSpeedButton.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "support/DocumentFixture.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace { } // namespace

// HTML documents in the window: opened or dropped into the source pane,
// translated with their markup kept, saved, copied back; shown in the panes'
// text view.
class TestDocumentPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each test function, and around each data row as
    // well, so a test can change the settings or the service address without upsetting the next
    // one.
    void init();
    void cleanup();

    void openTranslateSave();
    void textModeTranslatesAsText();
    void otherFilesClearTheDocument();
    void dropOpensDocument();
    void copyBackGivesHtmlAndText();
    void fallbackSaid();
    void paneKeepsTheDocumentsMarkup();
    void hostileDocumentShown_data();
    void hostileDocumentShown();

private:
    std::unique_ptr<TFmTrans> NewWindow();
    QString WriteSource(const QString &name);
    void Translate(const std::unique_ptr<TFmTrans> &window);
    void WriteTextMode(bool on);

    // Holds both the settings and the documents of the current test.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestService> FService;
    // Not owned: NewWindow() moves the dialogs into the text page and keeps this pointer for
    // setting answers and reading what was offered. Use it only while the window of the same test
    // lives.
    TFakeDialogs *FDialogs = nullptr;
};

// The panes' text view shows the documents here; the browser view has its
// own test.
void TestDocumentPane::initTestCase()
{
    // A static switch for the whole program, so it is set once, before the first pane exists.
    TQuWebBrowser::SetDocumentViewAllowed(false);
}

// The order matters: the folder has to exist before its path goes into the environment, and
// XDG_CONFIG_HOME has to be set before WriteTextMode() opens the registry, or the setting would
// land outside the test's folder.
void TestDocumentPane::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->filePath(u"config"_s)));
    qputenv("LANG", "C");
    FService = std::make_unique<TTestService>();
    qputenv("QUILLORY_SERVICE", FService->Address().toUtf8());
    qputenv("QUILLORY_TIMEOUT_MS", "5000");
    // "Use TEXT mode when translate html file" is on unless switched off.
    WriteTextMode(false);
}

// A QVERIFY that fails here marks the test as failed but returns only from this helper; the caller
// goes on. For a window to start with the setting, call this before NewWindow().
void TestDocumentPane::WriteTextMode(bool on)
{
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    reg.WriteBool(u"HtmlToText"_s, on);
}

// The window is a local variable of the test function and is gone by now, so it still had its
// service and settings folder while closing.
void TestDocumentPane::cleanup()
{
    FService.reset();
    FDir.reset();
}

// Gives a window that asks no real file dialog and is set to translate from English to German. The
// caller owns it.
std::unique_ptr<TFmTrans> TestDocumentPane::NewWindow()
{
    auto window = std::make_unique<TFmTrans>();
    auto dialogs = std::make_unique<TFakeDialogs>();
    // Taken before the move, since the unique_ptr is null afterwards.
    FDialogs = dialogs.get();
    window->findChild<TTextPage *>(u"qupnlText"_s)->SetFileDialogs(std::move(dialogs));
    // The boxes are set by position, so a code's place in Langs() has to be its place in the box
    // too. A code that is not listed gives -1.
    const auto index = [&window](const QString &code) {
        for (qsizetype i = 0; i < window->Langs().Size(); ++i)
            if (window->Langs().At(i).Code == code)
                return int(i);
        return -1;
    };
    Ctl<TLangComboBox>(window, "cbbSrc")->setCurrentIndex(index(u"en"_s));
    Ctl<TLangComboBox>(window, "cbbDst")->setCurrentIndex(index(u"de"_s));
    return window;
}

// The content is the same shared document whatever the name; tests vary the extension to see which
// files count as HTML. The path is returned even if the file could not be written, so a failure
// shows up when the page loads it.
QString TestDocumentPane::WriteSource(const QString &name)
{
    const QString fileName = FDir->filePath(name);
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(SourceDocument);
    return fileName;
}

// Uses the button as the sign that the work is over. This relies on Click() disabling it before
// returning: were it still enabled, the wait would end at once and the checks that follow would
// run before the answer came. The wait runs the event loop, which the requests need.
void TestDocumentPane::Translate(const std::unique_ptr<TFmTrans> &window)
{
    Ctl<TQuSpeedButton>(window, "btnTrans")->Click();
    QTRY_VERIFY(Ctl<TQuSpeedButton>(window, "btnTrans")->isEnabled());
}

void TestDocumentPane::openTranslateSave()
{
    auto w = NewWindow();
    TTextPage *page = w->findChild<TTextPage *>(u"qupnlText"_s);
    // The extension in capitals shows that case does not matter when HTML files are recognised.
    FDialogs->Answer = WriteSource(u"manual.HTML"_s);
    FDialogs->AnswerFilter = 4;
    Ctl<QToolButton>(w, "btnOpenSrc")->click();
    QVERIFY(page->HtmlSource());

    // Save As of the opened document offers HTML and the document's name.
    FDialogs->Answer.clear();
    Ctl<QToolButton>(w, "btnSaveSrc")->click();
    QCOMPARE(FDialogs->ShownFilter, 2);
    // ShownFolder carries the proposed file name at its end, so the last part of the path is
    // compared.
    QCOMPARE(QFileInfo(FDialogs->ShownFolder).fileName(), u"manual.HTML"_s);
    auto *src = Ctl<TQuWebBrowser>(w, "quwbSrc");
    QVERIFY(src->HasHtmlDocument());
    QVERIFY(src->GetText().contains(u"Hello world again"_s));
    // The accented letter shows that the file's bytes were decoded properly on loading.
    QVERIFY(src->GetHTML().contains(u"<h1>Café</h1>"_s));

    // The paragraph goes out as three runs, with the bold "world" before the "Hello" and "again"
    // around it, because a child's text is collected before the pieces of its parent.
    Translate(w);
    // One request for every run of the document, scripts and styles left out.
    QCOMPARE(FService->RequestTexts(),
        QList<QString> {u"Manual\r\nCafé\r\nworld\r\nHello\r\nagain\r\nSend\r\n"_s});
    auto *dst = Ctl<TQuWebBrowser>(w, "quwbDst");
    QVERIFY(dst->HasHtmlDocument());
    const QString html = dst->GetHTML();
    // The service answers in capitals, so capitals mark translated text, and whatever keeps its
    // case was left alone.
    QVERIFY2(html.contains(u"<h1>CAFÉ</h1>"_s), qPrintable(html));
    QVERIFY(html.contains(u"<p>HELLO <b>WORLD</b> AGAIN</p><input value=\"SEND\">"_s));
    QVERIFY(html.contains(u"<style>p { color: red }</style>"_s));
    QVERIFY(html.contains(u"<meta charset=\"utf-8\">"_s));
    // The source keeps its document.
    QVERIFY(src->GetHTML().contains(u"<h1>Café</h1>"_s));

    // Filter 2 is the one that Save As offered for the HTML source above.
    FDialogs->Answer = FDir->filePath(u"translated.htm"_s);
    FDialogs->AnswerFilter = 2;
    Ctl<QToolButton>(w, "btnSaveDst")->click();
    const QString saved = SavedText(FDialogs->Answer);
    // The document's doctype is saved with it, and its translated title.
    QVERIFY2(saved.startsWith(u"<!DOCTYPE html><html lang="_s), qPrintable(saved));
    QVERIFY(saved.contains(u"<title>MANUAL</title>"_s));
    // The file ends with a line break after the closing tag.
    QVERIFY(saved.endsWith(u"</html>\r\n"_s));
    QVERIFY(saved.contains(u"<p>HELLO <b>WORLD</b> AGAIN</p>"_s));
}

void TestDocumentPane::textModeTranslatesAsText()
{
    // Has to come before NewWindow(), overriding the value that init() wrote.
    WriteTextMode(true);
    auto w = NewWindow();
    TTextPage *page = w->findChild<TTextPage *>(u"qupnlText"_s);
    QVERIFY(page->LoadSourceFile(WriteSource(u"page.htm"_s)));
    QVERIFY(page->HtmlSource());
    Translate(w);
    QCOMPARE(FService->RequestTexts().size(), 1);
    // The sentence arrives in one piece, bold word included, where the document way would split it
    // into three runs. The source still counts as HTML; the destination gets plain text.
    QVERIFY(FService->RequestTexts().constFirst().contains(u"Hello world again"_s));
    auto *dst = Ctl<TQuWebBrowser>(w, "quwbDst");
    QVERIFY(!dst->HasHtmlDocument());
    QVERIFY(dst->GetText().contains(u"HELLO WORLD AGAIN"_s));
}

void TestDocumentPane::otherFilesClearTheDocument()
{
    auto w = NewWindow();
    TTextPage *page = w->findChild<TTextPage *>(u"qupnlText"_s);
    QVERIFY(page->LoadSourceFile(WriteSource(u"page.shtml"_s)));
    QVERIFY(page->HtmlSource());
    const QString text = FDir->filePath(u"plain.txt"_s);
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<b>not markup</b>\n");
    // Closed by hand so that the bytes are on disk before the page reads the file.
    file.close();
    QVERIFY(page->LoadSourceFile(text));
    QVERIFY(!page->HtmlSource());
    auto *src = Ctl<TQuWebBrowser>(w, "quwbSrc");
    QVERIFY(!src->HasHtmlDocument());
    // The tags are text here: they are shown as written and also sent to the service as written,
    // with the line feed turned into CR LF.
    QCOMPARE(src->GetText(), u"<b>not markup</b>\n"_s);
    Translate(w);
    QCOMPARE(FService->RequestTexts(), QList<QString> {u"<b>not markup</b>\r\n"_s});
}

void TestDocumentPane::dropOpensDocument()
{
    auto w = NewWindow();
    TTextPage *page = w->findChild<TTextPage *>(u"qupnlText"_s);
    // Calls the drop handler directly, without simulating a drag.
    page->quwbSrcDropFile(WriteSource(u"dropped.xhtml"_s));
    QVERIFY(page->HtmlSource());
    QVERIFY(Ctl<TQuWebBrowser>(w, "quwbSrc")->GetHTML().contains(u"<b>world</b>"_s));
    // A dropped file that is not there changes nothing.
    page->quwbSrcDropFile(FDir->filePath(u"missing.htm"_s));
    QVERIFY(page->HtmlSource());
}

void TestDocumentPane::copyBackGivesHtmlAndText()
{
    auto w = NewWindow();
    TTextPage *page = w->findChild<TTextPage *>(u"qupnlText"_s);
    QVERIFY(page->LoadSourceFile(WriteSource(u"page.htm"_s)));
    // Set before translating, since the copy is made as part of the translation and is expected on
    // the clipboard as soon as Translate() returns.
    Ctl<QCheckBox>(w, "chkAutoCopy")->setChecked(true);
    Translate(w);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(data->hasHtml());
    QVERIFY(data->html().contains(u"<p>HELLO <b>WORLD</b> AGAIN</p>"_s));
    QVERIFY(data->text().contains(u"HELLO WORLD AGAIN"_s));
}

// With the web service out of reach, the document is translated on this
// computer and the balloon says so.
void TestDocumentPane::fallbackSaid()
{
    // Listening on port 0 makes the system choose a free port. Closing the server again leaves an
    // address where nobody answers, so connections are refused quickly instead of timing out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // Replaces the address from init(), and has to do so before the window is built. The next
    // init() sets a working address again.
    qputenv("QUILLORY_SERVICE", u"http://127.0.0.1:%1"_s.arg(closed.serverPort()).toUtf8());
    closed.close();
    auto w = NewWindow();
    TTextPage *page = w->findChild<TTextPage *>(u"qupnlText"_s);
    // Spanish replaces the German chosen by NewWindow(), since the local translation checked below
    // is Spanish.
    for (qsizetype i = 0; i < w->Langs().Size(); ++i)
        if (w->Langs().At(i).Code == u"es"_s)
            Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(int(i));
    FDialogs->Answer = WriteSource(u"manual.html"_s);
    FDialogs->AnswerFilter = 4;
    Ctl<QToolButton>(w, "btnOpenSrc")->click();
    QVERIFY(page->HtmlSource());
    Translate(w);
    const QString html = Ctl<TQuWebBrowser>(w, "quwbDst")->GetHTML();
    QVERIFY2(html.contains(u"<p>Hola <b>"_s), qPrintable(html));
    // Checked first, because the next line reads the balloon's text through this pointer.
    QVERIFY(page->Tip());
    QVERIFY2(page->Tip()->Text().contains(u"translated with Apertium on this computer"_s),
        qPrintable(page->Tip()->Text()));
}

void TestDocumentPane::paneKeepsTheDocumentsMarkup()
{
    TQuWebBrowser pane;
    TQuWebBrowser copy;
    pane.InitDocument();
    copy.InitDocument();
    // Loaded without quotes, html or body; GetHTML() gives back the completed form, with the
    // attributes quoted and an empty head.
    pane.LoadDocument(u"<p class=x>a<span translate=no>b</span></p>"_s);
    QVERIFY(pane.HasHtmlDocument());
    const QString markup =
        u"<html><head></head><body><p class=\"x\">a<span translate=\"no\">b</span></p></body></html>"_s;
    QCOMPARE(pane.GetHTML(), markup);
    QCOMPARE(pane.GetText(), u"ab"_s);
    copy.CopyDocumentFrom(&pane);
    QVERIFY(copy.HasHtmlDocument());
    QCOMPARE(copy.GetHTML(), markup);
    // Edited in the pane, the document is what the pane now shows.
    copy.Editor()->setReadOnly(false);
    // With the cursor at the end the letter lands after "ab", which makes the text end in "c".
    copy.Editor()->moveCursor(QTextCursor::End);
    copy.Editor()->insertPlainText(u"c"_s);
    // After an edit the loaded markup may no longer be handed out, or the change would be lost on
    // saving.
    QVERIFY(copy.GetHTML() != markup);
    QVERIFY(copy.GetText().endsWith(u"c"_s));
    // Plain text ends the document.
    pane.SetText(u"<p>"_s);
    QVERIFY(!pane.HasHtmlDocument());
    QCOMPARE(pane.GetText(), u"<p>"_s);
}

// Markup that strains a parser or a text layout: 3000 nested elements, 500 tables and 3000 lists
// that are never closed, and character references that are too large, half of a surrogate pair,
// unknown or cut short.
void TestDocumentPane::hostileDocumentShown_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("deep nesting") << u"<div>x"_s.repeated(3000) + u"</div>"_s.repeated(3000);
    QTest::newRow("deep tables") << u"<table><tr><td>x"_s.repeated(500);
    QTest::newRow("deep lists") << u"<ul><li>x"_s.repeated(3000);
    QTest::newRow("broken entities") << u"&#99999999999; &#xD800; &notanentity; &"_s.repeated(100);
}

// Passing means that loading comes to an end and leaves a document that can be written out; how it
// looks is not checked.
void TestDocumentPane::hostileDocumentShown()
{
    QFETCH(QString, html);
    TQuWebBrowser pane;
    pane.InitDocument();
    pane.LoadDocument(html);
    QVERIFY(pane.HasHtmlDocument());
    QVERIFY(pane.GetHTML().startsWith(u"<html>"_s));
}

QTEST_MAIN(TestDocumentPane)
#include "tst_DocumentPane.moc"
