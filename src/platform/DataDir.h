#pragma once

#include <QString>

// The folder of what the program reads at run time besides its own file
// (the browser extension, for one). An installed program finds it as
// ../share/quillory beside the folder of its executable; a program run from
// its build folder finds the build's share/quillory instead. Empty when
// neither exists. Needs the application object for the executable's folder.
QString DataDir();

// The same folder searched from the given folder of an executable, for
// callers that know it (and for tests).
QString DataDirFrom(const QString &executableFolder);
