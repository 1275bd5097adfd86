#pragma once

#include <QString>

// The folder of the user's configuration, as the desktop names it:
// $XDG_CONFIG_HOME, or ~/.config when that is unset or not an absolute path.
// The settings store and the autostart entries live below it.
QString ConfigFolder();
