/*
 * Checks the skinned look of the widgets by painting them into images and comparing single pixels,
 * sizes and signals with values worked out here or read from the skin tables. The helpers at the
 * top do the shared work: Grab turns a widget into an image, Hover imitates the pointer coming and
 * going, and BandRow computes the expected colour of a gradient row. The current skin is global
 * state, so init puts it back to blue before a test runs and tests are free to change it. Tests
 * that depend on exposure, activation or deferred deletion show real windows and let the event
 * loop run.
 */
#include "look/BalloonTip.h"
#include "look/FmAbout.h"
#include "look/Fonts.h"
#include "look/Gradient.h"
#include "look/QuPanel.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "look/SkinnedControls.h"
#include "look/WindowChrome.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The result has full alpha whatever the colour's own alpha is, so comparing it with a pixel from
// Grab also demands that the pixel is opaque.
QRgb Rgb(const QColor &c)
{
    return c.rgb();
}

// Renders the widget at once, shown or not, so a test need not wait for a paint event. ARGB32
// keeps the alpha that the transparent button tests read. The pixel coordinates used in the tests
// match widget coordinates at a device pixel ratio of 1.
QImage Grab(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Delivers the event synchronously and straight to the widget, past the real pointer, so the hot
// state is in place when the next line runs. Event filters on the widget see it too, which is how
// a TSkinedObj can learn of it.
void Hover(QWidget *widget, bool in)
{
    if (in) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// The colour of row k of a gradient band of n rows from c1 toward c2.
QRgb BandRow(const QColor &c1, const QColor &c2, int k, int n)
{
    // A channel moves k/n of the way from a to b, and halves round to even: from 0 to 255, k = 10
    // of n = 20 gives 127.5 and so 128. With k below n the end colour is approached but not
    // reached by the formula, which is why callers pass one more than the last step.
    auto channel = [&](int a, int b) {
        return std::min(255, a + int(std::nearbyint(k * double(b - a) / n)));
    };
    return qRgb(channel(c1.red(), c2.red()), channel(c1.green(), c2.green()), channel(c1.blue(), c2.blue()));
}

// The background painted whole into a picture of its size.
QImage Picture(const TBackground &background)
{
    QImage image(background.Size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    background.Paint(painter, 0, 0);
    return image;
}

// Counts the paint events of the widgets it is installed on.
class TPaintCounter : public QObject
{
public:
    int Paints = 0;

protected:
    // Returning false lets the event go on to the widget, so counting does not stop it from
    // painting.
    bool eventFilter(QObject *, QEvent *event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

// A window surface with the scheme's background, as the main window has.
class TBackdrop : public QWidget
{
public:
    // The background is built once, at the same size as the widget. Nothing here rebuilds it on a
    // resize or a scheme change.
    TBackdrop()
    {
        resize(414, 516);
        Background.Build(414, 516);
    }
    // Public because tests hand its address to TSkinedObj and read expected colours from it with
    // Pixel, in window coordinates.
    TBackground Background;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Background.Paint(painter, 0, 0);
    }
};

// A button that paints its whole face itself, as the title band's do.
class TFaceButton : public TQuSpeedButton
{
public:
    bool SeenMouseIn = false;
    QRect Drawn;

protected:
    // Records what a derived button can see while it paints, then covers the whole rectangle, so
    // that anything the base class drew as well would show up as a pixel that is not red.
    void DrawFace(QPainter &p) override
    {
        SeenMouseIn = MouseIn();
        Drawn = rect();
        p.fillRect(Drawn, Qt::red);
    }
};

// A button that paints its caption itself, as the Swap button does.
class TCaptionButton : public TQuSpeedButton
{
public:
    QRect TextRect;

protected:
    // Draws nothing and keeps the rectangle it was offered, which tells ownerDrawing how much room
    // the gradients leave.
    void DrawCaption(QPainter &, const QRect &r, const QColor &) override { TextRect = r; }
};

} // namespace

// QTest runs the slots in the order declared here. A slot whose name ends in _data supplies the
// rows for the test of the same name, and the test then runs once for each row, with init before
// it. A new test must be declared among these slots to run.
class TestLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void gradient();
    void resizeEdges_data();
    void resizeEdges();
    void background_data();
    void background();
    void selectSkin();
    void schemeSelect_data();
    void schemeSelect();
    void buttonFollowsScheme();
    void schemeChangeRepaints();
    void aboutBoxFollowsScheme();

    void setColors();
    void transparentButton();
    void opaqueButtonHot();
    void roundCorners();
    void captionColours_data();
    void captionColours();
    void ownerDrawing();
    void statusDownRepaintsOnlyOnChange();
    void clickPath();
    void pageButtonsInAGroup();
    void paintPanel();

    void checkBoxCheckedAndHot();
    void radioDotRightAfterClick();
    void buttonsOnBackgroundAreAllSkin_data();
    void buttonsOnBackgroundAreAllSkin();
    void comboArrowSquare_data();
    void comboArrowSquare();
    void editAndMemoFrames();
    void attachAndDetach();
    void tick();

    void balloonSize_data();
    void balloonSize();
    void balloonPaintAndClose();
};

void TestLook::initTestCase()
{
    // Text widths and caption pixels depend on the font, so the program's own font is set for the
    // whole run before any widget is created.
    QApplication::setFont(QFont(LoadProgramFont(), 8));
}

void TestLook::init()
{
    SelectSkin(SkinBlue);
}

void TestLook::gradient()
{
    QImage image(4, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    // The rows run from 0 to 19 and the divisor is 20, so the last row stops short of white: 19 *
    // 255 / 20 = 242.25, which gives 242.
    FillGradient(painter, 0, 0, 4, 19, Qt::black, Qt::white);
    painter.end();
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(3, 10), qRgb(128, 128, 128)); // 127.5 rounds half to even
    QCOMPARE(image.pixel(3, 19), qRgb(242, 242, 242));
}

void TestLook::background_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("b1");
    QTest::addColumn<int>("b2");
    // b1 and b2 are the last rows of the first and second gradient bands for that height.
    QTest::newRow("main window") << 414 << 516 << 37 << 89;
    QTest::newRow("about box") << 319 << 164 << 12 << 28;
}

void TestLook::background()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, b1);
    QFETCH(int, b2);
    for (int scheme = 0; scheme < SkinCount; ++scheme) {
        // The skin has to be chosen before Build, because the picture is compared with the colours
        // of the skin current at this point.
        SelectSkin(quint8(scheme));
        const TSkinColors &skin = CurrentSkin();
        TBackground background;
        background.Build(width, height);
        const QImage image = Picture(background);
        QCOMPARE(image.size(), QSize(width, height));
        const int x = width / 2;
        // Rows 0 and 1 belong to the border and the white line inside it, so row 2 is the first to
        // show the gradient. In the main window it is step 2 of 38.
        QCOMPARE(image.pixel(x, 2), BandRow(skin.BackTop, skin.BackMiddle, 2, b1 + 1));
        QCOMPARE(image.pixel(x, b1), Rgb(skin.BackMiddle)); // band 2 paints row b1 again
        // In the main window this is step 89 - 37 = 52 of 53, one short of BackLower. The row
        // below has BackLower itself, as step 0 of the third band.
        QCOMPARE(image.pixel(x, b2), BandRow(skin.BackMiddle, skin.BackLower, b2 - b1, b2 - b1 + 1));
        QCOMPARE(image.pixel(x, b2 + 1), Rgb(skin.BackLower));
        // The third band starts at row b2 + 1. For a height of 516 this is row 513, step 513 - 90
        // = 423 of 427. The two rows below it are the white line and the border.
        QCOMPARE(
            image.pixel(x, height - 3), BandRow(skin.BackLower, Qt::white, height - 3 - b2 - 1, height - b2));
        QCOMPARE(image.pixel(0, 0), Rgb(skin.WindowBorder));
        QCOMPARE(image.pixel(width - 1, height - 1), Rgb(skin.WindowBorder));
        QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(width - 2, height / 2), qRgb(255, 255, 255));
    }

    // A part painted where a control lies is that part of the whole, and
    // Pixel tells what is painted.
    TBackground background;
    background.Build(width, height);
    const QImage whole = Picture(background);
    QImage part(QSize(60, 30), QImage::Format_RGB32);
    // The last position hangs over the right edge: 20 of the 60 columns lie on the background. The
    // comparison is therefore cut to the part inside the whole picture.
    for (const QPoint at :
        {QPoint(0, 0), QPoint(7, 30), QPoint(width - 60, height - 30), QPoint(width - 20, 5)}) {
        part.fill(Qt::black);
        QPainter painter(&part);
        // The negative offset puts the background's point at in the corner of the small image, as
        // a control lying there needs it: for (7, 30) the painting starts at (-7, -30).
        background.Paint(painter, -at.x(), -at.y());
        painter.end();
        const QRect inside = QRect(at, part.size()).intersected(whole.rect());
        QCOMPARE(part.copy(QRect(QPoint(), inside.size())), whole.copy(inside));
    }
    // A gradient changes from row to row and not along a row, so a few columns are enough: the
    // border, the white line and the inside at the left, the middle, and the white line and border
    // at the right.
    for (int y = 0; y < height; ++y)
        for (int x : {0, 1, 2, width / 2, width - 2, width - 1})
            QCOMPARE(background.Pixel(x, y), whole.pixel(x, y));

    // Built again at a height of 0, it paints nothing.
    background.Build(width, 0);
    QCOMPARE(background.Size(), QSize(width, 0));
    QImage untouched(4, 4, QImage::Format_RGB32);
    untouched.fill(Qt::black);
    QPainter painter(&untouched);
    background.Paint(painter, 0, 0);
    painter.end();
    QCOMPARE(untouched.pixel(0, 0), qRgb(0, 0, 0));
}

