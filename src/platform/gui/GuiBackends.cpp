/*
 * Chooses the class behind each desktop interface in two stages: the QUILLORY_ macros decide what
 * is compiled in, then run-time tests pick what fits the session. The last return of each factory
 * is unconditional, so callers get an object, at worst a null backend. The kind of session is
 * mostly read from Qt's platform name, which is known only once the QGuiApplication exists, so the
 * factories are to be called after that.
 */
#include "platform/gui/GuiBackends.h"

#include "platform/gui/DesktopSelection.h"
#include "platform/gui/DismissWatch.h"
#include "platform/gui/NullGlobalHotkeys.h"
#include "platform/gui/NullScreenPicture.h"
#include "platform/gui/SelectionPaste.h"

#if defined(QUILLORY_HOTKEYS_X11)
#include "platform/gui/X11GlobalHotkeys.h"
#endif
#if defined(QUILLORY_HOTKEYS_PORTAL)
#include "platform/gui/PortalGlobalHotkeys.h"
#endif
#if defined(QUILLORY_SELECTION_X11)
#include "platform/gui/X11DismissWatch.h"
#include "platform/gui/X11Selection.h"
#include "platform/gui/X11SelectionPaste.h"
#endif

#if defined(QUILLORY_SCREEN_X11)
#include "platform/gui/X11ScreenPicture.h"
#endif
#if defined(QUILLORY_SCREEN_PORTAL)
#include "platform/gui/PortalScreenPicture.h"
#endif

#include <QGuiApplication>

#if defined(QUILLORY_CLIPBOARD_QT)
#include "platform/gui/QtClipboard.h"
#include "platform/gui/WlPasteClipboard.h"
using TClipboardImpl = TQtClipboard;
#else
#include "platform/gui/NullClipboard.h"
using TClipboardImpl = TNullClipboard;
#endif

#if defined(QUILLORY_TRAY_QT)
#include "platform/gui/QtTrayIcon.h"
using TTrayIconImpl = TQtTrayIcon;
#else
#include "platform/gui/NullTrayIcon.h"
using TTrayIconImpl = TNullTrayIcon;
#endif

std::unique_ptr<TClipboard> CreateClipboard()
{
#if defined(QUILLORY_CLIPBOARD_QT)
    // Wayland tells the clipboard only to the focused program; wl-paste
    // watches it without the focus where the compositor allows it.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && TWlPasteClipboard::Usable())
        return std::make_unique<TWlPasteClipboard>();
#endif
    // Other platforms, and Wayland without a usable wl-paste, get the build's own choice: Qt's
    // clipboard or the null one.
    return std::make_unique<TClipboardImpl>();
}

// X11 grabs are preferred where they are usable. The portal backend is made before it is known
// whether the portal is there; it finds out by itself and tells an absence through
// triggersChanged.
std::unique_ptr<TGlobalHotkeys> CreateGlobalHotkeys()
{
#if defined(QUILLORY_HOTKEYS_X11)
    if (TX11GlobalHotkeys::Usable())
        return std::make_unique<TX11GlobalHotkeys>();
#endif
#if defined(QUILLORY_HOTKEYS_PORTAL)
    // Wayland gives no grabs; its desktop may bind shortcuts for us, if the
    // session bus has the portal for them (the backend asks it).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::make_unique<TPortalGlobalHotkeys>();
#endif
    return std::make_unique<TNullGlobalHotkeys>();
}

std::unique_ptr<TDesktopSelection> CreateDesktopSelection()
{
#if defined(QUILLORY_SELECTION_X11)
    // The selection, the paste and the dismiss watch use the same test as the hotkeys, so their
    // X11 backends are chosen under the same run-time condition.
    if (TX11GlobalHotkeys::Usable())
        return std::make_unique<TX11Selection>();
#endif
    return std::make_unique<TNullDesktopSelection>();
}

std::unique_ptr<TSelectionPaste> CreateSelectionPaste()
{
#if defined(QUILLORY_SELECTION_X11)
    if (TX11GlobalHotkeys::Usable())
        return std::make_unique<TX11SelectionPaste>();
#endif
    return std::make_unique<TNullSelectionPaste>();
}

std::unique_ptr<TDismissWatch> CreateDismissWatch()
{
#if defined(QUILLORY_SELECTION_X11)
    if (TX11GlobalHotkeys::Usable())
        return std::make_unique<TX11DismissWatch>();
#endif
    return std::make_unique<TNullDismissWatch>();
}

bool X11ClientInWaylandSession()
{
    // The variable points to a Wayland compositor, while xcb means that Qt itself talks to an X
    // server. In a plain X11 session the platform is xcb too, but the variable is unset.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && QGuiApplication::platformName() == QLatin1String("xcb");
}

bool NativeWaylandClient()
{
    // A prefix test, because Qt also has platform names such as wayland-egl.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::unique_ptr<TTrayIcon> CreateTrayIcon()
{
    return std::make_unique<TTrayIconImpl>();
}

void CopyTextToClipboard(const QString &text)
{
    // Uses the build's basic backend even where CreateClipboard would choose wl-paste. The result
    // is dropped, so with the null backend nothing is copied and the caller is not told.
    TClipboardImpl().SetText(text);
}

std::unique_ptr<TScreenPicture> CreateScreenPicture()
{
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
#if defined(QUILLORY_SCREEN_PORTAL)
    // Tried before the X server, because an X11 client in a Wayland session would pass the xcb
    // test below as well.
    if (wayland || X11ClientInWaylandSession())
        return std::make_unique<TPortalScreenPicture>();
#endif
#if defined(QUILLORY_SCREEN_X11)
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<TX11ScreenPicture>();
#endif
    // A Wayland client gets here only in a build without the portal backend, hence NoPortal. The
    // reason is handed out by each Take().
    return std::make_unique<TNullScreenPicture>(
        wayland ? TScreenPicture::TFailure::NoPortal : TScreenPicture::TFailure::Failed,
        wayland
            ? QStringLiteral("This desktop offers no screenshot portal (org.freedesktop.portal.Screenshot).")
            : QStringLiteral("A picture of the screen cannot be taken on this desktop."));
}
