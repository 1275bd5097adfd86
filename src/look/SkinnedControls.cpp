/*
 * Paints scheme-coloured frames and marks over standard Qt controls by filtering their events.
 * AttachTree walks a form and makes one TSkinedObj per control; each filters its control, notes
 * whether the mouse is in it, and on a paint event lets the control draw first and then calls the
 * routine for its kind. Other events that can alter the look only schedule a repaint. Colours are
 * fetched from CurrentSkin() during painting, so a scheme change needs no more than Repaint(). The
 * list filled by the attach functions owns the objects, and DetachSkins must free them while the
 * background still exists.
 */
#include "look/SkinnedControls.h"

#include "look/Gradient.h"
#include "look/SkinColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

#include <cstdlib>

TSkinedObj::TSkinedObj(const TBackground *background, QWidget *form, QWidget *control)
    : FBackground(background)
    , FForm(form)
    , FControl(control)
    , FKind(KindOf(control))
{
    // An object of kind None installs no filter and follows no signal; it only holds a place in
    // the list, where AttachTree reads its kind to decide whether to go deeper.
    if (FKind == TKind::None)
        return;
    control->installEventFilter(this);
    // A rich edit's frame lies one pixel outside it, on its parent.
    if (FKind == TKind::RichEdit && control->parentWidget())
        control->parentWidget()->installEventFilter(this);
    // A check box can also be switched by code, or a radio button by its neighbour being chosen.
    // No mouse or key event reaches it then, so the toggled signal has to ask for the repaint.
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        connect(button, &QAbstractButton::toggled, control, qOverload<>(&QWidget::update));
    connect(&Scheme(), &TColourScheme::changed, this, &TSkinedObj::Repaint);
    control->update();
}

TSkinedObj::~TSkinedObj()
{
    // FControl is a QPointer and turns null when the control is destroyed first; there is then
    // nothing to undo.
    if (!FControl)
        return;
    FControl->removeEventFilter(this);
    if (FKind == TKind::RichEdit && FControl->parentWidget()) {
        FControl->parentWidget()->removeEventFilter(this);
        // The frame lies on the parent, so updating the control alone would leave it visible.
        FControl->parentWidget()->update();
    }
    FControl->update();
}

// The constructor asks for the kind once. A QTextEdit whose acceptRichText is changed afterwards
// keeps the kind, and so the frame, it had when the object was made.
TSkinedObj::TKind TSkinedObj::KindOf(const QWidget *control)
{
    // The first match wins, most specific first.
    if (const auto *text = qobject_cast<const QTextEdit *>(control))
        return text->acceptRichText() ? TKind::RichEdit : TKind::Memo;
    if (qobject_cast<const QPlainTextEdit *>(control))
        return TKind::Memo;
    if (qobject_cast<const QLineEdit *>(control))
        return TKind::Edit;
    if (qobject_cast<const QComboBox *>(control))
        return TKind::ComboBox;
    if (qobject_cast<const QCheckBox *>(control))
        return TKind::CheckBox;
    if (qobject_cast<const QRadioButton *>(control))
        return TKind::RadioButton;
    return TKind::None;
}

// mapTo needs a real ancestor, hence the test; otherwise the position within the direct parent is
// used. A control at (40, 60) in a panel at (10, 20) of the form gives (50, 80). Without a control
// the result is (0, 0).
void TSkinedObj::ControlOffset(int &x, int &y) const
{
    QPoint offset;
    if (FControl && FForm && FForm->isAncestorOf(FControl))
        offset = FControl->mapTo(FForm, QPoint());
    else if (FControl)
        offset = FControl->pos();
    x = offset.x();
    y = offset.y();
}

