/*
 * Compares the laid-out widgets of a real TFmTrans with numbers written in the tests. Each _data
 * function feeds rows to the test it is named after, and each row builds its own window with
 * NewWindow(), between an init() and a cleanup() that set up and drop a temporary folder and a
 * test service. Controls are found by object name, after ShowPage() has opened their page. One
 * test compares exact places in the smallest window. The other checks mainly the gaps to the
 * page's edges, which have to stay the same while the page grows.
 */
#include "look/WindowChrome.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "support/XServerTest.h"
#include "window/FmTrans.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The Spreadsheet and Options pages in the real window on the X server the
// test command starts: in the smallest window every control is where the
// design puts it, and in a larger one, maximised too, the pages use the
// window as the Text page does.
class TestPageLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void designAtSmallestSize_data();
    void designAtSmallestSize();
    void pagesGrowWithWindow_data();
    void pagesGrowWithWindow();

private:
    std::unique_ptr<TFmTrans> NewWindow(const QSize &size);

    // Both belong to the row that is running. FService is declared second and so is destroyed
    // first, the same order cleanup() keeps.
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestPageLayout::initTestCase()
{
    SetUpWindowTests();
    // A QSKIP in initTestCase() skips the whole class, so under another platform plugin no row
    // runs.
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server");
}

void TestPageLayout::init()
{
    // Qt Test calls init() before each data row, not once per function, so a row never works with
    // the folder or service of the row before it.
    SetUpWindowTest(FConfig, FService);
}

void TestPageLayout::cleanup()
{
    FService.reset();
    FConfig.reset();
}

// The caller owns the window, which is destroyed when the test function returns. setGeometry()
// leaves out the frame, so size is that of the client area.
std::unique_ptr<TFmTrans> TestPageLayout::NewWindow(const QSize &size)
{
    auto w = std::make_unique<TFmTrans>();
    w->setGeometry(QRect(QPoint(20, 20), size));
    w->show();
    // Waits up to 60 seconds. qFatal() ends the whole run; QVERIFY does not fit here because it
    // returns without a value.
    if (!QTest::qWaitForWindowExposed(w.get(), 60000))
        qFatal("the window was not shown");
    return w;
}

void TestPageLayout::designAtSmallestSize_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place"); // on its page
    // Places count from the page's top left, as x, y, width, height. With the page 393 wide,
    // btnSave ends at 296 + 87 = 383 and leaves a margin of 10, the figure pagesGrowWithWindow()
    // expects at other sizes too.
    const std::pair<const char *, QRect> options[] = {{"chkAutoRun", {12, 14, 360, 17}},
        {"chkMin", {12, 36, 360, 17}}, {"chkTextMode", {12, 58, 360, 17}}, {"qupnl5", {10, 86, 373, 1}},
        {"lblShow", {12, 98, 109, 21}}, {"edtHotkeyShow", {127, 98, 163, 21}},
        {"lblTrans", {12, 120, 109, 21}}, {"edtHotkeyTrans", {127, 120, 163, 21}},
        {"btnSave", {296, 120, 87, 21}}, {"lblSel", {12, 142, 109, 21}},
        {"edtHotkeySel", {127, 142, 163, 21}}, {"lblReplace", {12, 164, 109, 21}},
        {"edtHotkeyReplace", {127, 164, 163, 21}}, {"lblOcr", {12, 186, 109, 21}},
        {"edtHotkeyOcr", {127, 186, 163, 21}}, {"lblIEBtn", {12, 210, 360, 17}},
        {"btnIEAdd", {12, 228, 76, 21}}, {"btnIEDel", {96, 228, 76, 21}}, {"lblIEMenu", {12, 254, 360, 17}},
        {"btnIEAdd2", {12, 272, 76, 21}}, {"btnIEDel2", {96, 272, 76, 21}},
        {"lblBrowsers", {12, 298, 370, 54}}, {"qupnl6", {10, 358, 373, 1}}, {"lblEngine", {12, 368, 140, 17}},
        {"cmbEngine", {156, 366, 226, 21}}, {"edtAddress", {12, 392, 236, 21}},
        {"edtApiKey", {254, 392, 128, 21}}, {"chkFallback", {12, 420, 370, 17}}};
    // The control's name is also the row's name, so a failure tells which control is out of place.
    for (const auto &[name, place] : options)
        QTest::newRow(name) << u"btnOption"_s << QString::fromLatin1(name) << place;
    const std::pair<const char *, QRect> sheet[] = {{"lblBook", {10, 12, 373, 17}},
        {"cbbWorkbook", {10, 30, 373, 21}}, {"lblSheet", {10, 62, 373, 17}},
        {"cbbWorksheet", {10, 80, 373, 21}}, {"qupnl1", {10, 112, 373, 1}}, {"rbCol", {10, 124, 180, 17}},
        {"rbRow", {200, 124, 180, 17}}, {"edtCol", {28, 144, 160, 21}}, {"edtRow", {218, 144, 160, 21}},
        {"qupnl2", {10, 177, 373, 1}}, {"cbbSrc2", {3, 190, 137, 21}}, {"btnSwap2", {142, 190, 23, 21}},
        {"cbbDst2", {168, 190, 137, 21}}, {"btnTrans2", {309, 190, 80, 21}}, {"qupnl3", {10, 222, 373, 1}},
        {"chkComment", {10, 234, 370, 17}}, {"chkReplace", {10, 256, 370, 17}},
        {"chkBackup", {10, 278, 370, 17}}, {"qupnl4", {10, 306, 373, 1}}};
    for (const auto &[name, place] : sheet)
        QTest::newRow(name) << u"btnExcel"_s << QString::fromLatin1(name) << place;
}

