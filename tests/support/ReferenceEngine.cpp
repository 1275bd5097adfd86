/*
 * Cuts a text into requests by measuring each candidate, keeps the list of what was sent and joins
 * the answers. Text groups whole lines into the largest request that fits; a single line that is
 * too long goes to LongPiece, which cuts it at the positions FirstSpacePos gives. Both hand their
 * pieces to Piece, the one place that records a request and calls the translate function.
 */
#include "support/ReferenceEngine.h"

#include "servers/TranslationEngine.h"

using namespace Qt::StringLiterals;

namespace {

struct TReference
{
    const TTranslationEngine &Engine;
    QString (*Translate)(const QString &);
    TReferenceRun Run;

    QString Measure(const QString &text) { return Engine.TranslatePiece(text, QString(), QString()); }
    // The limit is exclusive: a measured size equal to MaxUrlLen() does not fit.
    bool Fits(const QString &text) { return Measure(text).size() < Engine.MaxUrlLen(); }

    QString Piece(const QString &text)
    {
        // A text of nothing but characters up to U+0020 is neither recorded nor translated and
        // adds nothing to the result, so a group of blank lines vanishes.
        bool empty = true;
        for (QChar c : text)
            empty = empty && c.unicode() <= 0x20;
        if (empty)
            return {};
        Run.Requests.append(text);
        return Translate(text);
    }

    QString LongPiece(const QString &text)
    {
        QString result;
        QString rest = text;
        while (!Fits(rest)) {
            const qsizetype p = TTranslationEngine::FirstSpacePos(rest);
            // With no place left to cut, the rest is returned untranslated and unrecorded; going
            // on would never make it shorter.
            if (p == 0)
                return result + rest;
            QString piece = rest.left(p);
            rest = rest.mid(p);
            bool lastFits = Fits(piece);
            if (!lastFits) {
                // A word too long for any request is never sent.
                result += piece;
                continue;
            }
            // Takes one more cut at a time while the sum still fits. The part that no longer fits
            // stays in rest and starts the next piece.
            while (lastFits) {
                const qsizetype q = TTranslationEngine::FirstSpacePos(rest);
                if (q == 0)
                    break;
                lastFits = Fits(piece + rest.left(q));
                if (!lastFits)
                    break;
                piece += rest.left(q);
                rest = rest.mid(q);
            }
            result += Piece(piece);
        }
        return result + Piece(rest);
    }

    QString Text(const QString &all)
    {
        QString text = all;
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0)
            text.truncate(nul);
        QStringList lines;
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype start = i;
            while (i < text.size() && text[i] != u'\r' && text[i] != u'\n' && text[i] != QChar(0x2028))
                ++i;
            lines.append(text.mid(start, i - start));
            // Skips at most one of each, in this order: "a\r\nb" gives "a" and "b", but "a\n\rb"
            // gives "a", an empty line and "b".
            for (const char16_t skip : {u'\r', u'\n', char16_t(0x2028)})
                if (i < text.size() && text[i] == skip)
                    ++i;
        }
        QString result;
        qsizetype next = 0;
        for (;;) {
            QString acc, group;
            bool first = true;
            for (qsizetype k = next; k < lines.size(); ++k) {
                // The last line gets a line end too, even if the text had none, and this counts
                // towards the size.
                acc += lines[k] + u"\r\n"_s;
                if (Fits(acc)) {
                    group = acc;
                    next = k + 1;
                    first = false;
                    continue;
                }
                // Still true only when the very first line of the group is too long; it is then
                // taken alone, and first sends it to LongPiece below.
                if (first) {
                    group = acc;
                    next = k + 1;
                }
                break;
            }
            if (group.isEmpty())
                break;
            result += first ? LongPiece(group) : Piece(group);
        }
        return result;
    }
};

} // namespace

TReferenceRun ReferenceTranslateText(
    const TTranslationEngine &engine, const QString &text, QString (*translate)(const QString &))
{
    TReference ref {engine, translate, {}};
    ref.Run.Result = ref.Text(text);
    return ref.Run;
}

TReferenceRun ReferenceTranslateLongPiece(
    const TTranslationEngine &engine, const QString &text, QString (*translate)(const QString &))
{
    TReference ref {engine, translate, {}};
    ref.Run.Result = ref.LongPiece(text);
    return ref.Run;
}
