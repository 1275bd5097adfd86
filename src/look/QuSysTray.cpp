/*
 * Shows a still or animated picture in the desktop's tray and turns clicks on it into mouse
 * signals and a popup menu. Clicks reach Notify as presses, releases and double clicks; it emits
 * the signals and lets DoPopup decide on the menu. Changes of picture, hint or animation frame
 * pass through UpdateIcon, which compares CurrentIcon with FInTray and FActive to add, modify or
 * remove the icon.
 */
#include "look/QuSysTray.h"

#include "platform/gui/GuiBackends.h"
#include "platform/gui/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

TQuSysTray::TQuSysTray(QObject *owner)
    : TQuSysTray(owner, CreateTrayIcon())
{ }

// The icon must not be null, as the body uses it at once. An owner that is no widget leaves FOwner
// null, and BringOwnerForward then does nothing.
TQuSysTray::TQuSysTray(QObject *owner, std::unique_ptr<TTrayIcon> icon)
    : QObject(owner)
    , FIcon(std::move(icon))
    , FOwner(qobject_cast<QWidget *>(owner))
    , FHint(u"QuSysTray"_s)
{
    FIcon->SetToolTip(FHint);
    // The desktop's tray tells of whole clicks; each becomes the press and
    // the release it was made of.
    connect(FIcon.get(), &TTrayIcon::clicked, this, [this](Qt::MouseButton button) {
        // The signal carries only the button, so the pointer is read here, once, and press and
        // release report the same place.
        const QPoint pos = QCursor::pos();
        if (button == Qt::LeftButton) {
            Notify(TTrayMessage::LeftDown, pos);
            Notify(TTrayMessage::LeftUp, pos);
        } else if (button == Qt::RightButton) {
            Notify(TTrayMessage::RightDown, pos);
            Notify(TTrayMessage::RightUp, pos);
        } else if (button == Qt::MiddleButton) {
            Notify(TTrayMessage::MiddleDown, pos);
            Notify(TTrayMessage::MiddleUp, pos);
        }
    });
    connect(FIcon.get(), &TTrayIcon::doubleClicked, this, [this](Qt::MouseButton button) {
        const QPoint pos = QCursor::pos();
        if (button == Qt::LeftButton)
            Notify(TTrayMessage::LeftDouble, pos);
        else if (button == Qt::RightButton)
            Notify(TTrayMessage::RightDouble, pos);
        else if (button == Qt::MiddleButton)
            Notify(TTrayMessage::MiddleDouble, pos);
    });
}

TQuSysTray::~TQuSysTray()
{
    // The order matters: stopping the animation runs UpdateIcon, which can add the icon again
    // while FActive is set, so the removal comes last.
    SetAnimated(false);
    DeleteIcon();
}

void TQuSysTray::SetIcon(const QIcon &icon)
{
    FIconPicture = icon;
    UpdateIcon();
}

void TQuSysTray::SetHint(const QString &hint)
{
    FHint = hint.size() > MaxHintLength ? hint.left(MaxHintLength) : hint;
    UpdateIcon();
}

void TQuSysTray::SetPopupMenu(QMenu *menu)
{
    FPopupMenu = menu;
}

void TQuSysTray::SetDesktopMenu(QMenu *menu)
{
    FDesktopMenu = menu;
    if (DesktopDrawsMenus())
        FIcon->SetMenu(menu);
}

bool TQuSysTray::DesktopDrawsMenus()
{
    // A Wayland client shows its icon only as a StatusNotifierItem, whose
    // host draws the menu; a popup of its own would be a stray top-level
    // window with no place near the icon. On X11 the icon is a window of
    // the program's, which opens its own menu where it is asked to.
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

void TQuSysTray::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    // A press from before the change must not turn a later release into a click.
    FLeftPending = FRightPending = false;
    if (active)
        AddIcon();
    else
        DeleteIcon();
}

void TQuSysTray::SetImages(const QList<QIcon> &images)
{
    FImages = images;
    UpdateIcon();
}

void TQuSysTray::SetAnimated(bool animated)
{
    if (animated == FAnimated)
        return;
    FAnimated = animated;
    // Both modes step on the GUI thread: a worker would do nothing but sleep
    // and hand every step back to this thread.
    if (animated) {
        FTimer = new QTimer(this);
        FTimer->setInterval(FInterval);
        connect(FTimer, &QTimer::timeout, this, &TQuSysTray::AnimateStep);
        FTimer->start();
    } else {
        delete FTimer;
        FTimer = nullptr;
    }
    // CurrentIcon depends on FAnimated, so this update comes after the flag is set: it shows the
    // first image on starting and the still picture on stopping.
    FFrameIndex = 0;
    UpdateIcon();
}

void TQuSysTray::SetAnimateMode(TAnimateMode mode)
{
    // A change of mode stops a running animation, and the caller has to start it again.
    if (mode != FAnimateMode && FAnimated)
        SetAnimated(false);
    FAnimateMode = mode;
}

void TQuSysTray::SetInterval(quint16 interval)
{
    FInterval = interval;
    if (FTimer)
        FTimer->setInterval(interval);
}

QRect TQuSysTray::IconGeometry() const
{
    return FIcon->Geometry();
}

QIcon TQuSysTray::CurrentIcon() const
{
    // The images count only while animating. A shorter list can leave the index past its end: at
    // index 4 with 3 images the first one is shown, until the next step wraps to 0.
    if (!FImages.isEmpty() && FAnimated) {
        if (FFrameIndex >= 0 && FFrameIndex < FImages.size())
            return FImages.at(FFrameIndex);
        return FImages.first();
    }
    return FIconPicture;
}

