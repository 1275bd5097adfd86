#pragma once

#include "history/HistoryEntry.h"

#include <QList>
#include <QString>

// What a translated piece gives the memory: the whole piece, trimmed, and,
// when the translation has as many lines as the source, each line with its
// translation, trimmed. Blank lines and empty translations give nothing.
QList<TMemoryPair> MemoryPairs(const QString &source, const QString &translation);

// What is looked up for a piece before it is sent: the whole piece and its
// lines that are not blank, trimmed.
TMemoryQuery MemoryQuery(const QString &source);
