/*
 * Cuts texts into the units the translation memory stores and looks up, trimming in both functions
 * the same way so that a source MemoryPairs yields has the form MemoryQuery asks for.
 */
#include "history/Memory.h"

using namespace Qt::StringLiterals;

QList<TMemoryPair> MemoryPairs(const QString &source, const QString &translation)
{
    QList<TMemoryPair> pairs;
    const QString whole = source.trimmed();
    const QString translated = translation.trimmed();
    if (whole.isEmpty() || translated.isEmpty())
        return pairs;
    pairs.append({whole, translated});
    const QStringList lines = whole.split(u'\n');
    const QStringList translatedLines = translated.split(u'\n');
    // Lines pair by position, so differing counts leave just the whole: "A\n\nB" with "X\n\nY"
    // gives three pairs, with "X\nY" one.
    if (lines.size() < 2 || lines.size() != translatedLines.size())
        return pairs;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const QString lineTranslation = translatedLines[i].trimmed();
        if (!line.isEmpty() && !lineTranslation.isEmpty())
            pairs.append({line, lineTranslation});
    }
    return pairs;
}

TMemoryQuery MemoryQuery(const QString &source)
{
    TMemoryQuery query;
    query.Whole = source.trimmed();
    const QStringList lines = query.Whole.split(u'\n');
    // A single line would only repeat Whole.
    if (lines.size() < 2)
        return query;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            query.Lines.append(trimmed);
    }
    return query;
}
