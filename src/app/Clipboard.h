#pragma once

#include <QString>

// Puts a text on the system clipboard, for every program to paste.
void CopyTextToClipboard(const QString &text);
