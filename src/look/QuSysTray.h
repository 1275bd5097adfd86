#pragma once

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;
class QWidget;
class TTrayIcon;

// The program's icon in the desktop's tray: an icon with a hint of at most
// 63 characters, mouse events, a popup menu that a click opens, and an
// animation through a list of pictures. Shown through the desktop's tray
// backend, which tells of clicks; they become the same press, click and
// release events that a raw mouse message would give.
class TQuSysTray : public QObject
{
    Q_OBJECT

public:
    enum TAnimateMode
    {
        amTimer,
        amThread
    };
    enum TPopupModeFlag
    {
        pmLeftClick = 1,
        pmRightClick = 2
    };
    Q_DECLARE_FLAGS(TPopupMode, TPopupModeFlag)
    enum TPopupAlignment
    {
        paLeft,
        paRight,
        paCenter
    };
    // The mouse messages of the icon.
    enum class TTrayMessage
    {
        MouseMove = 0x200,
        LeftDown = 0x201,
        LeftUp = 0x202,
        LeftDouble = 0x203,
        RightDown = 0x204,
        RightUp = 0x205,
        RightDouble = 0x206,
        MiddleDown = 0x207,
        MiddleUp = 0x208,
        MiddleDouble = 0x209,
    };
    // The state of keys and buttons that comes with an event.
    struct TShiftState
    {
        Qt::KeyboardModifiers Keys;
        Qt::MouseButtons Buttons;
        bool Double = false;
    };

    static constexpr qsizetype MaxHintLength = 63;

    // The owner, when it is a window, is brought forward before the menu
    // opens. Without a backend the build's own is taken.
    explicit TQuSysTray(QObject *owner = nullptr);
    TQuSysTray(QObject *owner, std::unique_ptr<TTrayIcon> icon);
    ~TQuSysTray() override;

    void SetIcon(const QIcon &icon);
    QIcon Icon() const { return FIconPicture; }
    void SetHint(const QString &hint);
    QString Hint() const { return FHint; }
    void SetPopupMenu(QMenu *menu);
    QMenu *PopupMenu() const { return FPopupMenu; }
    // The menu handed to the desktop, where the desktop draws the tray's
    // menus itself (on Wayland, as a DBusMenu): a right click there opens it
    // and not PopupMenu. Elsewhere it is kept but not used.
    void SetDesktopMenu(QMenu *menu);
    QMenu *DesktopMenu() const { return FDesktopMenu; }
    // Whether the desktop is given DesktopMenu.
    static bool DesktopDrawsMenus();
    void SetActive(bool active);
    bool Active() const { return FActive; }
    // While off, the icon stays but its mouse messages fire nothing.
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    bool Enabled() const { return FEnabled; }
    void SetImages(const QList<QIcon> &images);
    QList<QIcon> Images() const { return FImages; }
    void SetAnimateMode(TAnimateMode mode);
    TAnimateMode AnimateMode() const { return FAnimateMode; }
    void SetAnimated(bool animated);
    bool Animated() const { return FAnimated; }
    void SetInterval(quint16 interval);
    quint16 Interval() const { return FInterval; }
    void SetPopupMode(TPopupMode mode) { FPopupMode = mode; }
    TPopupMode PopupMode() const { return FPopupMode; }
    void SetPopupAlign(TPopupAlignment align) { FPopupAlign = align; }
    TPopupAlignment PopupAlign() const { return FPopupAlign; }
    void SetShowDesigning(bool show) { FShowDesigning = show; }
    bool ShowDesigning() const { return FShowDesigning; }

    // Whether the icon is in the tray now, and where.
    bool InTray() const { return FInTray; }
    QRect IconGeometry() const;
    int FrameIndex() const { return FFrameIndex; }
    // The picture shown: the animation's current one, or Icon.
    QIcon CurrentIcon() const;

    // One mouse message of the icon at a screen position.
    void Notify(TTrayMessage message, const QPoint &pos);

Q_SIGNALS:
    void iconClick(Qt::MouseButton button, Qt::KeyboardModifiers keys, const QPoint &pos);
    void iconDblClick();
    void iconMouseMove(Qt::KeyboardModifiers keys, const QPoint &pos);
    void iconMouseDown(Qt::MouseButton button, const TQuSysTray::TShiftState &shift, const QPoint &pos);
    void iconMouseUp(Qt::MouseButton button, const TQuSysTray::TShiftState &shift, const QPoint &pos);

private:
    void AddIcon();
    void DeleteIcon();
    void ModifyIcon();
    void UpdateIcon();
    void AnimateStep();
    void DoPopup(Qt::MouseButton button, const QPoint &pos);
    void BringOwnerForward(bool restore);

    std::unique_ptr<TTrayIcon> FIcon;
    QPointer<QWidget> FOwner;
    QIcon FIconPicture;
    QString FHint;
    QPointer<QMenu> FPopupMenu;
    QPointer<QMenu> FDesktopMenu;
    QList<QIcon> FImages;
    TAnimateMode FAnimateMode = amTimer;
    bool FAnimated = false;
    bool FActive = false;
    bool FEnabled = true;
    quint16 FInterval = 200;
    bool FShowDesigning = false;
    TPopupMode FPopupMode = pmRightClick;
    TPopupAlignment FPopupAlign = paRight;
    bool FInTray = false;
    int FFrameIndex = -1;
    bool FLeftPending = false;
    bool FRightPending = false;
    QTimer *FTimer = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TQuSysTray::TPopupMode)
