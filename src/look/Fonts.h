#pragma once

#include <QString>

// The program's face is Tahoma. The Tahoma-compatible font of Wine
// (Debian's fonts-wine) is loaded into the application's font database where
// it is installed; otherwise DejaVu Sans stands in. Returns the family to use.
QString LoadProgramFont();