void TestLook::selectSkin()
{
    SelectSkin(SkinOrange);
    QCOMPARE(Rgb(CurrentSkin().WindowBorder), qRgb(214, 72, 72));
    // Seven is outside the table of four, and the orange chosen just before must still be current.
    SelectSkin(7);
    QCOMPARE(CurrentSkinIndex(), int(SkinOrange));
    SelectSkin(SkinGreen);
    QCOMPARE(Rgb(CurrentSkin().ButtonColors.SelBottom), qRgb(97, 136, 107));
    QCOMPARE(Rgb(SkinTable(SkinPink).PaneBorder), qRgb(212, 142, 202));
}

void TestLook::schemeSelect_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("emitted");
    QTest::newRow("pink") << 1 << 1 << 1;
    QTest::newRow("green") << 3 << 3 << 1;
    // Selecting the scheme that is already current still emits changed, so listeners must cope
    // with a change to the same colours.
    QTest::newRow("the current one again") << 2 << 2 << 1;
    QTest::newRow("one past the last") << 4 << 2 << 0;
    QTest::newRow("seven") << 7 << 2 << 0;
    QTest::newRow("negative") << -1 << 2 << 0;
    // Cut down to eight bits, 256 would become 0 and pick blue. The row holds Select to checking
    // the range on the full int first.
    QTest::newRow("256 is not 0") << 256 << 2 << 0;
}

