#pragma once

#include <QString>
#include <QStringList>

// Where a loadable part of the programs (a plugin file name such as
// "quillory-docview.so") is looked for: beside the program's libraries,
// relative to the executable (../lib/quillory, also in the build folder, and
// ../lib/<multiarch triplet>/quillory), first match wins. Needs the
// application object for the executable's folder.
QStringList PluginFiles(const QString &fileName);