bool TSkinedObj::eventFilter(QObject *watched, QEvent *event)
{
    if (!FControl)
        return false;
    const QEvent::Type type = event->type();

    if (watched != FControl) {
        // The rich edit's parent: its own painting first, then our frame.
        if (type == QEvent::Paint && watched == FControl->parentWidget()) {
            // Calling event() directly skips the event filters. Going through sendEvent would come
            // back here and recurse without end. Returning true afterwards stops Qt from
            // delivering the paint a second time.
            watched->event(event);
            RichEditProc();
            return true;
        }
        return false;
    }

    // Updated before any painting or repaint below, because the paint routines choose their hot
    // colours by this flag.
    if (type == QEvent::Enter)
        FMouseIn = true;
    else if (type == QEvent::Leave)
        FMouseIn = false;

    if (type == QEvent::Paint && FKind != TKind::RichEdit) {
        // The control's own painting first, then ours over it; a check box
        // or radio button on the window background is all ours, since the
        // background covers it whole.
        const bool ownsAll = FBackground && (FKind == TKind::CheckBox || FKind == TKind::RadioButton);
        if (!ownsAll)
            watched->event(event);
        // Opened only after the control has finished its own painting, since a widget takes one
        // active painter at a time.
        QPainter painter(FControl);
        PaintOver(painter);
        return true;
    }

    // These events go on to the control, as the filter returns false. Repaint() only schedules a
    // paint, so the drawing happens after the control has dealt with the event and shows its new
    // state.
    switch (type) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        Repaint();
        break;
    default:
        break;
    }
    return false;
}

void TSkinedObj::Repaint()
{
    if (!FControl)
        return;
    // The frame is outside the control, so the parent must redraw a rectangle one pixel larger on
    // each side: geometry (10, 10) sized 100 by 50 becomes (9, 9) sized 102 by 52.
    if (FKind == TKind::RichEdit && FControl->parentWidget())
        FControl->parentWidget()->update(FControl->geometry().adjusted(-1, -1, 1, 1));
    FControl->update();
}

void TSkinedObj::PaintOver(QPainter &p)
{
    // One-pixel lines must fall on whole pixels; smoothing would blur them and let the native
    // frame show through.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (FKind) {
    case TKind::Memo:
        MemoProc(p);
        break;
    case TKind::Edit:
        EditProc(p);
        break;
    case TKind::ComboBox:
        ComboBoxProc(p);
        break;
    case TKind::CheckBox:
        CheckBoxProc(p);
        break;
    case TKind::RadioButton:
        RadioButtonProc(p);
        break;
    default:
        break;
    }
}

namespace {

void Outline(QPainter &p, const QRect &r, const QColor &color)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(color);
    // With a one-pixel pen drawRect covers one column and one row more than the size it is given.
    // A rectangle 100 wide is therefore drawn with 99, which covers columns 0 to 99 and stays
    // inside r.
    p.drawRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
}

} // namespace

void TSkinedObj::EditProc(QPainter &p)
{
    Outline(p, FControl->rect(), CurrentSkin().EditFrame);
    if (HasKeyboardFocus(FControl))
        DrawFocusMark(p, FControl->rect().adjusted(1, 1, -1, -1), CurrentSkin().EditFrame);
}

void TSkinedObj::MemoProc(QPainter &p)
{
    Outline(p, FControl->rect(), FMouseIn ? CurrentSkin().HotFrame : CurrentSkin().PageFrame);
}

// Must run while the parent handles its paint event, as eventFilter arranges, because Qt allows
// painting on a widget only then. The rectangle is in the parent's coordinates, like the control's
// geometry.
void TSkinedObj::RichEditProc()
{
    QWidget *parent = FControl->parentWidget();
    QPainter p(parent);
    const QRect g = FControl->geometry();
    Outline(p, g.adjusted(-1, -1, 1, 1), FMouseIn ? CurrentSkin().HotFrame : CurrentSkin().EditFrame);
}

void TSkinedObj::ComboBoxProc(QPainter &p)
{
    const TSkinColors &skin = CurrentSkin();
    const QRect r = FControl->rect();
    Outline(p, r, skin.ComboFrame);
    // A second ring just inside the first covers what is left of the native frame.
    Outline(p, r.adjusted(1, 1, -1, -1), Qt::white);
    const int w = r.width();
    // The square keeps two pixels free at the top, right and bottom. For a control 100 by 22, k is
    // 18 and the square takes columns 80 to 97 and rows 2 to 19.
    const int k = FControl->height() - 4;
    const QRect s(w - 2 - k, 2, k, k);
    p.fillRect(s, FMouseIn ? skin.ComboButtonHot : QColor(Qt::white));
    p.setBrush(Qt::black);
    p.setPen(Qt::black);
    // The tip comes first, then the two upper corners. The offsets are fixed and do not grow with
    // the square: with its left at 80 the points are (88, 12), (91, 9) and (85, 9).
    const QPoint arrow[3] = {{s.left() + 8, 2 + 10}, {s.left() + 11, 2 + 7}, {s.left() + 5, 2 + 7}};
    p.drawPolygon(arrow, 3);
    // Around the field, left of the arrow square.
    if (HasKeyboardFocus(FControl))
        DrawFocusMark(p, QRect(QPoint(2, 2), QPoint(s.left() - 2, r.height() - 3)),
            FControl->palette().color(QPalette::WindowText));
}