void TestLook::schemeSelect()
{
    QFETCH(int, index);
    QFETCH(int, current);
    QFETCH(int, emitted);
    // Orange is chosen before the spy exists, so this change is not counted, and a refused index
    // must leave scheme 2 current.
    Scheme().Select(SkinOrange);
    QSignalSpy changed(&Scheme(), &TColourScheme::changed);
    Scheme().Select(index);
    QCOMPARE(changed.count(), emitted);
    QCOMPARE(CurrentSkinIndex(), current);
    QCOMPARE(Rgb(CurrentSkin().WindowBorder), Rgb(SkinTable(current).WindowBorder));
}

void TestLook::buttonFollowsScheme()
{
    TQuSpeedButton following;
    TQuSpeedButton fixed;
    // This button never follows the scheme, so its pink colours must survive the changes below.
    fixed.SetColors(SkinTable(SkinPink).ButtonColors);
    QVERIFY(!following.FollowScheme());
    following.SetFollowScheme(true);
    QVERIFY(following.FollowScheme());
    QCOMPARE(following.FrameColorBottom(), SkinTable(SkinBlue).ButtonColors.FrameBottom); // at once

    Scheme().Select(SkinGreen);
    QCOMPARE(following.FrameColorBottom(), SkinTable(SkinGreen).ButtonColors.FrameBottom);
    QCOMPARE(following.SelColorTop(), SkinTable(SkinGreen).ButtonColors.SelTop);
    QCOMPARE(following.FontColor(), SkinTable(SkinGreen).ButtonColors.FontColor);
    QCOMPARE(fixed.FrameColorBottom(), SkinTable(SkinPink).ButtonColors.FrameBottom);

    Scheme().Select(9);
    QCOMPARE(following.FrameColorBottom(), SkinTable(SkinGreen).ButtonColors.FrameBottom);

    // Leaving the scheme does not restore earlier colours: the button keeps the green it had when
    // it stopped following.
    following.SetFollowScheme(false);
    Scheme().Select(SkinOrange);
    QCOMPARE(following.FrameColorBottom(), SkinTable(SkinGreen).ButtonColors.FrameBottom);
}

void TestLook::schemeChangeRepaints()
{
    // The declaration order matters here and in the tests like it: locals are destroyed in
    // reverse, so the children go before the form, which would otherwise delete objects that live
    // on the stack.
    TBackdrop form;
    QCheckBox check(u"Watch clipboard"_s, &form);
    check.setGeometry(40, 100, 150, 17);
    TSkinedObj skin(&form.Background, &form, &check);
    TQuPaintPanel panel(&form);
    panel.setGeometry(200, 100, 50, 50);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TPaintCounter checkPaints;
    TPaintCounter panelPaints;
    check.installEventFilter(&checkPaints);
    panel.installEventFilter(&panelPaints);
    // Lets the paints caused by showing the window run off before the counters are set to zero, so
    // that they are not taken for repaints by the scheme.
    QCoreApplication::processEvents();

    // An index outside the four changes nothing, so nothing repaints.
    checkPaints.Paints = panelPaints.Paints = 0;
    Scheme().Select(SkinCount);
    QCoreApplication::processEvents();
    QCOMPARE(checkPaints.Paints, 0);
    QCOMPARE(panelPaints.Paints, 0);

    // The form itself is not told; the skinned control and the panel repaint.
    Scheme().Select(SkinGreen);
    QTRY_VERIFY(checkPaints.Paints > 0);
    QTRY_VERIFY(panelPaints.Paints > 0);
    // At a height of 17 the box of 13 pixels starts at row 2, so (0, 2) is its upper left corner
    // and has the frame colour.
    QCOMPARE(Grab(&check).pixel(0, 2), Rgb(SkinTable(SkinGreen).CheckFrame));
}

void TestLook::aboutBoxFollowsScheme()
{
    TFmAbout about;
    QCOMPARE(about.btnOk->SelColorTop(), SkinTable(SkinBlue).ButtonColors.SelTop);
    QCOMPARE(Grab(&about).pixel(0, 0), Rgb(SkinTable(SkinBlue).WindowBorder));
    Scheme().Select(SkinPink);
    QCOMPARE(about.btnOk->SelColorTop(), SkinTable(SkinPink).ButtonColors.SelTop);
    const QImage image = Grab(&about);
    QCOMPARE(image.pixel(0, 0), Rgb(SkinTable(SkinPink).WindowBorder));
    // The about box has its first band down to row 12, hence the divisor 13. A match in pink shows
    // that its background was built again and not just its border and button recoloured.
    QCOMPARE(
        image.pixel(160, 5), BandRow(SkinTable(SkinPink).BackTop, SkinTable(SkinPink).BackMiddle, 5, 13));
}

void TestLook::setColors()
{
    const TSkinButtonColors &c = SkinTable(SkinOrange).ButtonColors;
    TQuSpeedButton button;
    button.SetColors(c);
    QCOMPARE(button.ClientColorTop(), c.ClientTop);
    QCOMPARE(button.ClientColorBottom(), c.ClientBottom);
    QCOMPARE(button.FrameColorTop(), c.FrameTop);
    QCOMPARE(button.FrameColorBottom(), c.FrameBottom);
    QCOMPARE(button.FontColor(), c.FontColor);
    QCOMPARE(button.SelColorTop(), c.SelTop);
    QCOMPARE(button.SelColorBottom(), c.SelBottom);
}

