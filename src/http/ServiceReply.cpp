/*
 * Turns the body of a service reply into the translated text, or into the reason why there is
 * none. ReadReply goes from checks on the raw bytes to StructureCloses and ListKeys on the decoded
 * text, and only then takes literals out with CutHead, ExtractFirstLiteral and DecodeEscapes. The
 * positions ListKeys reports are indexes into the text it was given, so they must be used on that
 * same text. No function keeps state between calls.
 */
#include "http/ServiceReply.h"

#include "http/FailureReasons.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace ServiceReply {

// Each turn drops one colon and all before it: {"trans":{"a":"Hallo"}} becomes "Hallo"}} with its
// quotes. With fewer than two colons the text after the last one found is returned, or the whole
// text when there is none.
QString CutHead(const QString &text)
{
    QString rest = text;
    for (int cut = 0; cut < 2; ++cut) {
        const qsizetype colon = rest.indexOf(u':');
        if (colon < 0)
            break;
        rest.remove(0, colon + 1);
    }
    return rest;
}

// Escapes are copied undecoded, backslash and next character together, so that \" does not end the
// literal; DecodeEscapes resolves them afterwards. A literal that never ends gives all that was
// read, and a text without a quote gives an empty string.
QString ExtractFirstLiteral(const QString &text)
{
    QString literal;
    bool inside = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            if (inside) {
                literal += c;
                if (i + 1 < n)
                    literal += text.at(i + 1);
            }
            // The pair is skipped outside a literal too, so an escaped quote there opens nothing.
            // A backslash at the very end moves i to n + 1, which still ends the loop.
            i += 2;
            continue;
        }
        if (c == u'"') {
            if (inside)
                break;
            inside = true;
        } else if (inside) {
            literal += c;
        }
        ++i;
    }
    return literal;
}

static int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Goes through once from left to right and never reads its own output again, so a doubled
// backslash followed by n becomes one backslash and the letter n, not a line feed.
QString DecodeEscapes(const QString &literal)
{
    QString out;
    out.reserve(literal.size());
    const qsizetype n = literal.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = literal.at(i);
        // A backslash in last place has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const QChar e = literal.at(i + 1);
        switch (e.unicode()) {
        case u't':
            out += u'\t';
            i += 2;
            break;
        case u'r':
            out += u'\r';
            i += 2;
            break;
        case u'n':
            out += u'\n';
            i += 2;
            break;
        case u'\\':
            out += u'\\';
            i += 2;
            break;
        case u'"':
            out += u'"';
            i += 2;
            break;
        case u'x':
            // Both digits must exist, so \x3c at position 0 needs a length of at least 4. Its
            // digits 3 and 12 give 3 * 16 + 12 = 60, the character "<".
            if (i + 3 < n) {
                const int h1 = HexValue(literal.at(i + 2));
                const int h2 = HexValue(literal.at(i + 3));
                if (h1 >= 0 && h2 >= 0) {
                    out += QChar(char16_t(h1 * 16 + h2));
                    i += 4;
                } else {
                    // Not an escape after all: drop the backslash, keep "x..." as text.
                    ++i;
                }
            } else {
                out += u'\\';
                ++i;
            }
            break;
        default:
            // \u, \/ and the rest stay as they are.
            out += u'\\';
            // Steps over the backslash alone; the next turn copies the character after it, which
            // is not a backslash, as plain text.
            ++i;
            break;
        }
    }
    return out;
}

QString ExtractTranslation(const QByteArray &body)
{
    if (body.isEmpty())
        return {};
    return DecodeEscapes(ExtractFirstLiteral(CutHead(QString::fromUtf8(body))));
}

