#pragma once

#include <QList>
#include <QStringView>

// Splits a text into lines the way the whole program does: a line ends at CR,
// LF or U+2028, or at the end of the text; after a line, one CR, then one LF,
// then one U+2028 are skipped if present, so CR LF is a single break. A NUL
// ends the text, and a text that ends with a break has no empty last line.
QList<QStringView> SplitTextLines(QStringView text);

// Whether a text holds nothing above U+0020: what trims to nothing at both ends.
bool TrimsToNothing(QStringView text);