void TestLook::transparentButton()
{
    TQuSpeedButton button;
    button.resize(76, 20);
    button.SetTrans(true);
    button.SetCaption(u"Text"_s);
    button.SetColors(CurrentSkin().ButtonColors);
    const TSkinButtonColors &c = CurrentSkin().ButtonColors;

    // At rest only the caption, in the font colour.
    QImage rest = Grab(&button);
    int textPixels = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 76; ++x)
            if (qAlpha(rest.pixel(x, y)) != 0) {
                ++textPixels;
                // At rest nothing but the caption may leave a mark, so a pixel that is not
                // transparent within ten pixels of the left or right edge would be part of a frame
                // or fill.
                QVERIFY(x > 10 && x < 66);
            }
    QVERIFY(textPixels > 10);

    // Hot: the frame gradient outside, a white outline, the client gradient in it.
    Hover(&button, true);
    const QImage hot = Grab(&button);
    QCOMPARE(hot.pixel(0, 0), Rgb(c.FrameTop));
    // The frame gradient divides by the height plus one, 21 here, so row 19, the last, is still
    // two steps short of FrameBottom.
    QCOMPARE(hot.pixel(75, 10), BandRow(c.FrameTop, c.FrameBottom, 10, 21));
    QCOMPARE(hot.pixel(40, 19), BandRow(c.FrameTop, c.FrameBottom, 19, 21));
    for (const QPoint p : {QPoint(1, 5), QPoint(74, 5), QPoint(5, 1), QPoint(5, 18)})
        QCOMPARE(hot.pixel(p), qRgb(255, 255, 255));
    // The client gradient counts from row 1, which the white outline covers, so its first visible
    // row, row 2, is step 1 of 18 and row 17 is step 16.
    QCOMPARE(hot.pixel(3, 2), BandRow(c.ClientTop, c.ClientBottom, 1, 18));
    QCOMPARE(hot.pixel(3, 17), BandRow(c.ClientTop, c.ClientBottom, 16, 18));
}

void TestLook::opaqueButtonHot()
{
    TQuSpeedButton button;
    button.resize(87, 21);
    button.SetCaption(u"Translate"_s);
    button.SetColors(CurrentSkin().ButtonColors);
    const TSkinButtonColors &c = CurrentSkin().ButtonColors;

    const QImage rest = Grab(&button);
    QCOMPARE(rest.pixel(0, 0), Rgb(c.FrameTop));
    QCOMPARE(rest.pixel(1, 10), qRgb(255, 255, 255));

    Hover(&button, true);
    const QImage hot = Grab(&button);
    for (const QPoint p : {QPoint(2, 10), QPoint(84, 10), QPoint(40, 2), QPoint(40, 18)})
        QCOMPARE(hot.pixel(p), qRgb(255, 255, 255));
    // Each of the two frame pixels has a gradient of its own. The inner one starts a row lower and
    // is shorter, so at row 10 it is at step 9 of 20 while the outer one is at step 10 of 22.
    QCOMPARE(hot.pixel(1, 10), BandRow(c.FrameTop, c.FrameBottom, 9, 20)); // the frame is two pixels thick
    QCOMPARE(hot.pixel(0, 10), BandRow(c.FrameTop, c.FrameBottom, 10, 22));
    // The caption is centred in (2, 2, 85, 19).
    int minX = 87, maxX = -1;
    // The scan stays inside the white outline at columns 2 and 84 and rows 2 and 18. A pixel that
    // differs from the client gradient of its row belongs to the caption. With no such pixel maxX
    // stays -1 and the check below fails.
    for (int y = 3; y < 18; ++y)
        for (int x = 3; x < 84; ++x)
            if (hot.pixel(x, y) != BandRow(c.ClientTop, c.ClientBottom, y - 2, 16)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    QVERIFY(maxX > minX);
    QVERIFY(std::abs((minX + maxX) / 2 - 43) <= 2);
}

void TestLook::roundCorners()
{
    const TSkinButtonColors &c = CurrentSkin().ButtonColors;
    TQuSpeedButton opaque;
    opaque.resize(87, 21);
    opaque.SetRoundCorner(true);
    opaque.SetColors(c);
    Hover(&opaque, true);
    QImage image = Grab(&opaque);
    QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255)); // inner corners keep the white of the rest look
    QCOMPARE(image.pixel(2, 1), Rgb(c.FrameTop));
    opaque.SetStatusDown(true);
    image = Grab(&opaque);
    QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));
    // Pressed, row 1 has SelTop itself and row 19 SelBottom itself, so the plain colours are
    // compared and not a BandRow step.
    QCOMPARE(image.pixel(10, 1), Rgb(c.SelTop));
    QCOMPARE(image.pixel(10, 19), Rgb(c.SelBottom));

    TQuSpeedButton trans;
    trans.resize(76, 20);
    trans.SetTrans(true);
    trans.SetRoundCorner(true);
    trans.SetColors(c);
    Hover(&trans, true);
    image = Grab(&trans);
    for (const QPoint p : {QPoint(0, 0), QPoint(75, 0), QPoint(0, 19), QPoint(75, 19)})
        QCOMPARE(qAlpha(image.pixel(p)), 0); // the outer corners stay transparent
    QCOMPARE(image.pixel(1, 0), Rgb(c.FrameTop));
}