namespace {

// A key of the reply's object structure: its name and where its value starts.
struct TKey
{
    QString Name;
    int Depth = 0; // 1 for a member of the outermost object
    // Index just past the colon; white space before the value is still ahead of it.
    qsizetype ValueStart = 0;
};

// Walks the reply as nested objects and arrays and lists the keys it meets,
// with string literals skipped as a whole so that nothing inside a
// translation is taken for structure.
QList<TKey> ListKeys(const QString &text)
{
    QList<TKey> keys;
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'{' || c == u'[') {
            // In {"sentences":[{"trans":"a"}]} the key "sentences" is met at depth 1 and "trans"
            // at depth 3, because arrays count as well as objects.
            ++depth;
        } else if (c == u'}' || c == u']') {
            --depth;
        } else if (c == u'"') {
            const qsizetype start = i + 1;
            ++i;
            while (i < n && text.at(i) != u'"')
                i += text.at(i) == u'\\' ? 2 : 1;
            // An escape at the very end can carry i to n + 1, so the end is held to the text's
            // length.
            const qsizetype end = qMin(i, n);
            qsizetype after = end + 1;
            while (after < n && text.at(after).isSpace())
                ++after;
            // Only a literal followed by a colon is a key; string values are passed over. The
            // loop's own step then leaves the closing quote behind.
            if (after < n && text.at(after) == u':')
                keys.append({text.mid(start, end - start), depth, after + 1});
        }
    }
    return keys;
}

} // namespace

bool StructureCloses(const QString &text)
{
    QString open; // the brackets not yet closed, innermost last
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'{' || c == u'[') {
            open += c;
        } else if (c == u'}' || c == u']') {
            // The string serves as a stack: "{[}" fails here because the innermost open bracket is
            // "[". The test for an empty stack must come first, as back() needs at least one
            // character.
            if (open.isEmpty() || open.back() != (c == u'}' ? u'{' : u'['))
                return false;
            open.chop(1);
        } else if (c == u'"') {
            ++i;
            while (i < n && text.at(i) != u'"')
                i += text.at(i) == u'\\' ? 2 : 1;
            if (i >= n)
                return false;
        }
    }
    return open.isEmpty();
}

TReading ReadReply(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return {{}, ReasonText(TReason::EmptyReply)};
    const QByteArray type = contentType.trimmed().toLower();
    const QByteArray start = body.trimmed();
    // The body's first character is tested as well as the declared type, so a page sent under
    // another type is still recognised. The prefix test lets "Text/HTML; charset=utf-8" match.
    if (type.startsWith("text/html") || start.startsWith('<'))
        return {{}, ReasonText(TReason::WebPage)};
    if (!body.contains('"'))
        return {{}, ReasonText(TReason::NoTranslation)};

    const QString text = QString::fromUtf8(body);
    // A reply cut short, or broken on its way, holds no translation to trust:
    // the first literal of "{\"sen" is "sen".
    if (!StructureCloses(text))
        return {{}, ReasonText(TReason::DamagedReply)};
    const QList<TKey> keys = ListKeys(text);
    // Only a member of the outermost object counts; a deeper "error" key does not reject the
    // reply.
    for (const TKey &key : keys)
        if (key.Depth == 1 && key.Name == u"error"_s)
            return {{}, ReasonText(TReason::ErrorObject)};

    // Several sentence entries: every "trans" of the "sentences" array.
    QString joined;
    int sentences = 0;
    bool inSentences = false;
    for (const TKey &key : keys) {
        // Each outermost key switches the collecting on or off, so a "trans" under another member
        // is not joined in.
        if (key.Depth == 1)
            inSentences = key.Name == u"sentences"_s;
        else if (inSentences && key.Depth == 3 && key.Name == u"trans"_s) {
            joined += DecodeEscapes(ExtractFirstLiteral(QStringView(text).mid(key.ValueStart).toString()));
            ++sentences;
        }
    }
    TReading reading;
    // The joined text is used only from two entries on. With one or none, the literal after the
    // second colon is taken, which also serves replies without a "sentences" array.
    reading.Translation = sentences > 1 ? joined : DecodeEscapes(ExtractFirstLiteral(CutHead(text)));
    if (reading.Translation.isEmpty())
        reading.Failure = ReasonText(TReason::NoTranslation);
    return reading;
}

} // namespace ServiceReply
