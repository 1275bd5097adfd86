#include "look/QuSpeedButton.h"

#include "look/Gradient.h"
#include "look/SkinColors.h"
#include "look/SkinnedControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TQuSpeedButton::TQuSpeedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // A plain widget's roles and size policy, which the button's painting
    // and the pages' layouts were made for.
    setForegroundRole(QPalette::NoRole);
    setBackgroundRole(QPalette::NoRole);
    setSizePolicy(QSizePolicy());
    setAttribute(Qt::WA_WState_OwnSizePolicy, false);
    setCheckable(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // Reached with Tab, not taken by a click, as a tool bar's buttons are.
    setFocusPolicy(Qt::TabFocus);
}

void TQuSpeedButton::SetColor(QColor &field, const QColor &c)
{
    field = c;
    update();
}

void TQuSpeedButton::SetFrameColorTop(const QColor &c)
{
    SetColor(FFrameColorTop, c);
}
void TQuSpeedButton::SetFrameColorBottom(const QColor &c)
{
    SetColor(FFrameColorBottom, c);
}
void TQuSpeedButton::SetSelColorTop(const QColor &c)
{
    SetColor(FSelColorTop, c);
}
void TQuSpeedButton::SetSelColorBottom(const QColor &c)
{
    SetColor(FSelColorBottom, c);
}
void TQuSpeedButton::SetClientColorTop(const QColor &c)
{
    SetColor(FClientColorTop, c);
}
void TQuSpeedButton::SetClientColorBottom(const QColor &c)
{
    SetColor(FClientColorBottom, c);
}
void TQuSpeedButton::SetFontColor(const QColor &c)
{
    SetColor(FFontColor, c);
}

void TQuSpeedButton::SetColors(const TSkinButtonColors &colors)
{
    SetClientColorTop(colors.ClientTop);
    SetClientColorBottom(colors.ClientBottom);
    SetFrameColorTop(colors.FrameTop);
    SetFrameColorBottom(colors.FrameBottom);
    SetFontColor(colors.FontColor);
    SetSelColorTop(colors.SelTop);
    SetSelColorBottom(colors.SelBottom);
}

void TQuSpeedButton::SetFollowScheme(bool on)
{
    if (on == FollowScheme())
        return;
    if (!on) {
        disconnect(FSchemeLink);
        FSchemeLink = {};
        return;
    }
    FSchemeLink =
        connect(&Scheme(), &TColourScheme::changed, this, [this] { SetColors(CurrentSkin().ButtonColors); });
    SetColors(CurrentSkin().ButtonColors);
}

void TQuSpeedButton::SetRoundCorner(bool on)
{
    FRoundCorner = on;
    update();
}

void TQuSpeedButton::SetTrans(bool on)
{
    FTrans = on;
    update();
}

void TQuSpeedButton::SetCaption(const QString &caption)
{
    FCaption = caption;
    update();
}

void TQuSpeedButton::nextCheckState()
{
    // A click latches the button; the group releases the button that was
    // down through this same call.
    setChecked(!(isChecked() && group()));
}

void TQuSpeedButton::focusInEvent(QFocusEvent *event)
{
    // Not QAbstractButton's: in a button group it takes Tab from the
    // other buttons, as a radio group's, where each page button keeps it.
    QWidget::focusInEvent(event);
}

// isDown: the mouse button is down and the pointer inside.
bool TQuSpeedButton::Pressed() const
{
    return (FMouseIn && isDown()) || isChecked();
}

bool TQuSpeedButton::Hot() const
{
    return FMouseIn && !isDown() && !isChecked();
}

void TQuSpeedButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FMouseDown = true;
    QAbstractButton::mousePressEvent(event);
}

void TQuSpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    // While the button is held, Qt sends no leave event, so follow the pointer.
    if (FMouseDown) {
        const bool inside = rect().contains(event->position().toPoint());
        if (inside != FMouseIn) {
            FMouseIn = inside;
            update();
        }
    }
    QAbstractButton::mouseMoveEvent(event);
}

void TQuSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FMouseDown = false;
    QAbstractButton::mouseReleaseEvent(event);
}

void TQuSpeedButton::keyPressEvent(QKeyEvent *event)
{
    // Space, Enter and Return click a button that has the focus.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (plain && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)) {
        if (isEnabled())
            Click();
        event->accept();
        return;
    }
    // Not QAbstractButton's: its arrow keys would move the focus along a
    // button group, where a speed button's let them pass to the parent.
    QWidget::keyPressEvent(event);
}

void TQuSpeedButton::enterEvent(QEnterEvent *event)
{
    FMouseIn = true;
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
    update();
    QAbstractButton::enterEvent(event);
}

void TQuSpeedButton::leaveEvent(QEvent *event)
{
    FMouseIn = false;
    unsetCursor();
    update();
    QAbstractButton::leaveEvent(event);
}

void TQuSpeedButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            unsetCursor();
        update();
    }
    QAbstractButton::changeEvent(event);
}

namespace {

// A one-pixel outline on columns left to right - 1 and rows top to bottom - 1.
void Outline(QPainter &p, int left, int top, int right, int bottom, const QColor &color)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(color);
    p.drawRect(left, top, right - left - 1, bottom - top - 1);
}

// A horizontal line on row y from x1 up to but not including x2, in the pen.
void Line(QPainter &p, int y, int x1, int x2)
{
    if (x2 > x1)
        p.drawLine(x1, y, x2 - 1, y);
}

} // namespace

QRect TQuSpeedButton::PaintOpaque(QPainter &p, QColor &textColor) const
{
    const int w = width();
    const int h = height();
    FillGradient(p, 0, 0, w, h, FFrameColorTop, FFrameColorBottom);
    FillGradient(p, 1, 1, w - 1, h - 2, FClientColorTop, FClientColorBottom);
    Outline(p, 1, 1, w - 1, h - 1, Qt::white);
    QRect r(QPoint(1, 1), QPoint(w - 2, h - 2));

    if (Hot()) {
        if (FRoundCorner) {
            p.setPen(FFrameColorTop);
            Line(p, 1, 2, w - 2);
            FillGradient(p, 1, 2, w - 1, h - 3, FFrameColorTop, FFrameColorBottom);
            Line(p, h - 2, 2, w - 2);
        } else {
            FillGradient(p, 1, 1, w - 1, h - 1, FFrameColorTop, FFrameColorBottom);
        }
        FillGradient(p, 2, 2, w - 2, h - 3, FClientColorTop, FClientColorBottom);
        Outline(p, 2, 2, w - 2, h - 2, Qt::white);
        r = QRect(QPoint(2, 2), QPoint(w - 3, h - 3));
    } else if (Pressed()) {
        textColor = Qt::white;
        if (FRoundCorner) {
            p.setPen(FSelColorTop);
            Line(p, 1, 2, w - 2);
            FillGradient(p, 1, 2, w - 1, h - 3, FSelColorTop, FSelColorBottom);
            p.setPen(FSelColorBottom);
            Line(p, h - 2, 2, w - 2);
            r = QRect(QPoint(1, 2), QPoint(w - 2, h - 4));
        } else {
            FillGradient(p, 1, 1, w - 1, h - 1, FSelColorTop, FSelColorBottom);
            r = QRect(QPoint(1, 1), QPoint(w - 2, h - 2));
        }
    }
    return r;
}

QRect TQuSpeedButton::PaintTransparent(QPainter &p, QColor &textColor) const
{
    const int w = width();
    const int h = height();
    if (Hot()) {
        if (FRoundCorner) {
            p.setPen(FFrameColorTop);
            Line(p, 0, 1, w - 1);
            FillGradient(p, 0, 1, w, h - 2, FFrameColorTop, FFrameColorBottom);
            Line(p, h - 1, 1, w - 1);
        } else {
            FillGradient(p, 0, 0, w, h, FFrameColorTop, FFrameColorBottom);
        }
        FillGradient(p, 1, 1, w - 1, h - 2, FClientColorTop, FClientColorBottom);
        Outline(p, 1, 1, w - 1, h - 1, Qt::white);
        return QRect(QPoint(1, 1), QPoint(w - 2, h - 2));
    }
    if (Pressed()) {
        textColor = Qt::white;
        if (FRoundCorner) {
            p.setPen(FSelColorTop);
            Line(p, 0, 1, w - 1);
            FillGradient(p, 0, 1, w, h - 2, FSelColorTop, FSelColorBottom);
            p.setPen(FSelColorBottom);
            Line(p, h - 1, 1, w - 1);
            return QRect(QPoint(0, 1), QPoint(w - 1, h - 3));
        }
        FillGradient(p, 0, 0, w, h, FSelColorTop, FSelColorBottom);
    }
    return rect();
}

void TQuSpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DrawFace(p);
}

void TQuSpeedButton::DrawFace(QPainter &p)
{
    p.setFont(font());
    QColor textColor = FFontColor;
    const QRect r = FTrans ? PaintTransparent(p, textColor) : PaintOpaque(p, textColor);
    const QColor markColor = textColor;
    if (!isEnabled())
        textColor = palette().color(QPalette::Disabled, QPalette::Text);
    DrawCaption(p, r, textColor);
    // The focus mark, in the caption's colour, inside the button's frames.
    if (HasKeyboardFocus(this))
        DrawFocusMark(p, rect().adjusted(3, 3, -3, -3), markColor);
}

void TQuSpeedButton::DrawCaption(QPainter &p, const QRect &r, const QColor &color)
{
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}