void TestLook::captionColours_data()
{
    QTest::addColumn<bool>("trans");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("expected");
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // The expected font colour comes from the current skin, while a disabled caption takes the
    // palette's grey whether or not the button is pressed.
    const QColor font = CurrentSkin().ButtonColors.FontColor;
    QTest::newRow("opaque at rest") << false << false << true << font;
    QTest::newRow("opaque pressed") << false << true << true << QColor(Qt::white);
    QTest::newRow("transparent pressed") << true << true << true << QColor(Qt::white);
    QTest::newRow("disabled at rest") << false << false << false << grey;
    QTest::newRow("disabled pressed") << false << true << false << grey;
}

void TestLook::captionColours()
{
    QFETCH(bool, trans);
    QFETCH(bool, pressed);
    QFETCH(bool, enabled);
    QFETCH(QColor, expected);
    TQuSpeedButton button;
    button.resize(87, 21);
    QFont font = button.font();
    font.setStyleStrategy(QFont::NoAntialias); // text pixels in the pen's colour alone
    button.setFont(font);
    button.SetTrans(trans);
    button.SetColors(CurrentSkin().ButtonColors);
    button.SetStatusDown(pressed);
    button.setEnabled(enabled);
    // The button is grabbed in the same state without and with its caption, so the pixels that
    // differ are the text, whatever face lies beneath it.
    const QImage plain = Grab(&button);
    button.SetCaption(u"MW"_s);
    const QImage captioned = Grab(&button);
    int textPixels = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 87; ++x)
            if (captioned.pixel(x, y) != plain.pixel(x, y)) {
                QCOMPARE(captioned.pixel(x, y), Rgb(expected));
                ++textPixels;
            }
    QVERIFY(textPixels > 10);
}

