#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line of the desktop program asks for. Files (as the
// desktop entry and file managers pass them) open into the source pane and
// the window shows; any other argument, like the login entry's "Start",
// starts the program hidden with only its tray icon, but for --help and
// --version, which are answered before anything starts.
struct TStartArguments
{
    bool Hidden = false;
    QStringList Files;
};

// args without the program's own name (and without Qt's options).
TStartArguments ParseStartArguments(const QStringList &args);

// The text to print for --help or -h (the usage) or --version or -v (the
// name and version), as programs answer them, for the program to write and end; nothing
// when the arguments ask for neither and the program starts.
std::optional<QString> StartArgumentsText(const QStringList &args);
