#pragma once

#include <QString>

#include <memory>

class TClipboard;
class TDesktopSelection;
class TDismissWatch;
class TSelectionPaste;
class TGlobalHotkeys;
class TScreenPicture;
class TTrayIcon;

// The desktop backends of the GUI that this build was made with (CMake
// chooses them); where there is none, the null backend, which fails cleanly.
std::unique_ptr<TClipboard> CreateClipboard();
std::unique_ptr<TGlobalHotkeys> CreateGlobalHotkeys();
std::unique_ptr<TTrayIcon> CreateTrayIcon();
// The screen's picture: from the X server, from the portal on Wayland (and
// for an X11 client in a Wayland session, whose X server sees only its own
// windows), else none.
std::unique_ptr<TScreenPicture> CreateScreenPicture();
// The selected text of other programs, and the paste into them.
std::unique_ptr<TDesktopSelection> CreateDesktopSelection();
std::unique_ptr<TSelectionPaste> CreateSelectionPaste();
std::unique_ptr<TDismissWatch> CreateDismissWatch();

// Puts text on the desktop's clipboard for every program to paste.
void CopyTextToClipboard(const QString &text);

// Whether the program is an X11 client inside a Wayland session (through
// XWayland): its key grabs then reach it only while an X11 window has the
// focus.
bool X11ClientInWaylandSession();

// Whether the program is a native Wayland client.
bool NativeWaylandClient();
