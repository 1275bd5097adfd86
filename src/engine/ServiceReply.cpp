/*
 * Finds the translation in a service's reply by plain text scanning. ExtractTranslation runs the
 * other three steps in a fixed order: the literal has to be found while its escapes are still raw,
 * as an unescaped quote would end it early. From {"a":{"b":"hi\n"}} the cut leaves "hi\n"}}, the
 * literal is hi\n, and the last step turns \n into a line break.
 */
#include "engine/ServiceReply.h"

namespace ServiceReply {

// Fewer than two colons are no error: the text after the last one found comes back, or the whole
// text if there is none.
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

QString ExtractFirstLiteral(const QString &text)
{
    QString literal;
    bool inside = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // A backslash and the character after it are passed as a pair, so \" does not end the
        // literal. Inside it both are kept for DecodeEscapes. If no closing quote comes, what was
        // gathered up to the end is returned.
        if (c == u'\\') {
            if (inside) {
                literal += c;
                if (i + 1 < n)
                    literal += text.at(i + 1);
            }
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

QString DecodeEscapes(const QString &literal)
{
    QString out;
    out.reserve(literal.size());
    const qsizetype n = literal.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = literal.at(i);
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
            // Both digits must lie inside the literal; \x41 gives 4 * 16 + 1 = 65, the letter A.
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

} // namespace ServiceReply
