/*
 * Tells when the user presses Escape or clicks outside an area, wherever the focus is, by grabbing
 * both on the X root window. The constructor finds the connection, the root and Escape's key codes
 * and installs the event filter; Start() and Stop() set and release the grabs. FWatching keeps the
 * two paired and makes the filter ignore events while no watch runs.
 */
#include "platform/gui/X11DismissWatch.h"

#include "platform/gui/X11GlobalHotkeys.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/keysym.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// A key grab matches the modifiers exactly, so Escape is grabbed once for each state of Caps Lock
// and of Mod2, usually Num Lock; otherwise it would go unnoticed while one is on.
constexpr uint16_t LockVariants[] = {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

TX11DismissWatch::TX11DismissWatch(QObject *parent)
    : TDismissWatch(parent)
{
    if (!TX11GlobalHotkeys::Usable())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    FConnection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
    FRoot = screen ? screen->root : 0;
    if (xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(FConnection)) {
        if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_Escape)) {
            // Escape may sit on several keys; XCB_NO_SYMBOL ends the list, which the caller has to
            // free.
            for (const xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code)
                FEscapeCodes.append(*code);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11DismissWatch::~TX11DismissWatch()
{
    Stop();
    if (FConnection)
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
}

void TX11DismissWatch::Start(const QRect &area)
{
    // Set before the check for a running watch, so a second Start() moves the area without
    // grabbing again.
    FArea = area;
    if (const QScreen *screen = QGuiApplication::screenAt(area.center()))
        FScale = screen->devicePixelRatio();
    if (!FConnection || FRoot == 0 || FWatching)
        return;
    FWatching = true;
    for (const uint8_t code : std::as_const(FEscapeCodes))
        for (const uint16_t lock : LockVariants)
            xcb_grab_key(FConnection, 1, FRoot, lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Held at the press until replayed; a button another client grabbed on
    // the root stays its own (the grab fails, quietly).
    xcb_grab_button(FConnection, 0, FRoot, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
        XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_ANY, XCB_MOD_MASK_ANY);
    xcb_flush(FConnection);
}

void TX11DismissWatch::Stop()
{
    if (!FWatching)
        return;
    FWatching = false;
    for (const uint8_t code : std::as_const(FEscapeCodes))
        for (const uint16_t lock : LockVariants)
            xcb_ungrab_key(FConnection, code, FRoot, lock);
    xcb_ungrab_button(FConnection, XCB_BUTTON_INDEX_ANY, FRoot, XCB_MOD_MASK_ANY);
    xcb_flush(FConnection);
}

bool TX11DismissWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!FWatching || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off to get the type.
    switch (event->response_type & ~0x80) {
    case XCB_BUTTON_PRESS: {
        const auto *press = static_cast<const xcb_button_press_event_t *>(message);
        // Only presses reported through the root grab are handled; those on the program's own
        // windows go on to Qt.
        if (press->event != FRoot)
            return false;
        // The press goes on to where it was meant for, the popup included.
        xcb_allow_events(FConnection, XCB_ALLOW_REPLAY_POINTER, press->time);
        // The synchronous grab keeps the pointer frozen until the server gets the replay, so it is
        // sent at once.
        xcb_flush(FConnection);
        // X reports device pixels while the area is in logical ones: at scale 2 a press at 300,200
        // is tested as 150,100.
        const QPoint at = QPoint(press->root_x, press->root_y) / FScale;
        if (!FArea.contains(at))
            Q_EMIT dismissed();
        return true;
    }
    case XCB_KEY_PRESS: {
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        if (press->event != FRoot || !FEscapeCodes.contains(press->detail))
            return false;
        Q_EMIT dismissed();
        return true;
    }
    default:
        return false;
    }
}
