#include "look/LanguagePicker.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "pages/text/TextPage.h"
#include "panes/DocumentPane.h"
#include "support/DocumentFixture.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// How long a wait for the browser may take: its pages run in processes of
// their own, which a loaded machine can hold up for a long while.
constexpr int PageMs = 60000;

QWebEnginePage *PageOf(TQuWebBrowser *pane)
{
    auto *view = qobject_cast<QWebEngineView *>(pane->DocumentWidget());
    return view ? view->page() : nullptr;
}

// The markup the page holds now, as the browser writes it.
QString PageHtml(TQuWebBrowser *pane)
{
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    PageOf(pane)->toHtml([result, done](const QString &html) {
        *result = html;
        *done = true;
    });
    if (!QTest::qWaitFor([done] { return *done; }, PageMs))
        return u"(the page did not answer)"_s;
    return *result;
}

// Whether a script's answer in the page is true; false when the page does
// not answer.
bool PageSays(TQuWebBrowser *pane, const QString &script)
{
    auto result = std::make_shared<std::optional<bool>>();
    PageOf(pane)->runJavaScript(script, QWebEngineScript::ApplicationWorld,
        [result](const QVariant &value) { *result = value.toBool(); });
    if (!QTest::qWaitFor([result] { return result->has_value(); }, PageMs))
        return false;
    return result->value_or(false);
}

// Puts the caret in the page, as a click does, and selects everything: the
// page takes typed text once it is editable and knows it has the focus and
// a caret, which it learns in its own process.
void SelectAllByHand(TQuWebBrowser *pane)
{
    QWidget *input = pane->DocumentWidget()->focusProxy();
    QTRY_VERIFY_WITH_TIMEOUT(PageSays(pane, u"document.designMode === 'on'"_s), PageMs);
    pane->DocumentWidget()->setFocus();
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 12));
    QTRY_VERIFY_WITH_TIMEOUT(
        PageSays(pane, u"document.hasFocus() && getSelection().rangeCount > 0"_s), PageMs);
    pane->SelectAll();
    QTRY_VERIFY_WITH_TIMEOUT(pane->CanCopy(), PageMs);
}

// A web server on the loopback that counts the requests it gets.
class TCountingServer : public QTcpServer
{
public:
    TCountingServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++Requests;
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    int Requests = 0;
};

} // namespace

// HTML documents in the panes' browser view: one window for the whole run,
// since the browser takes a while to start.
class TestDocumentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void openTranslateSave();
    void scriptsDoNotRun();
    void remoteContentOnlyWhenAllowed_data();
    void remoteContentOnlyWhenAllowed();
    void enterInsertsLineBreak();
    void largeDocumentLoadedWhole();
    void dropOnTheDocumentOpensTheFile();
    void readsFallBackWhenThePageDies();

private:
    // Loads markup into the source pane and waits until it is on show.
    void Show(TQuWebBrowser *pane, const QString &html, const QUrl &base = QUrl());

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<TFmTrans> FWindow;
    TFakeDialogs *FDialogs = nullptr;
    TQuWebBrowser *FSrc = nullptr;
    TQuWebBrowser *FDst = nullptr;
};

void TestDocumentView::initTestCase()
{
    SetUpWindowTests();
    SetUpWindowTest(FDir, FService);
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, true));
    reg.WriteBool(u"HtmlToText"_s, false);

    FWindow = std::make_unique<TFmTrans>();
    auto dialogs = std::make_unique<TFakeDialogs>();
    FDialogs = dialogs.get();
    Page(FWindow)->SetFileDialogs(std::move(dialogs));
    Ctl<TLangComboBox>(FWindow, "cbbSrc")->setCurrentIndex(LangIndex(*FWindow, u"en"_s));
    Ctl<TLangComboBox>(FWindow, "cbbDst")->setCurrentIndex(LangIndex(*FWindow, u"de"_s));
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get(), PageMs));
    // Keys and the focus reach the page in the active window only.
    FWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get(), PageMs));
    FSrc = Ctl<TQuWebBrowser>(FWindow, "quwbSrc");
    FDst = Ctl<TQuWebBrowser>(FWindow, "quwbDst");
}

void TestDocumentView::cleanupTestCase()
{
    FWindow.reset();
    FService.reset();
    FDir.reset();
}

void TestDocumentView::Show(TQuWebBrowser *pane, const QString &html, const QUrl &base)
{
    QSignalSpy shown(pane, &TQuWebBrowser::documentShown);
    pane->LoadDocument(html, base.isEmpty() ? QUrl::fromLocalFile(FDir->filePath(u"page.html"_s)) : base);
    QVERIFY(pane->ShowsDocumentView());
    QVERIFY(shown.wait(PageMs));
    QVERIFY(shown.constFirst().constFirst().toBool());
}

