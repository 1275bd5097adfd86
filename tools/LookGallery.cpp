// look-gallery DIR: writes PNG pictures of every component of the look in
// every colour scheme and state, so the look can be reviewed without
// starting the program.

#include "look/BalloonTip.h"
#include "look/Fonts.h"
#include "look/Gradient.h"
#include "look/QuSpeedButton.h"
#include "look/SkinColors.h"
#include "look/SkinnedControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <QRadioButton>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Drives the look's widgets and painters without a visible window and saves what they draw, 23 PNG
// files per scheme. In each round main selects a scheme, paints the bare backgrounds, then sets
// controls on a TBackdrop, puts them into a state through setters or Hover, and hands Grab's
// picture to Save. SelectSkin has to come first in the round, because the backgrounds and button
// colours that follow are taken from the current scheme. SchemeNames is indexed by the number
// given to SelectSkin and supplies the scheme part of the file names.
const char *const SchemeNames[SkinCount] = {"blue", "pink", "orange", "green"};

// A surface that shows a window background, for controls to sit on.
class TBackdrop : public QWidget
{
public:
    explicit TBackdrop(QSize size)
    {
        // Lets Qt treat the widget as shown without putting a window on the screen.
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(size);
        FBackground.Build(size.width(), size.height());
    }
    const TBackground *Background() const { return &FBackground; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FBackground.Paint(p, 0, 0);
    }

private:
    TBackground FBackground;
};

// Sends a made-up enter or leave event straight to the widget, so the hot state does not depend on
// where the mouse is. sendEvent delivers before it returns and does not take ownership, so the
// events can live on the stack.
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

bool Save(const QImage &image, const QDir &dir, const QString &name)
{
    const bool ok = image.save(dir.filePath(name));
    if (!ok)
        std::fprintf(stderr, "look-gallery: cannot write %s\n", qUtf8Printable(dir.filePath(name)));
    return ok;
}

// Renders the parent and cuts out the child's rectangle, so the background shows wherever the
// control is see-through. geometry() is in parent coordinates, so child must be a direct child of
// backdrop.
QImage Grab(TBackdrop &backdrop, QWidget *child)
{
    return backdrop.grab(child->geometry()).toImage();
}

} // namespace

