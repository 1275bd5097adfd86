#pragma once

#include "history/HistoryDatabase.h"
#include "history/HistoryEntry.h"

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

// Translation memories in TMX 1.4b, the exchange format of translation
// tools, and the history as CSV.

// The bounds of what an import reads: the file, one segment, the units.
inline constexpr qint64 MaxTmxBytes = 256LL * 1024 * 1024;
inline constexpr qsizetype MaxTmxSegment = 1024 * 1024;
inline constexpr qsizetype MaxTmxUnits = 1000000;

// Writes the entries that hold texts as translation units, one language
// variant each for the source and the translation, the engine and kind as
// properties. Entries without texts (documents, worksheet runs) and those
// whose source language was to be detected are left out; their number is
// given in skipped.
bool WriteTmx(QIODevice *device, const QList<THistoryEntry> &entries, QString *error, int *skipped = nullptr);

// Maps a language code of a TMX file to the program's code for it; empty
// when the program has no such language.
using TTmxLanguages = std::function<QString(const QString &code)>;

// Reads a TMX file's units as memory pairs: its source variant with each
// other variant. Fails, with nothing given, on anything but well-formed TMX
// within the bounds: a document type declaration (and with it any entity of
// the file's own), a file or segment too large, a language code the program
// does not know.
bool ReadTmx(QIODevice *device, const TTmxLanguages &languages, QList<THistoryDatabase::TMemoryRow> *rows,
    QString *error);

// The entries as CSV (RFC 4180), the columns named in the first row.
bool WriteCsv(QIODevice *device, const QList<THistoryEntry> &entries, QString *error);