void TestDocumentView::openTranslateSave()
{
    const QString fileName = FDir->filePath(u"manual.HTML"_s);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SourceDocument);
    file.close();

    QSignalSpy srcShown(FSrc, &TQuWebBrowser::documentShown);
    FDialogs->Answer = fileName;
    FDialogs->AnswerFilter = 3;
    Ctl<QToolButton>(FWindow, "btnOpenSrc")->click();
    QVERIFY(Page(FWindow)->HtmlSource());
    QVERIFY(FSrc->ShowsDocumentView());
    QVERIFY(srcShown.wait(PageMs));
    QTRY_VERIFY_WITH_TIMEOUT(FSrc->GetText().contains(u"Hello world again"_s), PageMs);
    // The page decoded the file's text as the program did.
    QVERIFY(PageHtml(FSrc).contains(u"<h1>Café</h1>"_s));

    QSignalSpy dstShown(FDst, &TQuWebBrowser::documentShown);
    Ctl<TQuSpeedButton>(FWindow, "btnTrans")->Click();
    QVERIFY(dstShown.wait(PageMs));
    QVERIFY(FDst->ShowsDocumentView());
    QCOMPARE(FService->RequestTexts(),
        QList<QString> {u"Manual\r\nCafé\r\nworld\r\nHello\r\nagain\r\nSend\r\n"_s});
    QTRY_VERIFY_WITH_TIMEOUT(FDst->GetText().contains(u"HELLO WORLD AGAIN"_s), PageMs);

    // An edit in the pane, so that the save reads the page's own markup.
    SelectAllByHand(FDst);
    QVERIFY(FDst->CanCut());
    QTest::keyClick(FDst->DocumentWidget()->focusProxy(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(FDst->DocumentWidget()->focusProxy(), u"Z"_s);
    QTRY_VERIFY_WITH_TIMEOUT(FDst->CanUndo(), PageMs);
    QTRY_VERIFY_WITH_TIMEOUT(FDst->GetText().startsWith(u"ZCAFÉ"_s), PageMs);

    FDialogs->Answer = FDir->filePath(u"translated.htm"_s);
    FDialogs->AnswerFilter = 2;
    Ctl<QToolButton>(FWindow, "btnSaveDst")->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FDialogs->Answer), PageMs);
    const QString saved = SavedText(FDialogs->Answer);
    // The doctype read back from the page, the language and the title translated.
    QVERIFY2(saved.startsWith(u"<!DOCTYPE html><html lang=\"de\"><head>"_s), qPrintable(saved));
    QVERIFY(saved.contains(u"<title>MANUAL</title>"_s));
    QVERIFY(saved.endsWith(u"</html>\r\n"_s));
    QVERIFY(saved.contains(u"<h1>ZCAFÉ</h1>"_s));
    QVERIFY(saved.contains(u"<p>HELLO <b>WORLD</b> AGAIN</p>"_s));
    QVERIFY(saved.contains(u"<meta charset=\"utf-8\">"_s));
    QVERIFY(!saved.contains(u"contenteditable"_s));
    // The source keeps its document.
    QVERIFY(FSrc->GetHTML().contains(u"<h1>Café</h1>"_s));
}

void TestDocumentView::scriptsDoNotRun()
{
    Show(FSrc,
        u"<html><head><title>Kept</title><script>document.title = 'Ran';</script></head>"
        "<body><p>kept</p><script>document.body.innerHTML = 'gone';</script>"
        "<img src=x onerror=\"document.title = 'Ran'\"></body></html>"_s);
    QTRY_COMPARE_WITH_TIMEOUT(FSrc->GetText(), u"kept"_s, PageMs);
    QCOMPARE(PageOf(FSrc)->title(), u"Kept"_s);
    QVERIFY(PageHtml(FSrc).contains(u"<p>kept</p>"_s));
}

void TestDocumentView::remoteContentOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("not allowed") << false;
    QTest::newRow("allowed") << true;
}

void TestDocumentView::remoteContentOnlyWhenAllowed()
{
    QFETCH(bool, allowed);
    TCountingServer server;
    QVERIFY(server.isListening());
    const QString address = u"http://127.0.0.1:%1/"_s.arg(server.serverPort());
    FSrc->SetRemoteContentAllowed(allowed);
    Show(FSrc,
        u"<html><head><link rel=stylesheet href=\"%1style.css\"></head><body><p>picture</p>"
        "<img src=\"%1x.png\"><iframe src=\"%1frame.html\"></iframe></body></html>"_s.arg(address));
    // The page has loaded, and its load waited for whatever it was let
    // fetch: the server has answered every request it was to get.
    if (allowed)
        QVERIFY(server.Requests > 0);
    else
        QCOMPARE(server.Requests, 0);
    FSrc->SetRemoteContentAllowed(false);
}