int main(int argc, char *argv[])
{
    // Both variables must be set before QApplication is constructed, which reads them. A platform
    // chosen by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Overrides the caller's scale, so that one widget unit is one pixel in the pictures.
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    // Checked after QApplication has removed the Qt options it recognises from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: look-gallery DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "look-gallery: cannot make %s\n", argv[1]);
        return 1;
    }
    QApplication::setFont(QFont(LoadProgramFont(), 8));

    bool ok = true;
    for (int scheme = 0; scheme < SkinCount; ++scheme) {
        SelectSkin(quint8(scheme));
        const QString name = QString::fromLatin1(SchemeNames[scheme]);
        for (const QSize size : {QSize(414, 516), QSize(319, 164)}) {
            TBackground backdrop;
            backdrop.Build(size.width(), size.height());
            QImage background(size, QImage::Format_RGB32);
            QPainter painter(&background);
            backdrop.Paint(painter, 0, 0);
            // Ends painting on the image before it is saved, as the painter itself lives on to the
            // end of the loop body.
            painter.end();
            // Save stands on the right of &=, so it runs even after an earlier failure. An example
            // name is background-414x516-blue.png.
            ok &= Save(
                background, dir, u"background-%1x%2-%3.png"_s.arg(size.width()).arg(size.height()).arg(name));
        }

        // Made anew for each scheme, since its background is built once, in the constructor.
        TBackdrop backdrop(QSize(414, 200));
        const TSkinButtonColors &colors = CurrentSkin().ButtonColors;
        struct TButtonCase
        {
            QString Prefix;
            QSize Size;
            bool Trans;
            bool Round;
            QString Caption;
            QStringList States;
        };
        const QList<TButtonCase> buttons = {
            {u"button-76x20-trans"_s, {76, 20}, true, false, u"Text"_s,
                {u"normal"_s, u"hot"_s, u"pressed"_s, u"disabled"_s}},
            {u"button-87x21-opaque"_s, {87, 21}, false, false, u"Translate"_s,
                {u"normal"_s, u"hot"_s, u"pressed"_s, u"disabled"_s}},
            {u"button-87x21-opaque-round"_s, {87, 21}, false, true, u"Translate"_s, {u"hot"_s, u"pressed"_s}},
        };
        for (const TButtonCase &c : buttons) {
            for (const QString &state : c.States) {
                // A fresh button per state keeps hover, pressed or disabled from leaking into the
                // next picture; its destructor also takes it off the backdrop.
                TQuSpeedButton button(&backdrop);
                button.setGeometry(QRect(QPoint(20, 20), c.Size));
                button.SetTrans(c.Trans);
                button.SetRoundCorner(c.Round);
                button.SetCaption(c.Caption);
                button.SetColors(colors);
                // "normal" matches no branch and leaves the button as it was set up.
                if (state == u"hot"_s)
                    Hover(&button, true);
                else if (state == u"pressed"_s)
                    button.SetStatusDown(true);
                else if (state == u"disabled"_s)
                    button.setEnabled(false);
                ok &= Save(Grab(backdrop, &button), dir, u"%1-%2-%3.png"_s.arg(c.Prefix, name, state));
            }
        }

        for (const bool checked : {true, false}) {
            for (const bool hot : {true, false}) {
                const QString suffix = u"%1-%2-%3.png"_s.arg(
                    name, checked ? u"checked"_s : u"unchecked"_s, hot ? u"hot"_s : u"cold"_s);
                QCheckBox check(u"Watch clipboard"_s, &backdrop);
                check.setGeometry(30, 40, 160, 17);
                check.setChecked(checked);
                QRadioButton radio(u"Columns (e.g. A,B-D)"_s, &backdrop);
                radio.setGeometry(30, 80, 160, 17);
                radio.setChecked(checked);
                // Declared after the controls, the skin objects are destroyed before the controls
                // they point to.
                TSkinedObj checkSkin(backdrop.Background(), &backdrop, &check);
                TSkinedObj radioSkin(backdrop.Background(), &backdrop, &radio);
                Hover(&check, hot);
                Hover(&radio, hot);
                ok &= Save(Grab(backdrop, &check), dir, u"checkbox-17-"_s + suffix);
                ok &= Save(Grab(backdrop, &radio), dir, u"radio-17-"_s + suffix);
            }
        }
        for (const bool hot : {true, false}) {
            QComboBox combo(&backdrop);
            combo.addItem(u"English"_s);
            combo.setGeometry(30, 120, 140, 21);
            TSkinedObj skin(backdrop.Background(), &backdrop, &combo);
            Hover(&combo, hot);
            ok &= Save(
                Grab(backdrop, &combo), dir, u"combo-21-%1-%2.png"_s.arg(name, hot ? u"hot"_s : u"cold"_s));
        }

        TMyTipInfo *tip = ShowBalloonTip(
            u"This hotkey key maybe occupied by another program"_s, QPoint(400, 300), QApplication::font());
        // The alpha channel and the transparent fill keep the area outside the balloon's mask
        // empty in the PNG.
        QImage balloon(tip->Window()->size(), QImage::Format_ARGB32);
        balloon.fill(Qt::transparent);
        {
            QPainter p(&balloon);
            p.setClipRegion(tip->Window()->mask());
            // Without the DrawChildren flag, child widgets of the tip window are left out of the
            // picture.
            tip->Window()->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        ok &= Save(balloon, dir, u"balloon-%1.png"_s.arg(name));
        tip->Window()->close();
        QCoreApplication::processEvents();
    }
    return ok ? 0 : 1;
}
