#include "look/BalloonTip.h"
#include "look/FmAbout.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "panes/DocumentPane.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"

#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The clipboard watch on a real X server: other programs copy with xclip
// (which owns the clipboard until another program takes it), the window
// translates through the loopback service.
class TestClipboardWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void copiedTextIsTranslated_data();
    void copiedTextIsTranslated();
    void ownCopyBackStartsNothing();
    void sameTextToldAgainKeepsTyping_data();
    void sameTextToldAgainKeepsTyping();
    void copyWhileTranslatingPasses();
    void copyWhileAboutBoxIsOpenPasses();
    void secretIsNeverRead();
    void switchedOffStopsEverything();
    void storedWatchIsOnAtStart();
    void failedTranslationNotCopied_data();
    void failedTranslationNotCopied();

private:
    std::unique_ptr<TFmTrans> NewWindow(bool watch, bool autoCopy = false);
    void Copy(const QString &text);
    QString Source(const std::unique_ptr<TFmTrans> &w) const;

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    std::vector<std::unique_ptr<QProcess>> FCopiers;
};

void TestClipboardWatch::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server (the test command starts one)");
    if (QStandardPaths::findExecutable(u"xclip"_s).isEmpty())
        QSKIP("needs xclip");
    SetUpWindowTests();
}

void TestClipboardWatch::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestClipboardWatch::cleanup()
{
    for (auto &copier : FCopiers) {
        copier->kill();
        copier->waitForFinished(5000);
    }
    FCopiers.clear();
    FService.reset();
    FConfig.reset();
}

std::unique_ptr<TFmTrans> TestClipboardWatch::NewWindow(bool watch, bool autoCopy)
{
    {
        TRegistry reg;
        reg.OpenKey(SettingsKeyPath, true);
        reg.WriteBool(u"CopyBack"_s, autoCopy);
    }
    auto w = std::make_unique<TFmTrans>();
    w->show();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    Ctl<QCheckBox>(w, "chkWatch")->setChecked(watch);
    return w;
}

// Another program copies: xclip takes the clipboard once its input ends and
// keeps it until someone else takes it.
void TestClipboardWatch::Copy(const QString &text)
{
    auto copier = std::make_unique<QProcess>();
    copier->start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-quiet"_s});
    QVERIFY(copier->waitForStarted());
    copier->write(text.toUtf8());
    copier->closeWriteChannel();
    FCopiers.push_back(std::move(copier));
}

QString TestClipboardWatch::Source(const std::unique_ptr<TFmTrans> &w) const
{
    return Ctl<TQuWebBrowser>(w, "quwbSrc")->GetText();
}

void TestClipboardWatch::copiedTextIsTranslated_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << u"copied elsewhere"_s;
    QTest::newRow("beyond Latin-1") << u"Grüße, 漢字 and ✓"_s;
}

void TestClipboardWatch::copiedTextIsTranslated()
{
    QFETCH(QString, text);
    auto w = NewWindow(true);
    Copy(text);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QCOMPARE(FService->RequestTexts().first().trimmed(), text);
    QCOMPARE(Source(w), text);
    QTRY_VERIFY(!Page(w)->Busy());
    QCOMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().trimmed(), TTestService::PseudoTranslate(text));
}

// The result copied back is the program's own change of the clipboard: it
// starts no second translation, and the copier lets go.
void TestClipboardWatch::ownCopyBackStartsNothing()
{
    auto w = NewWindow(true, true);
    Copy(u"once only"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QTRY_VERIFY(!Page(w)->Busy());
    QTRY_COMPARE(
        QGuiApplication::clipboard()->text().trimmed(), TTestService::PseudoTranslate(u"once only"_s));
    QTRY_COMPARE(FCopiers.back()->state(), QProcess::NotRunning);
    QTest::qWait(300);
    QCOMPARE(FService->RequestTexts().size(), 1);
    QCOMPARE(Source(w), u"once only"_s);
}

void TestClipboardWatch::sameTextToldAgainKeepsTyping_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("taken");
    // The desktop tells of the unchanged clipboard again (a Wayland
    // compositor at focus-in, XWayland when the window is shown): here a
    // new owner with the same text.
    QTest::newRow("same text again") << u"copied once"_s << false;
    QTest::newRow("other text") << u"copied anew"_s << true;
}

// What the user typed after a watched copy stays in the source pane when the
// clipboard is told of again with the text already seen.
void TestClipboardWatch::sameTextToldAgainKeepsTyping()
{
    QFETCH(QString, second);
    QFETCH(bool, taken);
    auto w = NewWindow(true);
    Copy(u"copied once"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
    QTRY_VERIFY(!Page(w)->Busy());
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"typed by the user"_s);

    // The page hears of a change before any later listener does.
    QSignalSpy told(QGuiApplication::clipboard(), &QClipboard::dataChanged);
    Copy(second);
    QVERIFY(told.wait());
    if (taken) {
        QTRY_COMPARE(FService->RequestTexts().size(), 2);
        QCOMPARE(Source(w), second);
    } else {
        QCOMPARE(Source(w), u"typed by the user"_s);
        QCOMPARE(FService->RequestTexts().size(), 1);
        QVERIFY(!Page(w)->Busy());
    }
}

void TestClipboardWatch::copyWhileTranslatingPasses()
{
    auto w = NewWindow(true);
    FService->SetDelayMs(1500);
    Copy(u"first"_s);
    QTRY_VERIFY(Page(w)->Busy());
    Copy(u"second"_s);
    QTRY_COMPARE(FCopiers.front()->state(), QProcess::NotRunning);
    QTest::qWait(200);
    QCOMPARE(Source(w), u"first"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!Page(w)->Busy(), 10000);
    QCOMPARE(FService->RequestTexts().size(), 1);
    QCOMPARE(Source(w), u"first"_s);
}

