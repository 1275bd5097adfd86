/*
 * Reads RTF in one forward pass and collects its body text. Run() tells braces, control sequences
 * and plain characters apart; ControlSequence() passes a control word with its number to Word()
 * and a lone character to Symbol(). Text leaves through Char(), Text() or FlushBytes(), which drop
 * it while the current group is skipped. Bytes from \'hh wait in FBytes and have to be flushed
 * before other text is added and at each brace, or they would come out in the wrong place or under
 * another group's state.
 */
#include "text/RtfReader.h"

#include "text/CodePages.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace {

enum class TWordAction
{
    None,
    Unicode,
    UnicodeSkip,
    CodePage,
    Binary,
    Character,
    Skip, // a destination whose text is not part of the body
};

const QHash<QByteArray, TWordAction> &WordActions()
{
    static const QHash<QByteArray, TWordAction> actions = [] {
        QHash<QByteArray, TWordAction> table;
        table.insert("u", TWordAction::Unicode);
        table.insert("uc", TWordAction::UnicodeSkip);
        table.insert("ansicpg", TWordAction::CodePage);
        table.insert("bin", TWordAction::Binary);
        for (const char *word : {"par", "line", "row", "sect", "page", "tab", "cell", "lquote", "rquote",
                 "ldblquote", "rdblquote", "bullet", "endash", "emdash", "emspace", "enspace", "qmspace"})
            table.insert(word, TWordAction::Character);
        for (const char *word : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl",
                 "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "fldinst", "listtable",
                 "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl", "datastore", "themedata",
                 "colorschememapping", "latentstyles", "pgdsctbl", "footnote", "object", "objdata",
                 "nonshppict", "shppict", "bkmkstart", "bkmkend", "author", "operator", "title", "subject",
                 "keywords", "comment", "doccomm", "filetbl", "pnseclvl", "listtext", "shpinst", "atnid",
                 "atnauthor", "annotation", "xe", "tc", "mmathPr", "userprops", "ftnsep", "ftnsepc",
                 "aftnsep", "aftnsepc", "ftncn", "aftncn", "template"})
            table.insert(word, TWordAction::Skip);
        return table;
    }();
    return actions;
}

TWordAction WordAction(const QByteArray &word)
{
    // An unknown word gives None, so formatting such as \b adds no text.
    return WordActions().value(word, TWordAction::None);
}

// The character a control word stands for.
QChar WordCharacter(const QByteArray &word)
{
    // Keep this in step with the Character words of WordActions(): a word listed there but missing
    // here comes out as a space.
    static const QHash<QByteArray, char16_t> characters = {{"par", u'\n'}, {"line", u'\n'}, {"row", u'\n'},
        {"sect", u'\n'}, {"page", u'\n'}, {"tab", u'\t'}, {"cell", u'\t'}, {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022},
        {"endash", 0x2013}, {"emdash", 0x2014}, {"emspace", u' '}, {"enspace", u' '}, {"qmspace", u' '}};
    return QChar(characters.value(word, u' '));
}

class TRtfParser
{
public:
    explicit TRtfParser(QStringView rtf)
        : FIn(rtf)
    { }

    QString Run()
    {
        while (FPos < FIn.size()) {
            const char16_t c = FIn[FPos].unicode();
            if (c == u'{') {
                FlushBytes();
                ++FPos;
                FStack.append(FState);
            } else if (c == u'}') {
                FlushBytes();
                ++FPos;
                // A surplus closing brace in damaged input leaves the state as it is.
                if (!FStack.isEmpty())
                    FState = FStack.takeLast();
            } else if (c == u'\\') {
                ++FPos;
                ControlSequence();
            } else if (c == u'\r' || c == u'\n') {
                ++FPos; // line breaks of the file itself are no content
            } else {
                // The file was decoded already, so a character above ASCII
                // stands for itself.
                FlushBytes();
                ++FPos;
                Char(QChar(c));
            }
        }
        FlushBytes();
        return FOut;
    }

private:
    struct TState
    {
        bool Skip = false;
        int UnicodeSkip = 1; // characters after \uN that stand in for it
    };

    void Char(QChar c)
    {
        if (FPendingSkip > 0) {
            --FPendingSkip;
            return;
        }
        if (!FState.Skip)
            FOut += c;
    }

    void Text(const QString &text)
    {
        if (!FState.Skip)
            FOut += text;
    }

    // The bytes of consecutive \'hh are decoded together, so that a
    // double-byte code page gets its pairs.
    void FlushBytes()
    {
        if (FBytes.isEmpty())
            return;
        const QString text = FDecoder.Decode(FCodePage, FBytes);
        FBytes.clear();
        if (!FState.Skip)
            FOut += text;
    }

