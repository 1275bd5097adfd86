#pragma once

#include <QStringList>

// What the command line of the desktop program asks for. Files (as the
// desktop entry and file managers pass them) open into the source pane and
// the window shows; any other argument, like the login entry's "Start",
// starts the program hidden with only its tray icon.
struct TStartArguments
{
    bool Hidden = false;
    QStringList Files;
};

// args without the program's own name (and without Qt's options).
TStartArguments ParseStartArguments(const QStringList &args);
