/*
 * Cuts text into lines and tests for blank text, without copying characters. The returned views
 * point into the caller's text, which must outlive them.
 */
#include "util/TextLines.h"

QList<QStringView> SplitTextLines(QStringView text)
{
    constexpr char16_t LineSeparator = 0x2028;
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.left(nul);
    QList<QStringView> lines;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text[i] != u'\r' && text[i] != u'\n' && text[i] != LineSeparator)
            ++i;
        lines.append(text.mid(start, i - start));
        // The order matters: CR LF is skipped as one break, but LF CR leaves the CR to end an
        // empty line.
        if (i < n && text[i] == u'\r')
            ++i;
        if (i < n && text[i] == u'\n')
            ++i;
        if (i < n && text[i] == LineSeparator)
            ++i;
    }
    return lines;
}

bool TrimsToNothing(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}