    void ControlSequence()
    {
        if (FPos >= FIn.size())
            return;
        const char16_t c = FIn[FPos].unicode();
        if (!IsLetter(c)) {
            ++FPos;
            Symbol(c);
            return;
        }
        const qsizetype start = FPos;
        // The limit of 32 letters bounds the length of a word in damaged input.
        while (FPos < FIn.size() && IsLetter(FIn[FPos].unicode()) && FPos - start < 32)
            ++FPos;
        const QByteArray word = FIn.mid(start, FPos - start).toLatin1();
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A minus belongs to the number only when a digit follows; otherwise it stays in the input
        // and is read as text.
        if (FPos + 1 < FIn.size() && FIn[FPos] == u'-' && IsDigit(FIn[FPos + 1].unicode())) {
            negative = true;
            ++FPos;
        }
        while (FPos < FIn.size() && IsDigit(FIn[FPos].unicode())) {
            hasParam = true;
            // Capping at each digit keeps the next multiplication by ten far from overflow,
            // however many digits follow.
            param = std::min<long long>(param * 10 + (FIn[FPos].unicode() - u'0'), 1LL << 40); // bounded
            ++FPos;
        }
        if (negative)
            param = -param;
        // One space after a control word is its delimiter and no text; a second one would be kept.
        if (FPos < FIn.size() && FIn[FPos] == u' ')
            ++FPos;
        Word(word, hasParam, param);
    }

    void Symbol(char16_t c)
    {
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            FlushBytes();
            Char(QChar(c));
            break;
        case u'\'': {
            // \'hh: a byte of the document's code page.
            if (FPos + 1 < FIn.size()) {
                bool ok = false;
                const uint value = FIn.mid(FPos, 2).toUInt(&ok, 16);
                // Both characters are used up even when they are not a hex number, so a damaged
                // escape leaves nothing behind in the text.
                FPos += 2;
                if (!ok)
                    break;
                if (FPendingSkip > 0) {
                    --FPendingSkip;
                    break;
                }
                if (!FState.Skip)
                    FBytes += char(value);
            } else {
                // Fewer than two characters are left, so the escape is incomplete and reading
                // ends.
                FPos = FIn.size();
            }
            break;
        }
        case u'~':
            FlushBytes();
            Char(QChar(0x00A0));
            break;
        case u'_':
            FlushBytes();
            Char(QChar(0x2011));
            break;
        case u'*':
            // An optional destination: nothing in it is body text.
            FState.Skip = true;
            break;
        case u'\r':
        case u'\n':
            FlushBytes();
            Text(QStringLiteral("\n")); // \ followed by a line break is \par
            break;
        default:
            break; // \- (optional hyphen), \| and the rest show nothing
        }
    }

    void Word(const QByteArray &word, bool hasParam, long long param)
    {
        // Waiting bytes are decoded before the word takes effect, because it may change the code
        // page or start a skipped destination.
        FlushBytes();
        const TWordAction action = WordAction(word);
        if (action == TWordAction::Unicode && hasParam) {
            long long code = param;
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF && FPendingSkip == 0)
                Text(QString(QChar(char16_t(code))));
            FPendingSkip = FState.UnicodeSkip;
            return;
        }
        // Another control word ends the wait for fallback characters, so the text after it is not
        // swallowed.
        FPendingSkip = 0;
        switch (action) {
        case TWordAction::UnicodeSkip:
            FState.UnicodeSkip = int(std::clamp<long long>(hasParam ? param : 1, 0, 16));
            break;
        case TWordAction::CodePage:
            // A missing number arrives as 0, which the decoder reads as Windows-1252.
            FCodePage = int(std::clamp<long long>(param, 0, 65535));
            break;
        case TWordAction::Binary:
            // Jumps over raw data, where braces and backslashes have no meaning. The clamps keep
            // FPos inside the input, so too large a count just ends the reading.
            FPos = std::min<qsizetype>(
                FIn.size(), FPos + qsizetype(std::clamp<long long>(param, 0, FIn.size())));
            break;
        case TWordAction::Character:
            Text(QString(WordCharacter(word)));
            break;
        case TWordAction::Skip:
            FState.Skip = true;
            break;
        default:
            break;
        }
    }

    static bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // A view, not a copy: the caller's text has to outlive the parser.
    QStringView FIn;
    qsizetype FPos = 0;
    TState FState;
    QList<TState> FStack;
    QString FOut;
    QByteArray FBytes;
    // Not part of TState, so a page set inside a group stays in force after the group closes.
    int FCodePage = 1252;
    TCodePageDecoder FDecoder;
    int FPendingSkip = 0;
};

} // namespace

QString RtfToText(QStringView rtf)
{
    return TRtfParser(rtf).Run();
}

bool IsRtf(QStringView text)
{
    return text.startsWith(u"{\\rtf", Qt::CaseInsensitive) || text.startsWith(u"{urtf", Qt::CaseInsensitive);
}