void TestDocumentView::enterInsertsLineBreak()
{
    Show(FSrc, u"<p>ab</p>"_s);
    QWidget *input = FSrc->DocumentWidget()->focusProxy();
    QVERIFY(input);
    SelectAllByHand(FSrc);
    QTest::keyClicks(input, u"x"_s);
    QTRY_COMPARE_WITH_TIMEOUT(FSrc->GetText(), u"x"_s, PageMs);
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, u"y"_s);
    QTRY_VERIFY2_WITH_TIMEOUT(
        PageHtml(FSrc).contains(u"<p>x<br>y</p>"_s), qPrintable(PageHtml(FSrc)), PageMs);
    QVERIFY(!PageHtml(FSrc).contains(u"<p>y"_s));
    // The pane reads the same from the page.
    QString html;
    FSrc->ReadHTML([&html](const QString &markup) { html = markup; });
    QTRY_VERIFY_WITH_TIMEOUT(html.contains(u"<p>x<br>y</p>"_s), PageMs);
    QTRY_VERIFY_WITH_TIMEOUT(FSrc->CanUndo(), PageMs);
    QTRY_COMPARE_WITH_TIMEOUT(FSrc->GetText(), u"x\ny"_s, PageMs);
}

void TestDocumentView::largeDocumentLoadedWhole()
{
    QString html = u"<html><head><meta charset=\"windows-1252\"></head><body>"_s;
    const QString line = u"<p>Grüße aus einem großen Dokument, Zeile für Zeile.</p>\n"_s;
    while (html.size() < 3 * 1024 * 1024)
        html += line;
    html += u"<p>The end.</p></body></html>"_s;
    Show(FSrc, html);
    const QString shown = PageHtml(FSrc);
    QVERIFY(shown.size() > 3 * 1024 * 1024);
    QVERIFY(shown.contains(u"<p>The end.</p>"_s));
    // The declared character set does not undo the text's own.
    QVERIFY(shown.contains(u"Grüße aus einem großen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(FSrc->GetText().endsWith(u"The end."_s), PageMs);
}

// A file dropped on the document is the pane's, not the page's: it opens
// as a dropped file does, and the page navigates nowhere.
void TestDocumentView::dropOnTheDocumentOpensTheFile()
{
    Show(FSrc, u"<p>shown</p>"_s);
    const QString fileName = FDir->filePath(u"dropped.txt"_s);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("dropped text\n");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fileName)});
    QWidget *target = FSrc->DocumentWidget()->focusProxy();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(!Page(FWindow)->HtmlSource());
    QVERIFY(!FSrc->ShowsDocumentView());
    QCOMPARE(FSrc->GetText(), u"dropped text\n"_s);
}

// Kills the page's process: reads waiting for it end at once with the markup
// last known, and the pane shows that markup in its text view.
void TestDocumentView::readsFallBackWhenThePageDies()
{
    Show(FSrc, u"<p>before</p>"_s);
    SelectAllByHand(FSrc);
    QTest::keyClicks(FSrc->DocumentWidget()->focusProxy(), u"edited"_s);
    QTRY_COMPARE_WITH_TIMEOUT(FSrc->GetText(), u"edited"_s, PageMs);
    QString read;
    FSrc->ReadHTML([&read](const QString &html) { read = html; });
    QTRY_VERIFY_WITH_TIMEOUT(read.contains(u"<p>edited</p>"_s), PageMs);

    // A page that does not answer: the read gives up after its time-out.
    QWebEnginePage *page = PageOf(FSrc);
    page->runJavaScript(u"for (;;) {}"_s, QWebEngineScript::ApplicationWorld);
    FSrc->SetReadTimeout(300);
    int answers = 0;
    QString late;
    FSrc->ReadHTML([&](const QString &html) {
        ++answers;
        late = html;
    });
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, PageMs);
    QVERIFY(late.contains(u"<p>edited</p>"_s));

    // A read waiting when the process dies ends with the process.
    FSrc->SetReadTimeout(60000);
    answers = 0;
    late.clear();
    FSrc->ReadHTML([&](const QString &html) {
        ++answers;
        late = html;
    });
    const qint64 pid = page->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, PageMs);
    QVERIFY(late.contains(u"<p>edited</p>"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!FSrc->ShowsDocumentView(), PageMs);
    QVERIFY(FSrc->GetText().contains(u"edited"_s));
    QVERIFY(FSrc->GetHTML().contains(u"<p>edited</p>"_s));

    // The next document starts the page anew; the read that ended with the
    // process was answered once, however long that took.
    FSrc->SetReadTimeout(5000);
    Show(FSrc, u"<p>again</p>"_s);
    QTRY_COMPARE_WITH_TIMEOUT(FSrc->GetText(), u"again"_s, PageMs);
    QCOMPARE(answers, 1);
}

QTEST_MAIN(TestDocumentView)
#include "tst_DocumentView.moc"
