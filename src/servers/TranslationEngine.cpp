#include "servers/TranslationEngine.h"

#include "util/TextLines.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace {

bool IsUnreserved(uchar b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
        || b == '_';
}

// Characters that survive trimming: everything above U+0020.
qsizetype ContentChars(QStringView text)
{
    qsizetype count = 0;
    for (QChar c : text)
        count += c.unicode() > 0x20;
    return count;
}

} // namespace

TTranslationEngine::TTranslationEngine()
{
    ApplySettings(TServiceSettings());
}

void TTranslationEngine::ApplySettings(const TServiceSettings &settings)
{
    FServiceAddress = settings.Address;
    FUrlBaseLen = BuildUrl(QString(), QString(), QString()).size();
}

QByteArray TTranslationEngine::UrlEncodeUtf8(QStringView text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto b = uchar(ch);
        if (IsUnreserved(b)) {
            out += char(b);
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 0xF];
        }
    }
    return out;
}

qsizetype TTranslationEngine::EncodedLength(QStringView text)
{
    qsizetype length = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            length += IsUnreserved(uchar(u)) ? 1 : 3;
        } else if (u < 0x800) {
            length += 6;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 12;
            ++i;
        } else if (QChar::isSurrogate(u)) {
            length += 3; // a lone surrogate becomes "?" on the way to UTF-8
        } else {
            length += 9;
        }
    }
    return length;
}

qsizetype TTranslationEngine::FirstSpacePos(QStringView text)
{
    return text.indexOf(u' ') + 1;
}

QString TTranslationEngine::BuildUrl(
    const QString &text, const QString &srcCode, const QString &dstCode) const
{
    return FServiceAddress + u"/translate_a/t?client=t&text="_s + QString::fromLatin1(UrlEncodeUtf8(text))
        + u"&sl="_s + srcCode + u"&tl="_s + dstCode;
}

bool TTranslationEngine::Fits(qsizetype encodedLength, qsizetype contentChars) const
{
    const qsizetype measured = contentChars == 0 ? 0 : FUrlBaseLen + encodedLength;
    return measured < FMaxUrlLen;
}

QString TTranslationEngine::TranslatePiece(
    const QString &text, const QString &srcCode, const QString &dstCode) const
{
    if (TrimsToNothing(text))
        return {};
    return BuildUrl(text, srcCode, dstCode);
}

void TTranslationEngine::AddPiece(TTranslationPlan &plan, QString piece) const
{
    // A piece with nothing to translate has an empty translation without asking.
    if (!TrimsToNothing(piece))
        plan.AddRequest(std::move(piece));
}

TTranslationPlan TTranslationEngine::PlanLongPiece(const QString &text) const
{
    TTranslationPlan plan;
    AddLongPiece(plan, text);
    return plan;
}

void TTranslationEngine::AddLongPiece(TTranslationPlan &plan, const QString &text) const
{
    // The text is only ever cut right after a space, so a piece measures as the
    // sum of its words. Adding up their encoded lengths gives the same pieces
    // as measuring every candidate in full, without the cost growing with the
    // square of the text's length.
    struct TWord
    {
        qsizetype Start;
        qsizetype Encoded;
        qsizetype Content;
    };
    QList<TWord> words; // each ends with its space, but the last: the tail after the last space
    qsizetype restEncoded = 0;
    qsizetype restContent = 0;
    for (qsizetype start = 0;;) {
        const qsizetype space = text.indexOf(u' ', start);
        const qsizetype end = space < 0 ? text.size() : space + 1;
        const QStringView word = QStringView(text).mid(start, end - start);
        words.append({start, EncodedLength(word), ContentChars(word)});
        restEncoded += words.last().Encoded;
        restContent += words.last().Content;
        if (space < 0)
            break;
        start = end;
    }
    const qsizetype tail = words.size() - 1;

    qsizetype k = 0; // the rest starts at word k
    while (!Fits(restEncoded, restContent)) {
        if (k == tail) {
            // No space left: a run that does not fit is never sent.
            plan.AddLiteral(text.mid(words[k].Start));
            return;
        }
        const qsizetype pieceStart = words[k].Start;
        qsizetype pieceEncoded = words[k].Encoded;
        qsizetype pieceContent = words[k].Content;
        restEncoded -= words[k].Encoded;
        restContent -= words[k].Content;
        ++k;
        if (!Fits(pieceEncoded, pieceContent)) {
            // A word too long for any request stays as it is, like a run
            // without spaces; no request over the limit is ever sent.
            plan.AddLiteral(text.mid(pieceStart, words[k].Start - pieceStart));
            continue;
        }
        // The last word of the text never joins a growing piece.
        while (k < tail && Fits(pieceEncoded + words[k].Encoded, pieceContent + words[k].Content)) {
            pieceEncoded += words[k].Encoded;
            pieceContent += words[k].Content;
            restEncoded -= words[k].Encoded;
            restContent -= words[k].Content;
            ++k;
        }
        AddPiece(plan, text.mid(pieceStart, words[k].Start - pieceStart));
    }
    AddPiece(plan, text.mid(words[k].Start));
}

TTranslationPlan TTranslationEngine::PlanText(const QString &text) const
{
    static constexpr qsizetype LineBreakEncoded = 6; // CR LF as %0D%0A
    const QList<QStringView> lines = SplitTextLines(text);
    TTranslationPlan plan;
    qsizetype next = 0;
    while (next < lines.size()) {
        qsizetype accEncoded = 0;
        qsizetype accContent = 0;
        bool first = true;
        qsizetype end = next;
        for (qsizetype i = next; i < lines.size(); ++i) {
            accEncoded += EncodedLength(lines[i]) + LineBreakEncoded;
            accContent += ContentChars(lines[i]);
            if (Fits(accEncoded, accContent)) {
                end = i + 1;
                first = false;
                continue;
            }
            if (first)
                end = i + 1;
            break;
        }
        QString group;
        for (qsizetype i = next; i < end; ++i)
            group.append(lines[i]).append(u"\r\n");
        next = end;
        if (first)
            AddLongPiece(plan, group);
        else
            AddPiece(plan, std::move(group));
    }
    return plan;
}