namespace {

// The focus mark of a check box or radio button: round its caption, which
// starts at x, within the control's height h.
QRect CaptionMark(const QPainter &p, const QString &caption, int x, int h)
{
    // Two pixels are left free on each side of the text: a caption 50 wide starting at 18 gives
    // columns 16 to 69.
    return QRect(x - 2, 0, p.fontMetrics().horizontalAdvance(caption) + 4, h);
}

} // namespace

void TSkinedObj::PaintBackdrop(QPainter &p)
{
    // The window background as it is behind the control, over the native drawing.
    p.setFont(FControl->font());
    int ox, oy;
    // The negated offset shifts the background so that its part under the control lands at the
    // control's origin: a control at (50, 80) paints it from (-50, -80). Without a background
    // nothing is painted here and the native drawing stays underneath.
    ControlOffset(ox, oy);
    if (FBackground)
        FBackground->Paint(p, -ox, -oy);
}

void TSkinedObj::CheckBoxProc(QPainter &p)
{
    const TSkinColors &skin = CurrentSkin();
    // The cast relies on KindOf, which gives CheckBox only to a QCheckBox.
    const auto *box = static_cast<QCheckBox *>(FControl.data());
    const int h = FControl->height();
    PaintBackdrop(p);
    // The box: columns 0 to 12, rows 2 to h - 3.
    p.setPen(skin.CheckFrame);
    p.setBrush(Qt::white);
    // With h 17 this draws a height of 12 from row 2, so the last row is 14, which is h - 3.
    p.drawRect(0, 2, 12, h - 5);
    p.setBrush(Qt::NoBrush);
    if (FMouseIn) {
        p.setPen(skin.CheckHot);
        p.drawRect(1, 3, 10, h - 7);
    }
    p.setPen(FControl->palette().color(QPalette::WindowText));
    p.drawText(QPoint(18, 1 + p.fontMetrics().ascent()), box->text());
    if (HasKeyboardFocus(FControl))
        DrawFocusMark(p, CaptionMark(p, box->text(), 18, h), FControl->palette().color(QPalette::WindowText));
    p.setPen(skin.CheckTick);
    // DrawTick uses the pen set just above. With h 17 the tick takes columns 3 to 9 and rows 5 to
    // 11, inside the box and its hot ring.
    if (box->isChecked())
        DrawTick(p, 1, h - 3);
}

void TSkinedObj::RadioButtonProc(QPainter &p)
{
    const TSkinColors &skin = CurrentSkin();
    const auto *radio = static_cast<QRadioButton *>(FControl.data());
    const int h = FControl->height();
    PaintBackdrop(p);
    // The circle fills the square of columns 0 to 10 and rows 3 to h - 4.
    const QRect c(0, 3, 11, h - 6);
    p.setPen(skin.RadioFrame);
    p.setBrush(Qt::white);
    // Reduced by one for the pen, as in Outline: 11 columns are drawn with a width of 10. The hot
    // ring and the dot below shrink the same square further.
    p.drawEllipse(c.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::NoBrush);
    if (FMouseIn) {
        p.setPen(skin.RadioHot);
        p.drawEllipse(c.adjusted(1, 1, -2, -2));
    }
    p.setPen(FControl->palette().color(QPalette::WindowText));
    p.drawText(QPoint(16, 2 + p.fontMetrics().ascent()), radio->text());
    if (HasKeyboardFocus(FControl))
        DrawFocusMark(
            p, CaptionMark(p, radio->text(), 16, h), FControl->palette().color(QPalette::WindowText));
    if (radio->isChecked()) {
        p.setPen(skin.RadioDot);
        p.setBrush(skin.RadioDot);
        // Three pixels in from each side: the dot covers columns 3 to 7 of the 11, centred on
        // column 5.
        p.drawEllipse(c.adjusted(3, 3, -4, -4));
    }
}

