/*
 * Checks where the popup of TFmSelection is placed and how it behaves once shown. bounds_data()
 * supplies a pointer, a screen and the expected rectangle, and bounds() passes them to the static
 * PopupBounds(), so no widget is needed there. A separate test shows a live popup and reads back
 * its flags and text.
 */
#include "window/FmSelection.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// Where the selection's popup goes for a pointer on a screen: beside the
// pointer, and inside the screen's area at its edges and on a screen that
// does not start at 0.
class TestSelectionPopup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bounds_data();
    void bounds();
    void notActivated();
};

void TestSelectionPopup::bounds_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");
    const QSize size(300, 200);
    const QRect screen(0, 0, 1280, 1024);
    QTest::newRow("below right of the pointer")
        << QPoint(100, 100) << screen << QRect(QPoint(116, 116), size);
    // QRect edges are inclusive, hence the + 1: the left edge is 1270 - 16 - 300 + 1 = 955, which
    // puts the right edge at 955 + 299 = 1254, 16 pixels short of the pointer.
    QTest::newRow("at the right edge: left of it")
        << QPoint(1270, 100) << screen << QRect(QPoint(1270 - 16 - 300 + 1, 116), size);
    QTest::newRow("at the bottom edge: above it")
        << QPoint(100, 1020) << screen << QRect(QPoint(116, 1020 - 16 - 200 + 1), size);
    QTest::newRow("in the corner") << QPoint(1279, 1023) << screen
                                   << QRect(QPoint(1279 - 16 - 300 + 1, 1023 - 16 - 200 + 1), size);
    QTest::newRow("second screen on the right")
        << QPoint(2550, 50) << QRect(1280, 0, 1280, 1024) << QRect(QPoint(2550 - 16 - 300 + 1, 66), size);
    QTest::newRow("screen smaller than the popup")
        << QPoint(50, 50) << QRect(0, 0, 200, 150) << QRect(QPoint(0, 0), size);
}

void TestSelectionPopup::bounds()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    const QRect bounds = TFmSelection::PopupBounds(pointer, expected.size(), screen);
    QCOMPARE(bounds, expected);
    // The small-screen row skips these checks: 300 x 200 cannot fit in 200 x 150, and at (0, 0)
    // the popup covers the pointer at (50, 50).
    if (screen.width() >= bounds.width() && screen.height() >= bounds.height()) {
        QVERIFY(screen.contains(bounds));
        QVERIFY(!bounds.contains(pointer));
    }
}

void TestSelectionPopup::notActivated()
{
    TFmSelection popup;
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(popup.windowFlags() & Qt::X11BypassWindowManagerHint);
    popup.ShowTranslation(u"El perro es grande."_s);
    QCOMPARE(popup.Translation(), u"El perro es grande."_s);
    // Reuses the popup, so that a translation left over from the call before would be noticed.
    popup.ShowSentence(u"Nothing is selected."_s);
    QVERIFY(popup.Translation().isEmpty());
}

QTEST_MAIN(TestSelectionPopup)
#include "tst_SelectionPopup.moc"