void TestClipboardWatch::copyWhileAboutBoxIsOpenPasses()
{
    auto w = NewWindow(true);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"kept"_s);
    w->mniAbout1Click();
    QVERIFY(w->AboutBox()->isVisible());
    Copy(u"not now"_s);
    QTest::qWait(500);
    QCOMPARE(Source(w), u"kept"_s);
    QCOMPARE(FService->RequestTexts().size(), 0);
    w->AboutBox()->close();
}

// A password manager marks what it copies as a secret: it is neither read
// into the pane nor sent anywhere.
void TestClipboardWatch::secretIsNeverRead()
{
    auto w = NewWindow(true);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"kept"_s);
    auto owner = std::make_unique<QProcess>();
    owner->start(QCoreApplication::applicationFilePath(), {u"--offer-secret"_s, u"hunter2"_s});
    QVERIFY(owner->waitForStarted());
    QTRY_VERIFY(owner->canReadLine());
    QCOMPARE(owner->readLine().trimmed(), QByteArray("offered"));
    FCopiers.push_back(std::move(owner));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"hunter2"_s);
    QTest::qWait(300);
    QCOMPARE(Source(w), u"kept"_s);
    QCOMPARE(FService->RequestTexts().size(), 0);
    // The next ordinary copy is translated again.
    Copy(u"plain"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
}

void TestClipboardWatch::switchedOffStopsEverything()
{
    auto w = NewWindow(true);
    Ctl<QCheckBox>(w, "chkWatch")->setChecked(false);
    Ctl<TQuWebBrowser>(w, "quwbSrc")->SetText(u"kept"_s);
    Copy(u"ignored"_s);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), u"ignored"_s);
    QTest::qWait(300);
    QCOMPARE(Source(w), u"kept"_s);
    QCOMPARE(FService->RequestTexts().size(), 0);
    Ctl<QCheckBox>(w, "chkWatch")->setChecked(true);
    Copy(u"watched again"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
}

void TestClipboardWatch::storedWatchIsOnAtStart()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteBool(u"Watch"_s, true);
    }
    auto w = std::make_unique<TFmTrans>();
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, u"de"_s));
    QVERIFY(Ctl<QCheckBox>(w, "chkWatch")->isChecked());
    Copy(u"at start"_s);
    QTRY_COMPARE(FService->RequestTexts().size(), 1);
}

void TestClipboardWatch::failedTranslationNotCopied_data()
{
    QTest::addColumn<QString>("service"); // "loopback", "failing" (500) or "offline"
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("copied");
    QTest::newRow("translated") << u"loopback"_s << u"de"_s << true;
    QTest::newRow("service fails") << u"failing"_s << u"de"_s << false;
    QTest::newRow("offline, detected for Apertium") << u"offline"_s << u"es"_s << true;
    QTest::newRow("offline, no Apertium pair") << u"offline"_s << u"de"_s << false;
}

// With "Copy result" on, only a translation goes on the clipboard: a text
// that came back as it went, in part or whole, stays off it, and the
// balloon says so. The source is detected, as at the first start.
void TestClipboardWatch::failedTranslationNotCopied()
{
    QFETCH(QString, service);
    QFETCH(QString, to);
    QFETCH(bool, copied);
    const QString text = u"The children walked to the old library after school every Tuesday."_s;
    if (service == u"failing"_s)
        FService->SetMode(TTestService::TMode::ServerError);
    if (service == u"offline"_s) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        qputenv("QUILLORY_SERVICE", u"http://127.0.0.1:%1"_s.arg(closed.serverPort()).toUtf8());
    }
    auto w = NewWindow(true, true);
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(0);
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(*w, to));
    Copy(text);
    QTRY_COMPARE(Source(w), text);
    QTRY_VERIFY_WITH_TIMEOUT(!Page(w)->Busy(), 60000);
    const QString result = Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().trimmed();
    QClipboard *clipboard = QGuiApplication::clipboard();
    QCOMPARE(clipboard->ownsClipboard(), copied);
    if (copied) {
        QVERIFY(result != text);
        QCOMPARE(clipboard->text().trimmed(), result);
        if (service == u"offline"_s) {
            QVERIFY(Page(w)->Tip());
            const QString said = Page(w)->Tip()->Text();
            QVERIFY2(said.contains(u"translated with Apertium on this computer"_s), qPrintable(said));
            QVERIFY2(said.contains(u"The source language was detected on this computer: English."_s),
                qPrintable(said));
        }
        return;
    }
    QCOMPARE(result, text);
    QCOMPARE(clipboard->text(), text);
    QCOMPARE(FCopiers.back()->state(), QProcess::Running);
    QVERIFY(Page(w)->Tip());
    QVERIFY2(Page(w)->Tip()->Text().contains(u"Nothing was copied to the clipboard."_s),
        qPrintable(Page(w)->Tip()->Text()));
}

// A password manager's copy: the text with the mark, held until another
// program takes the clipboard.
int OfferSecret(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    auto *data = new QMimeData;
    data->setText(QString::fromLocal8Bit(argv[2]));
    data->setData(u"x-kde-passwordManagerHint"_s, "secret");
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    std::puts("offered");
    std::fflush(stdout);
    return QGuiApplication::exec();
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--offer-secret") == 0)
        return OfferSecret(argc, argv);
    return RunOnXServer<TestClipboardWatch>(argc, argv);
}
#include "tst_ClipboardWatch.moc"