// Bresenham's algorithm for all directions: err tracks the distance from the ideal line, with dx
// held positive and dy negative. From (3, 9) to (5, 11) it draws (3, 9) and (4, 10). Equal ends
// draw nothing.
void DrawLineExcludingEnd(QPainter &painter, QPoint from, QPoint to)
{
    int x = from.x();
    int y = from.y();
    const int dx = std::abs(to.x() - x);
    const int dy = -std::abs(to.y() - y);
    const int sx = x < to.x() ? 1 : -1;
    const int sy = y < to.y() ? 1 : -1;
    int err = dx + dy;
    while (x != to.x() || y != to.y()) {
        painter.drawPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

bool HasKeyboardFocus(const QWidget *control)
{
    // Qt sets this attribute on the window, not on the control, when the keyboard changes the
    // focus.
    return control && control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void DrawFocusMark(QPainter &painter, const QRect &rect, const QColor &color)
{
    // A rectangle thinner than two pixels has no outline to walk round.
    if (rect.width() < 2 || rect.height() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(color);
    // Round the outline clockwise, every other pixel on.
    QPolygon points;
    // One index runs through all four sides, so the spacing carries on round the corners. Each
    // side stops before its last corner, which the next side takes as its first point. A rectangle
    // 5 by 4 has 4 + 3 + 4 + 3 = 14 positions and gets 7 dots; the total is even for every size,
    // so the pattern closes.
    const auto step = [&points](int x, int y, int index) {
        if (index % 2 == 0)
            points.append(QPoint(x, y));
    };
    int index = 0;
    for (int x = rect.left(); x < rect.right(); ++x)
        step(x, rect.top(), index++);
    for (int y = rect.top(); y < rect.bottom(); ++y)
        step(rect.right(), y, index++);
    for (int x = rect.right(); x > rect.left(); --x)
        step(x, rect.bottom(), index++);
    for (int y = rect.bottom(); y > rect.top(); --y)
        step(rect.left(), y, index++);
    painter.drawPoints(points);
    painter.restore();
}

void DrawTick(QPainter &painter, int x, int y)
{
    // Each pass draws the same tick one pixel higher, which makes it three pixels thick. The long
    // stroke starts on the pixel the short one leaves out.
    for (int i = 0; i < 3; ++i) {
        DrawLineExcludingEnd(painter, {x + 2, y - 5 - i}, {x + 4, y - 3 - i});
        DrawLineExcludingEnd(painter, {x + 4, y - 3 - i}, {x + 9, y - 8 - i});
    }
}

namespace {

// The form's controls, top down. The parts a control is made of (a combo
// box's popup, a memo's viewport) belong to it and get no object of their own.
void AttachTree(QList<TSkinedObj *> &list, const TBackground *background, QWidget *form, QWidget *parent,
    const QList<QWidget *> &except)
{
    for (QObject *object : parent->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // Skipping a child skips its whole subtree. Windows owned by the form are left out too, as
        // they do not lie on its surface.
        if (!child || child->isWindow() || except.contains(child))
            continue;
        // Made without a Qt parent, so the list is the only owner, and the children being looped
        // over do not change.
        list.append(new TSkinedObj(background, form, child));
        if (list.last()->Kind() == TSkinedObj::TKind::None)
            AttachTree(list, background, form, child, except);
    }
}

} // namespace

void AttachSkins(
    QList<TSkinedObj *> &list, const TBackground *background, QWidget *form, const QList<QWidget *> &except)
{
    AttachTree(list, background, form, form, except);
}

// Appends to the list and does not look for controls it already holds, so root should be a part
// not yet attached. One DetachSkins call then frees these objects along with the earlier ones.
void AttachSkinsBelow(QList<TSkinedObj *> &list, const TBackground *background, QWidget *form, QWidget *root)
{
    AttachTree(list, background, form, root, {});
}

void DetachSkins(QList<TSkinedObj *> &list)
{
    // Each pointer leaves the list before its object is deleted, and the list ends empty, so a
    // repeated call does nothing.
    while (!list.isEmpty())
        delete list.takeLast();
}