void TQuSysTray::AddIcon()
{
    FIcon->SetIcon(CurrentIcon());
    FIcon->SetToolTip(FHint);
    FIcon->SetVisible(true);
    FInTray = true;
}

void TQuSysTray::DeleteIcon()
{
    FIcon->SetVisible(false);
    FInTray = false;
}

void TQuSysTray::ModifyIcon()
{
    FIcon->SetIcon(CurrentIcon());
    FIcon->SetToolTip(FHint);
}

// A null picture takes the icon out of the tray but leaves FActive set, so the next picture that
// is not null brings it back.
void TQuSysTray::UpdateIcon()
{
    const bool hasIcon = !CurrentIcon().isNull();
    if (FInTray) {
        if (hasIcon)
            ModifyIcon();
        else
            DeleteIcon();
    } else if (hasIcon && FActive) {
        AddIcon();
    } else {
        FIcon->SetToolTip(FHint);
    }
}

void TQuSysTray::AnimateStep()
{
    if (!FAnimated)
        return;
    ++FFrameIndex;
    if (FImages.isEmpty() || FFrameIndex >= FImages.size())
        FFrameIndex = 0;
    UpdateIcon();
}

void TQuSysTray::Notify(TTrayMessage message, const QPoint &pos)
{
    if (!FEnabled)
        return;
    // Asks the system for the keys held now, as a tray click need not come with a key event to the
    // program's windows. Other modifiers are dropped.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const auto shift = [keys](Qt::MouseButtons buttons, bool isDouble = false) {
        return TShiftState {keys, buttons, isDouble};
    };
    switch (message) {
    case TTrayMessage::MouseMove:
        Q_EMIT iconMouseMove(keys, pos);
        break;
    case TTrayMessage::LeftDown:
        // Set before the signal, so that a slot which calls SetActive(false) clears it and the
        // release then gives no iconClick.
        FLeftPending = true;
        Q_EMIT iconMouseDown(Qt::LeftButton, shift(Qt::LeftButton), pos);
        DoPopup(Qt::LeftButton, pos);
        break;
    case TTrayMessage::LeftUp:
        if (FLeftPending) {
            FLeftPending = false;
            Q_EMIT iconClick(Qt::LeftButton, keys, pos);
        }
        Q_EMIT iconMouseUp(Qt::LeftButton, shift(Qt::LeftButton), pos);
        break;
    case TTrayMessage::RightDown:
        FRightPending = true;
        Q_EMIT iconMouseDown(Qt::RightButton, shift(Qt::RightButton), pos);
        DoPopup(Qt::RightButton, pos);
        break;
    case TTrayMessage::RightUp:
        if (FRightPending) {
            FRightPending = false;
            Q_EMIT iconClick(Qt::RightButton, keys, pos);
        }
        Q_EMIT iconMouseUp(Qt::RightButton, shift(Qt::RightButton), pos);
        break;
    // The middle button has no pending flag: it gives no iconClick and opens no menu.
    case TTrayMessage::MiddleDown:
        Q_EMIT iconMouseDown(Qt::MiddleButton, shift(Qt::MiddleButton), pos);
        break;
    case TTrayMessage::MiddleUp:
        Q_EMIT iconMouseUp(Qt::MiddleButton, shift(Qt::MiddleButton), pos);
        break;
    // iconDblClick names no button; the iconMouseDown after it does, with no buttons held and the
    // double flag set.
    case TTrayMessage::LeftDouble:
        Q_EMIT iconDblClick();
        Q_EMIT iconMouseDown(Qt::LeftButton, shift(Qt::NoButton, true), pos);
        break;
    case TTrayMessage::RightDouble:
        Q_EMIT iconDblClick();
        Q_EMIT iconMouseDown(Qt::RightButton, shift(Qt::NoButton, true), pos);
        break;
    case TTrayMessage::MiddleDouble:
        Q_EMIT iconDblClick();
        Q_EMIT iconMouseDown(Qt::MiddleButton, shift(Qt::NoButton, true), pos);
        break;
    }
}

void TQuSysTray::DoPopup(Qt::MouseButton button, const QPoint &pos)
{
    if (!FPopupMenu)
        return;
    const bool wanted = (button == Qt::LeftButton && FPopupMode.testFlag(pmLeftClick))
        || (button == Qt::RightButton && FPopupMode.testFlag(pmRightClick));
    if (!wanted)
        return;
    // The desktop opens the menu it was given on a right click itself; a second one here would
    // double it. A left click still goes on.
    if (button == Qt::RightButton && FIcon->Menu())
        return;
    BringOwnerForward(true);
    // With a menu 120 wide and the pointer at x 1000, paRight opens it at 880, paCenter at 940 and
    // any other alignment at 1000.
    const int width = FPopupMenu->sizeHint().width();
    QPoint at = pos;
    if (FPopupAlign == paRight)
        at.rx() -= width;
    else if (FPopupAlign == paCenter)
        at.rx() -= width / 2;
    // Returns at once, unlike exec, so the release is reported while the menu is still open.
    FPopupMenu->popup(at);
}

void TQuSysTray::BringOwnerForward(bool restore)
{
    if (!FOwner)
        return;
    QWidget *owner = FOwner->window();
    if (owner->isEnabled()) {
        owner->raise();
        owner->activateWindow();
    }
    // Qt counts a minimized window as visible, so it is restored here, while a hidden one stays
    // hidden.
    if (restore && owner->isVisible()) {
        if (owner->isMinimized())
            owner->showNormal();
        owner->setFocus();
    }
}
