#include "platform/gui/X11GlobalHotkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/keysym.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr uint16_t GrabbedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// The key symbol of a key the hotkeys may use; 0 for none.
xcb_keysym_t KeySymbol(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_CapsLock:
        return XK_Caps_Lock;
    case Qt::Key_PageUp:
        return XK_Prior;
    case Qt::Key_PageDown:
        return XK_Next;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Insert:
        return XK_Insert;
    case Qt::Key_NumLock:
        return XK_Num_Lock;
    case Qt::Key_ScrollLock:
        return XK_Scroll_Lock;
    default:
        return 0;
    }
}

uint16_t XModifiers(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    return mask;
}

} // namespace

bool TX11GlobalHotkeys::Usable()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && QGuiApplication::platformName() == QLatin1String("xcb");
}

TX11GlobalHotkeys::TX11GlobalHotkeys(QObject *parent)
    : TGlobalHotkeys(parent)
{
    if (!Usable())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    FConnection = x11->connection();
    FSymbols = xcb_key_symbols_alloc(FConnection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FRoot = screen ? screen->root : 0;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// Asked of the server with the first grab, not when the program starts: it
// waits for the whole key map.
void TX11GlobalHotkeys::FindNumLock()
{
    if (FNumLockMask != 0)
        return;
    // Num Lock sits on one of the modifiers, on most maps Mod2.
    FNumLockMask = XCB_MOD_MASK_2;
    if (xcb_keycode_t *numLock = xcb_key_symbols_get_keycode(FSymbols, XK_Num_Lock)) {
        auto cookie = xcb_get_modifier_mapping(FConnection);
        if (auto *reply = xcb_get_modifier_mapping_reply(FConnection, cookie, nullptr)) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
            const int perModifier = reply->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8; ++modifier)
                for (int i = 0; i < perModifier; ++i)
                    if (codes[modifier * perModifier + i] == numLock[0] && numLock[0] != 0)
                        FNumLockMask = uint16_t(1u << modifier);
            std::free(reply);
        }
        std::free(numLock);
    }
}

TX11GlobalHotkeys::~TX11GlobalHotkeys()
{
    if (!FConnection)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    for (const TGrab &grab : std::as_const(FGrabs))
        Ungrab(grab);
    xcb_flush(FConnection);
    xcb_key_symbols_free(FSymbols);
}

bool TX11GlobalHotkeys::IsAvailable() const
{
    return FConnection && FRoot != 0;
}

QList<uint16_t> TX11GlobalHotkeys::LockVariants()
{
    FindNumLock();
    return {0, XCB_MOD_MASK_LOCK, FNumLockMask, uint16_t(XCB_MOD_MASK_LOCK | FNumLockMask)};
}

TGlobalHotkeys::TResult TX11GlobalHotkeys::DoRegister(int id, QKeyCombination combination)
{
    const xcb_keysym_t symbol = KeySymbol(combination.key());
    if (symbol == 0)
        return TResult::NotSupported;
    // A key the keyboard map does not have (F13 and up on most maps) can
    // never be pressed.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(FSymbols, symbol);
    if (!codes)
        return TResult::NotSupported;
    const uint16_t modifiers = XModifiers(combination.keyboardModifiers());
    QList<TGrab> made;
    bool taken = false;
    for (const xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL && !taken; ++code) {
        for (const uint16_t lock : LockVariants()) {
            const TGrab grab {id, *code, uint16_t(modifiers | lock)};
            const auto cookie = xcb_grab_key_checked(FConnection, 1, FRoot, grab.Modifiers, grab.KeyCode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(FConnection, cookie)) {
                std::free(error);
                taken = true;
                break;
            }
            made.append(grab);
        }
    }
    std::free(codes);
    if (taken || made.isEmpty()) {
        for (const TGrab &grab : std::as_const(made))
            Ungrab(grab);
        xcb_flush(FConnection);
        return made.isEmpty() && !taken ? TResult::NotSupported : TResult::Taken;
    }
    FGrabs.append(made);
    return TResult::Registered;
}

void TX11GlobalHotkeys::DoUnregister(int id)
{
    for (qsizetype i = FGrabs.size() - 1; i >= 0; --i) {
        if (FGrabs[i].Id == id) {
            Ungrab(FGrabs[i]);
            FGrabs.removeAt(i);
        }
    }
    xcb_flush(FConnection);
}

void TX11GlobalHotkeys::Ungrab(const TGrab &grab)
{
    xcb_ungrab_key(FConnection, grab.KeyCode, FRoot, grab.Modifiers);
}

bool TX11GlobalHotkeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || FGrabs.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    const uint16_t modifiers = press->state & GrabbedModifiers;
    for (const TGrab &grab : std::as_const(FGrabs)) {
        if (grab.KeyCode == press->detail && (grab.Modifiers & GrabbedModifiers) == modifiers) {
            Q_EMIT activated(grab.Id);
            return true;
        }
    }
    return false;
}
