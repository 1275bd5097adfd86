#pragma once

#include "util/Version.h"

#include <QString>

// The product's name as the user sees it, and its version.
inline const QString ProductName = QStringLiteral("Quillory");
inline const QString ProductVersion = QStringLiteral(QUILLORY_VERSION);