void TestLook::ownerDrawing()
{
    TFaceButton button;
    button.resize(40, 20);
    button.SetCaption(u"Text"_s);
    button.SetColors(CurrentSkin().ButtonColors);
    // Hover, pressed state and caption are all set to give the base class every reason to draw.
    // The image must still be plain red, because DrawFace replaces the face as a whole.
    Hover(&button, true);
    button.SetStatusDown(true);
    const QImage image = Grab(&button);
    QVERIFY(button.SeenMouseIn);
    QCOMPARE(button.Drawn, QRect(0, 0, 40, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            QCOMPARE(image.pixel(x, y), qRgb(255, 0, 0));

    // The caption's painter gets the rectangle the gradients leave.
    TCaptionButton other;
    other.resize(87, 21);
    Hover(&other, true);
    Grab(&other);
    // Both corners of this QRect are inclusive, which makes it 83 by 17 pixels. No caption was
    // set, so DrawCaption has to be called for an empty one too.
    QCOMPARE(other.TextRect, QRect(QPoint(2, 2), QPoint(84, 18)));
}

void TestLook::statusDownRepaintsOnlyOnChange()
{
    TQuSpeedButton button;
    button.resize(40, 20);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    TPaintCounter counter;
    button.installEventFilter(&counter);
    // Drains the paints of the first showing. Without this they could arrive after the reset and
    // be counted against SetStatusDown.
    QCoreApplication::processEvents();
    counter.Paints = 0;
    button.SetStatusDown(false);
    QCoreApplication::processEvents();
    QCOMPARE(counter.Paints, 0);
    button.SetStatusDown(true);
    QTRY_COMPARE(counter.Paints, 1);
    button.SetCaption(u"x"_s);
    // The count runs on from the press, so 2 means a single further paint for the caption.
    QTRY_COMPARE(counter.Paints, 2);
}

void TestLook::clickPath()
{
    TQuSpeedButton button;
    button.resize(40, 20);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // No handler: the click still latches it.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(button.StatusDown());

    // The handler sees StatusDown already set; a command button clears it.
    button.SetStatusDown(false);
    bool downInHandler = false;
    int clicks = 0;
    connect(&button, &QAbstractButton::clicked, this, [&] {
        downInHandler = button.StatusDown();
        ++clicks;
        button.SetStatusDown(false);
    });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(downInHandler);
    QVERIFY(!button.StatusDown());
    button.Click();
    // One click came from the mouse and one from Click, which must therefore emit clicked and
    // reach the same handler.
    QCOMPARE(clicks, 2);

    // A press that ends outside the button is no click; a disabled button takes none.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // The button is 40 pixels wide, so x = 60 lies outside it and the release must not count as a
    // click.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 10));
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(clicks, 2);

    // Over an enabled button the pointer is a hand.
    button.setEnabled(true);
    Hover(&button, true);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    Hover(&button, false);
    QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
}

// Page buttons in an exclusive group: a click latches one and releases the
// other, and a click on the button that is down keeps it down.
void TestLook::pageButtonsInAGroup()
{
    QWidget page;
    TQuSpeedButton first(&page);
    TQuSpeedButton second(&page);
    first.setGeometry(0, 0, 40, 20);
    second.setGeometry(50, 0, 40, 20);
    QButtonGroup group;
    group.addButton(&first);
    group.addButton(&second);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy clicked(&second, &QAbstractButton::clicked);
    QSignalSpy toggled(&first, &QAbstractButton::toggled);

    first.Click();
    QVERIFY(first.StatusDown());
    QTest::mouseClick(&second, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(second.StatusDown());
    QVERIFY(!first.StatusDown());
    // One toggle when first was latched and one when the click on second released it.
    QCOMPARE(toggled.size(), 2);
    QTest::mouseClick(&second, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(second.StatusDown());
    // The second click changed no state but still emitted clicked, so a page's handler also runs
    // for the button that is already down.
    QCOMPARE(clicked.size(), 2);
}

void TestLook::paintPanel()
{
    TQuPaintPanel panel;
    panel.resize(30, 30);
    // The panel fills itself with the window colour before the signal is emitted, so what the
    // handler leaves unpainted shows that colour, as checked at (2, 2).
    panel.setAutoFillBackground(true);
    int paints = 0;
    connect(&panel, &TQuPaintPanel::painting, this, [&](QPainter &canvas) {
        ++paints;
        canvas.fillRect(10, 10, 5, 5, Qt::blue);
    });
    const QImage image = Grab(&panel);
    QVERIFY(paints > 0);
    QCOMPARE(image.pixel(12, 12), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(2, 2), Rgb(panel.palette().color(QPalette::Window)));
}

void TestLook::checkBoxCheckedAndHot()
{
    TBackdrop form;
    QCheckBox check(u"Watch clipboard"_s, &form);
    check.setGeometry(40, 100, 150, 17);
    check.setChecked(true);
    TSkinedObj skin(&form.Background, &form, &check);
    Hover(&check, true);
    // The skin object knows of the pointer through the event that was sent to the check box.
    QVERIFY(skin.MouseIn());
    const TSkinColors &s = CurrentSkin();
    const QImage image = Grab(&check);

    // The frame is a square of 13 pixels, columns 0 to 12 and rows 2 to 14, which centres it in
    // the height of 17.
    for (int i = 0; i <= 12; ++i) {
        QCOMPARE(image.pixel(i, 2), Rgb(s.CheckFrame));
        QCOMPARE(image.pixel(i, 14), Rgb(s.CheckFrame));
        QCOMPARE(image.pixel(0, 2 + i), Rgb(s.CheckFrame));
        QCOMPARE(image.pixel(12, 2 + i), Rgb(s.CheckFrame));
    }
    // Just inside the frame, the hot colour must fill at least the top row and the right column.
    for (int i = 1; i <= 11; ++i) {
        QCOMPARE(image.pixel(i, 3), Rgb(s.CheckHot));
        QCOMPARE(image.pixel(11, 2 + i), Rgb(s.CheckHot));
    }
    // The tick: its lowest stroke passes (5, 9) for a tick drawn at (1, 14).
    QCOMPARE(image.pixel(5, 9), Rgb(s.CheckTick));
    // By the geometry in the tick test, stroke i of a tick at (1, 14) starts at (3, 9 - i) and
    // turns at (5, 11 - i). So (3, 9) is the start of stroke 0 and (5, 9) the turn of stroke 2.
    QCOMPARE(image.pixel(3, 9), Rgb(s.CheckTick));
    // The window background behind it, as at its place in the window.
    QCOMPARE(image.pixel(15, 0), form.Background.Pixel(40 + 15, 100));
    // The caption starts at x 18.
    bool textBefore = false, textAfter = false;
    // The check box lies at (40, 100) in the form, hence the offsets. Columns 13 to 17 must equal
    // the background in all rows, while in columns 18 to 25 one differing pixel is enough.
    for (int y = 0; y < 17; ++y) {
        for (int x = 13; x < 18; ++x)
            textBefore = textBefore || image.pixel(x, y) != form.Background.Pixel(40 + x, 100 + y);
        for (int x = 18; x < 26; ++x)
            textAfter = textAfter || image.pixel(x, y) != form.Background.Pixel(40 + x, 100 + y);
    }
    QVERIFY(!textBefore);
    QVERIFY(textAfter);
}

void TestLook::radioDotRightAfterClick()
{
    TBackdrop form;
    QRadioButton radio(u"Rows"_s, &form);
    radio.setGeometry(40, 200, 120, 17);
    TSkinedObj skin(&form.Background, &form, &radio);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TSkinColors &s = CurrentSkin();

    QImage image = Grab(&radio);
    QCOMPARE(image.pixel(5, 8), qRgb(255, 255, 255)); // an empty white circle
    QCOMPARE(image.pixel(0, 8), Rgb(s.RadioFrame));

    QTest::mouseClick(&radio, Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(radio.isChecked());
    // No wait comes between the click and this grab: the dot has to follow from the checked state
    // at once and not from a later event.
    image = Grab(&radio);
    QCOMPARE(image.pixel(5, 8), Rgb(s.RadioDot));
}

// A check box or radio button on the window background shows only the skin's
// drawing, whatever the platform's style would have drawn beneath it; without
// a background the style's drawing still shows through.
void TestLook::buttonsOnBackgroundAreAllSkin_data()
{
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("checked");
    QTest::newRow("check box") << false << false;
    QTest::newRow("checked check box") << false << true;
    QTest::newRow("radio button") << true << false;
    QTest::newRow("chosen radio button") << true << true;
}

void TestLook::buttonsOnBackgroundAreAllSkin()
{
    QFETCH(bool, radio);
    QFETCH(bool, checked);
    // Paints one button in a form of its own under the named style and returns the image, so two
    // calls differ in nothing but the style.
    const auto picture = [&](const QString &styleName, bool onBackground) {
        TBackdrop form;
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        QAbstractButton *button = radio ? static_cast<QAbstractButton *>(new QRadioButton(u"Rows"_s, &form))
                                        : new QCheckBox(u"Watch clipboard"_s, &form);
        button->setStyle(style.get());
        button->setGeometry(40, 100, 150, 17);
        button->setChecked(checked);
        TSkinedObj skin(onBackground ? &form.Background : nullptr, &form, button);
        QImage image = Grab(button);
        // setStyle does not take ownership, and the style is destroyed before the form. The button
        // has to go first by hand, or the form would later delete a button whose style is gone.
        // The skin object outlives its control for a moment here.
        delete button;
        return image;
    };
    QCOMPARE(picture(u"Fusion"_s, true), picture(u"Windows"_s, true));
    // Shows that the two styles do draw differently. If they did not, the equality above would
    // prove nothing about the skin covering them.
    QVERIFY(picture(u"Fusion"_s, false) != picture(u"Windows"_s, false));
}

void TestLook::comboArrowSquare_data()
{
    QTest::addColumn<bool>("hot");
    QTest::newRow("cold") << false;
    QTest::newRow("hot") << true;
}

void TestLook::comboArrowSquare()
{
    QFETCH(bool, hot);
    TBackdrop form;
    QComboBox combo(&form);
    combo.addItem(u"English"_s);
    combo.setGeometry(10, 10, 150, 21);
    TSkinedObj skin(&form.Background, &form, &combo);
    Hover(&combo, hot);
    const TSkinColors &s = CurrentSkin();
    const QImage image = Grab(&combo);
    const int w = 150;
    const QRgb fill = hot ? Rgb(s.ComboButtonHot) : qRgb(255, 255, 255);
    QCOMPARE(image.pixel(w - 19, 3), fill);
    QCOMPARE(image.pixel(w - 3, 18), fill);
    // The corners checked above lie in columns 131 and 147, so 131 + 8 = 139 is the middle column,
    // where the arrow is black, hot or cold.
    QCOMPARE(image.pixel(w - 19 + 8, 2 + 9), qRgb(0, 0, 0)); // the arrow
    QCOMPARE(image.pixel(0, 5), Rgb(s.ComboFrame));
    QCOMPARE(image.pixel(1, 5), qRgb(255, 255, 255));
}

void TestLook::editAndMemoFrames()
{
    TBackdrop form;
    QLineEdit edit(&form);
    edit.setGeometry(10, 10, 100, 21);
    QPlainTextEdit memo(&form);
    memo.setGeometry(10, 50, 100, 60);
    TSkinedObj editSkin(&form.Background, &form, &edit);
    TSkinedObj memoSkin(&form.Background, &form, &memo);
    QCOMPARE(memoSkin.Kind(), TSkinedObj::TKind::Memo);
    const TSkinColors &s = CurrentSkin();
    QCOMPARE(Grab(&edit).pixel(0, 10), Rgb(s.EditFrame));
    QCOMPARE(Grab(&edit).pixel(99, 20), Rgb(s.EditFrame));
    // At rest a memo's frame has a colour entry of its own, PageFrame and not EditFrame. Under the
    // pointer it turns to HotFrame.
    QCOMPARE(Grab(&memo).pixel(0, 30), Rgb(s.PageFrame));
    Hover(&memo, true);
    QCOMPARE(Grab(&memo).pixel(99, 30), Rgb(s.HotFrame));

    // A scheme change shows on the next paint.
    SelectSkin(SkinGreen);
    QCOMPARE(Grab(&edit).pixel(0, 10), Rgb(SkinTable(SkinGreen).EditFrame));
}

void TestLook::attachAndDetach()
{
    TBackdrop form;
    auto *edit = new QLineEdit(&form);
    edit->setGeometry(10, 10, 100, 21);
    auto *combo = new QComboBox(&form);
    combo->setEditable(true); // its own line edit is part of it
    combo->setGeometry(10, 40, 100, 21);
    auto *panel = new QWidget(&form);
    auto *inner = new QCheckBox(u"x"_s, panel);
    auto *pane = new QPlainTextEdit(&form);
    // Taken before the skins are attached, as the look that DetachSkins must bring back pixel for
    // pixel.
    const QImage native = Grab(edit);

    QList<TSkinedObj *> skins;
    AttachSkins(skins, &form.Background, &form, {pane});
    // The pane is left out because it is in the list of exclusions, and the combo box's own line
    // edit because it is part of the combo box.
    QCOMPARE(skins.size(), 4); // edit, combo, panel, the check box inside the panel
    int offsetX = 0, offsetY = 0;
    // The widgets are moved after the skins were attached, so the offset must be worked out when
    // it is asked for. It adds up the positions on the way to the form: 30 + 5 and 300 + 6.
    panel->move(30, 300);
    inner->move(5, 6);
    for (TSkinedObj *skin : std::as_const(skins))
        if (skin->Control() == inner)
            skin->ControlOffset(offsetX, offsetY);
    QCOMPARE(QPoint(offsetX, offsetY), QPoint(35, 306));
    QVERIFY(Grab(edit) != native);

    DetachSkins(skins);
    QVERIFY(skins.isEmpty());
    QCOMPARE(Grab(edit), native);
}

void TestLook::tick()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    DrawTick(painter, 0, 10);
    painter.end();
    // The strokes start at (2, 5 - i) and the last pixel of each is (8, 3 - i).
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(image.pixel(2, 5 - i), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(4, 7 - i), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(8, 3 - i), qRgb(0, 0, 0));
    }
    QCOMPARE(image.pixel(9, 2), qRgb(255, 255, 255)); // end points are not drawn
    QCOMPARE(image.pixel(1, 5), qRgb(255, 255, 255));
}

void TestLook::balloonSize_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("tailX");
    // Both rows fit a width of the text plus 20 with a minimum of 200, and a tail at seven tenths
    // of the width: 300 + 20 = 320 and 320 * 7 / 10 = 224, while a text of 40 gets 200 and 140.
    QTest::newRow("short text") << 40 << 200 << 140;
    QTest::newRow("300 pixels of text") << 300 << 320 << 224;
}

void TestLook::balloonSize()
{
    QFETCH(int, textWidth);
    QFETCH(int, width);
    QFETCH(int, tailX);
    // A text of the wanted width in the balloon's font.
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    QString text;
    // Adds letters until one more would be too wide, then fills the gap with narrow spaces. The
    // check below stops the test if the exact width was not met.
    while (metrics.horizontalAdvance(text + u'i') <= textWidth)
        text += u'i';
    while (metrics.horizontalAdvance(text) < textWidth)
        text += QChar(0x200A); // a hair space makes up the rest
    QCOMPARE(metrics.horizontalAdvance(text), textWidth);

    QPointer<TMyTipInfo> tip = ShowBalloonTip(text, QPoint(500, 400), font);
    QWidget *window = tip->Window();
    // The tail's tip has to touch the point that was asked for, so the window starts tailX to the
    // left of it and its full height of 100 above it.
    QCOMPARE(window->geometry(), QRect(500 - tailX, 400 - 100, width, 100));
    QCOMPARE(tip->TailPoint(0), QPoint(tailX, 59));
    QCOMPARE(tip->TailPoint(1), QPoint(tailX, 100));
    QCOMPARE(tip->TailPoint(2), QPoint(tailX - 30, 59));
    window->close();
    // The tip object is deleted later from the event loop and not inside close, so the check has
    // to wait for it.
    QTRY_VERIFY(tip.isNull());
}

void TestLook::balloonPaintAndClose()
{
    SelectSkin(SkinPink);
    QPointer<TMyTipInfo> tip = ShowBalloonTip(u"Hi"_s, QPoint(300, 300), QApplication::font());
    QPointer<QWidget> window = tip->Window();
    SelectSkin(SkinBlue); // one already open keeps its colour
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Drawing the window background alone leaves child widgets out of the picture, so no text
        // from one of them can lie on the pixels checked below.
        window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
    const QRgb border = Rgb(SkinTable(SkinPink).WindowBorder);
    const QRgb hint = Rgb(QApplication::palette().color(QPalette::ToolTipBase));
    QCOMPARE(image.pixel(0, 30), border);
    QCOMPARE(image.pixel(100, 0), border);
    QCOMPARE(image.pixel(100, 30), hint);
    // The first tail row is open from P2.x + 2 to P1.x - 2; the tail's right edge stays border.
    QCOMPARE(image.pixel(112, 59), hint);
    // The text is short, so the balloon is 200 wide with its tail at x 140 and the tail's other
    // corner at 140 - 30 = 110. The opening therefore runs from 112 to 138.
    QCOMPARE(image.pixel(138, 59), hint);
    QCOMPARE(image.pixel(139, 59), border);
    QCOMPARE(image.pixel(139, 98), border); // near the tip nothing is opened
    // The shape: the tail's tip is in it, the corner beside the tail is not.
    QVERIFY(window->mask().contains(QPoint(135, 90)));
    QVERIFY(!window->mask().contains(QPoint(20, 80)));
    QVERIFY(!window->mask().contains(QPoint(0, 0)));

    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 30));
    QTRY_VERIFY(tip.isNull());
    QTRY_VERIFY(window.isNull());

    // Losing activation closes it too.
    QWidget other;
    other.show();
    QPointer<TMyTipInfo> second = ShowBalloonTip(u"Hi"_s, QPoint(300, 300), QApplication::font());
    // The balloon must have become active first, since a window that was never active cannot lose
    // activation.
    QTRY_VERIFY(second->Window()->isActiveWindow());
    other.activateWindow();
    QTRY_VERIFY(second.isNull());

    // Esc closes it, and closing one that has closed already does nothing.
    QPointer<TMyTipInfo> third = ShowBalloonTip(u"Hi"_s, QPoint(300, 300), QApplication::font());
    QTest::keyClick(third->Window(), Qt::Key_Escape);
    // Closing takes two steps: the window pointer is cleared at once, while the tip object lives
    // on until the event loop deletes it. Close can be called in between and must cope with having
    // no window.
    QVERIFY(third && !third->Window());
    third->Close();
    QTRY_VERIFY(third.isNull());
}

// The edges the compositor resizes from each zone of the window's border:
// the left edge grows the window to the left.
void TestLook::resizeEdges_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Qt::Edges>("edges");
    QTest::newRow("left") << QPoint(1, 200) << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("right") << QPoint(398, 200) << Qt::Edges(Qt::RightEdge);
    QTest::newRow("top") << QPoint(200, 1) << Qt::Edges(Qt::TopEdge);
    QTest::newRow("bottom") << QPoint(200, 298) << Qt::Edges(Qt::BottomEdge);
    QTest::newRow("top left") << QPoint(1, 1) << (Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("bottom right") << QPoint(398, 298) << (Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("inside") << QPoint(200, 150) << Qt::Edges();
}

void TestLook::resizeEdges()
{
    QFETCH(QPoint, at);
    QFETCH(Qt::Edges, edges);
    // The window is 400 by 300, so x = 398 and y = 298 lie one pixel in from the last column and
    // row. A point inside the border gives an empty set of edges.
    QCOMPARE(ZoneEdges(ResizeZoneAt(at.x(), at.y(), 400, 300)), edges);
}

// Supplies a main with a QApplication, which the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestLook)
#include "tst_Look.moc"