void TestPageLayout::designAtSmallestSize()
{
    QFETCH(QString, button);
    QFETCH(QString, control);
    QFETCH(QRect, place);
    const auto w = NewWindow(QSize(MinClientWidth, MinClientHeight));
    ShowPage(w, qPrintable(button));
    QWidget *page = Ctl<QWidget>(w, button == u"btnExcel"_s ? "qupnlExcel" : "qupnlOption");
    // The page is checked first, since the places below are relative to it.
    QCOMPARE(page->geometry(), QRect(10, 65, 393, 445));
    QWidget *widget = Ctl<QWidget>(w, qPrintable(control));
    // mapTo() adds up the offsets of the parents in between, so the place is right for a control
    // nested in another widget as well.
    QCOMPARE(QRect(widget->mapTo(page, QPoint()), widget->size()), place);
}

void TestPageLayout::pagesGrowWithWindow_data()
{
    QTest::addColumn<QSize>("size"); // empty: maximised
    QTest::newRow("414 x 516") << QSize(414, 516);
    QTest::newRow("700 x 600") << QSize(700, 600);
    // QSize() is -1 by -1, for which isEmpty() is true; the test takes that as the request to
    // maximise.
    QTest::newRow("maximised") << QSize();
}

void TestPageLayout::pagesGrowWithWindow()
{
    QFETCH(QSize, size);
    // The maximised row starts at 700 x 600, so that maximising changes the size after both pages
    // exist.
    const auto w = NewWindow(size.isEmpty() ? QSize(700, 600) : size);
    // Both pages are made before the window changes size.
    ShowPage(w, "btnExcel");
    ShowPage(w, "btnOption");
    if (size.isEmpty()) {
        Chrome(w)->ToggleMaximized();
        // From here on size holds the expected size in the maximised row too, and the sums below
        // work for all rows.
        size = w->screen()->availableGeometry().size();
    }
    // The X server resizes the window asynchronously, so the size is polled rather than read once.
    QTRY_COMPARE(w->size(), size);

    // Free pixels between the control's right edge and the page's. For btnTrans2 in the smallest
    // window that is 393 - (309 + 80) = 4.
    const auto right = [](QWidget *control, QWidget *page) {
        return page->width() - control->mapTo(page, QPoint(control->width(), 0)).x();
    };
    const auto bottom = [](QWidget *control, QWidget *page) {
        return page->height() - control->mapTo(page, QPoint(0, control->height())).y();
    };
    const QRect text = Ctl<QWidget>(w, "qupnlText")->geometry();
    for (const char *name : {"qupnlExcel", "qupnlOption"}) {
        QWidget *page = Ctl<QWidget>(w, name);
        // From the Text page's left and top to the right edge of its panes,
        // and as far down as the design has it.
        QCOMPARE(page->geometry(), QRect(text.topLeft(), QSize(text.width() - 1, text.height() - 5)));
        // At 414 x 516 this gives 393 x 445, the page of designAtSmallestSize(); at 700 x 600 it
        // gives 679 x 529.
        QCOMPARE(page->geometry(), QRect(10, 65, size.width() - 21, size.height() - 71));
    }
    ShowPage(w, "btnExcel");
    QWidget *sheet = Ctl<QWidget>(w, "qupnlExcel");
    for (const char *name :
        {"cbbWorkbook", "cbbWorksheet", "qupnl1", "qupnl2", "qupnl3", "qupnl4", "lblExcelStatus"})
        QCOMPARE(right(Ctl<QWidget>(w, name), sheet), 10);
    QCOMPARE(right(Ctl<QWidget>(w, "btnTrans2"), sheet), 4);
    QCOMPARE(right(Ctl<QWidget>(w, "edtRow"), sheet), 15);
    // Equal widths mean that the two boxes share the added width evenly.
    QCOMPARE(Ctl<QWidget>(w, "edtCol")->width(), Ctl<QWidget>(w, "edtRow")->width());
    QCOMPARE(bottom(Ctl<QWidget>(w, "lblExcelStatus"), sheet), 10);
    // The pickers keep their place and size at the row's left.
    QCOMPARE(Ctl<QWidget>(w, "cbbDst2")->geometry(), QRect(168, 190, 137, 21));

    ShowPage(w, "btnOption");
    QWidget *options = Ctl<QWidget>(w, "qupnlOption");
    for (const char *name : {"qupnl5", "qupnl6", "btnSave"})
        QCOMPARE(right(Ctl<QWidget>(w, name), options), 10);
    for (const char *name : {"lblBrowsers", "cmbEngine", "edtApiKey", "chkFallback"})
        QCOMPARE(right(Ctl<QWidget>(w, name), options), 11);
    // A fixed width together with the fixed right margin means that this box moves with the edge
    // and does not widen.
    QCOMPARE(Ctl<QWidget>(w, "edtApiKey")->width(), 128);
    // The hotkey boxes keep their place beside their labels, and widen up
    // to their width.
    for (const char *name :
        {"edtHotkeyShow", "edtHotkeyTrans", "edtHotkeySel", "edtHotkeyReplace", "edtHotkeyOcr"})
        QCOMPARE(Ctl<QWidget>(w, name)->geometry().topLeft().x(), 127);
    // In the smallest window the box ends at 127 + 163 = 290, 6 pixels before btnSave at 296. In
    // the wider rows it stops at 250, however wide the page is.
    QCOMPARE(
        Ctl<QWidget>(w, "edtHotkeyTrans")->geometry(), QRect(127, 120, size.width() > 414 ? 250 : 163, 21));
}

int main(int argc, char *argv[])
{
    return RunOnXServer<TestPageLayout>(argc, argv);
}
#include "tst_PageLayout.moc"
