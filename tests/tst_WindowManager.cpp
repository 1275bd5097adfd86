#include "look/BalloonTip.h"
#include "look/FmAbout.h"
#include "panes/DocumentPane.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"

#include <QFileDialog>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The share of a window's place on the screen that is black, read back from
// the X server's screen as it shows it.
double BlackShare(const QWidget *window)
{
    const QRect place = window->geometry();
    const QImage shot =
        window->screen()->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage();
    if (shot.isNull() || shot.width() * shot.height() == 0)
        return 1;
    qint64 black = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 16)
                ++black;
    return double(black) / (double(shot.width()) * shot.height());
}

} // namespace

// The window's dialogs, its About box and its balloon under a real window
// manager without a compositor (openbox on the X server the test command
// starts): each is drawn on the screen as soon as it is up, over the window,
// also once the window shows a document in the browser view.
class TestWindowManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void drawnOnTheScreen_data();
    void drawnOnTheScreen();

private:
    std::unique_ptr<QProcess> FManager;
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestWindowManager::initTestCase()
{
    SetUpWindowTests();
    if (QGuiApplication::platformName() != u"xcb"_s || QStandardPaths::findExecutable(u"openbox"_s).isEmpty())
        QSKIP("needs an X server and openbox");
    QVERIFY2(StartOpenbox(FManager), "openbox did not take over the screen");
}

void TestWindowManager::cleanupTestCase()
{
    if (FManager) {
        FManager->terminate();
        if (!FManager->waitForFinished(5000)) {
            FManager->kill();
            FManager->waitForFinished(5000);
        }
    }
}

void TestWindowManager::init()
{
    SetUpWindowTest(FConfig, FService);
}

void TestWindowManager::cleanup()
{
    FService.reset();
    FConfig.reset();
}

void TestWindowManager::drawnOnTheScreen_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("document");
    for (const bool document : {false, true}) {
        const char *over = document ? ", over a document" : "";
        for (const QString &what : {u"open"_s, u"save as"_s, u"about"_s, u"balloon"_s})
            QTest::addRow("%s%s", qPrintable(what), over) << what << document;
    }
}

void TestWindowManager::drawnOnTheScreen()
{
    QFETCH(QString, what);
    QFETCH(bool, document);
    auto w = std::make_unique<TFmTrans>(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    TTextPage *page = Page(w);
    auto *source = Ctl<TQuWebBrowser>(w, "quwbSrc");
    if (document) {
        QVERIFY(page->LoadSourceFile(QStringLiteral(QUILLORY_TEST_DATA "/html/bc-bc.html")));
        QTRY_VERIFY_WITH_TIMEOUT(source->ShowsDocumentView(), 30000);
        QVERIFY(source->DocumentWidget());
        QVERIFY(QTest::qWaitForWindowExposed(source->DocumentWidget()->window()));
    } else {
        source->SetText(u"good morning"_s);
    }
    QTest::qWait(300);
    QCOMPARE_LT(BlackShare(w.get()), 0.5);

    QWidget *shown = nullptr;
    if (what == u"open"_s || what == u"save as"_s) {
        if (what == u"open"_s)
            page->btnOpenSrcClick();
        else
            page->SavePane(source);
        QTRY_VERIFY(shown = w->findChild<QFileDialog *>());
    } else if (what == u"about"_s) {
        w->ShowAbout();
        shown = w->AboutBox();
    } else {
        // Translate into "Detect language" is refused in a balloon.
        page->Languages()->Select(LangIndex(*w, u"en"_s), 0);
        page->btnTransClick();
        QVERIFY(page->Tip());
        shown = page->Tip()->Window();
    }
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // Drawn as soon as it is up, without being moved.
    QTRY_VERIFY_WITH_TIMEOUT(BlackShare(shown) < 0.5, 5000);
    shown->close();
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestWindowManager>(argc, argv);
}
#include "tst_WindowManager.moc"
