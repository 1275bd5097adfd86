/*
 * Turns RTF markup into plain text in one forward pass. Run splits the input into braces, control
 * sequences and characters; ControlSequence hands symbols to Symbol and named words to Word, and
 * the text collects in FOut. Braces save and restore FState, so a hidden group hides what is
 * nested in it and ends at its own brace. Bytes from \'hh wait in FBytes and are flushed before a
 * later token writes text, which keeps the output in order.
 */
#include "RtfReader.h"

#include "SourceFile.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Destinations whose text is not part of the body.
bool IsSkippedDestination(const QByteArray &word)
{
    static const char *const skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
        "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "fldinst", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl", "datastore", "themedata",
        "colorschememapping", "latentstyles", "pgdsctbl", "footnote", "object", "objdata", "nonshppict",
        "shppict", "bkmkstart", "bkmkend", "author", "operator", "title", "subject", "keywords", "comment",
        "doccomm", "filetbl", "pnseclvl", "listtext", "shpinst", "atnid", "atnauthor", "annotation", "xe",
        "tc", "mmathPr", "userprops", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc", "ftncn", "aftncn",
        "template"};
    for (const char *name : skipped)
        if (word == name)
            return true;
    return false;
}

class TRtfParser
{
public:
    explicit TRtfParser(QStringView rtf)
        : FIn(rtf)
    { }

    // Meant for one call per parser, since position and output are not reset. Unbalanced braces
    // are tolerated: a stray } leaves the state alone, and a group still open at the end loses
    // nothing already read.
    QString Run()
    {
        while (FPos < FIn.size()) {
            const char16_t c = FIn[FPos].unicode();
            if (c == u'{') {
                FlushBytes();
                ++FPos;
                // Pushes a copy and leaves FState as it is, so the new group inherits Skip and
                // UnicodeSkip.
                FStack.append(FState);
            } else if (c == u'}') {
                FlushBytes();
                ++FPos;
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
        QString text;
        // Code page 0 is read as 1252, as is a page for which neither decoder name is known; 932
        // tries windows-932, then CP932. Under 932 the bytes 82 A0 make one character, which
        // decoding them singly would break.
        if (FCodePage == 1252 || FCodePage == 0) {
            text = DecodeWindows1252(FBytes);
        } else {
            QStringDecoder decoder(QByteArray("windows-" + QByteArray::number(FCodePage)).constData());
            if (!decoder.isValid())
                decoder = QStringDecoder(QByteArray("CP" + QByteArray::number(FCodePage)).constData());
            text = decoder.isValid() ? decoder.decode(FBytes) : DecodeWindows1252(FBytes);
        }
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
        while (FPos < FIn.size() && IsLetter(FIn[FPos].unicode()) && FPos - start < 32)
            ++FPos;
        const QByteArray word = FIn.mid(start, FPos - start).toLatin1();
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A minus sign belongs to the parameter only when a digit follows; otherwise it stays in
        // the input as text.
        if (FPos + 1 < FIn.size() && FIn[FPos] == u'-' && IsDigit(FIn[FPos + 1].unicode())) {
            negative = true;
            ++FPos;
        }
        while (FPos < FIn.size() && IsDigit(FIn[FPos].unicode())) {
            hasParam = true;
            param = std::min<long long>(param * 10 + (FIn[FPos].unicode() - u'0'), 1LL << 40); // bounded
            ++FPos;
        }
        if (negative)
            param = -param;
        // One space ends the control word and is swallowed; a second one is text.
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
                // Takes two characters at once. If they are not hex they are dropped, and an
                // escape cut off by the end of the input ends the parse.
                const uint value = FIn.mid(FPos, 2).toUInt(&ok, 16);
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
        FlushBytes();
        if (word == "u" && hasParam) {
            long long code = param;
            // N is a signed 16-bit number. -10179 becomes 55357 (D83D) and -8704 becomes 56832
            // (DE00), two surrogates that join into one character in FOut.
            if (code < 0)
                code += 65536;
            if (code >= 0 && code <= 0xFFFF && FPendingSkip == 0)
                Text(QString(QChar(char16_t(code))));
            FPendingSkip = FState.UnicodeSkip;
            return;
        }
        // Any other control word ends the wait for fallbacks, so a missing one does not swallow
        // later text.
        FPendingSkip = 0;
        if (word == "uc") {
            FState.UnicodeSkip = int(std::clamp<long long>(hasParam ? param : 1, 0, 16));
        } else if (word == "ansicpg") {
            FCodePage = int(std::clamp<long long>(param, 0, 65535));
        } else if (word == "bin") {
            // Jumps over raw data, whose braces and backslashes would otherwise be parsed.
            // Clamping the count to the input length keeps the sum from overflowing, and a
            // negative count moves nothing.
            FPos = std::min<qsizetype>(
                FIn.size(), FPos + qsizetype(std::clamp<long long>(param, 0, FIn.size())));
        } else if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            Text(QStringLiteral("\n"));
        } else if (word == "tab" || word == "cell") {
            // Cells end in tabs and rows in line feeds: a\cell b\cell\row gives a, tab, b, tab,
            // line feed.
            Text(QStringLiteral("\t"));
        } else if (word == "lquote") {
            Text(QString(QChar(0x2018)));
        } else if (word == "rquote") {
            Text(QString(QChar(0x2019)));
        } else if (word == "ldblquote") {
            Text(QString(QChar(0x201C)));
        } else if (word == "rdblquote") {
            Text(QString(QChar(0x201D)));
        } else if (word == "bullet") {
            Text(QString(QChar(0x2022)));
        } else if (word == "endash") {
            Text(QString(QChar(0x2013)));
        } else if (word == "emdash") {
            Text(QString(QChar(0x2014)));
        } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
            Text(QStringLiteral(" "));
        } else if (IsSkippedDestination(word)) {
            FState.Skip = true;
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
    int FCodePage = 1252;
    int FPendingSkip = 0;
};

} // namespace

QString RtfToText(QStringView rtf)
{
    return TRtfParser(rtf).Run();
}

bool IsRtf(QStringView text)
{
    // Only the very start is tested, so leading whitespace makes the answer false.
    return text.startsWith(u"{\\rtf", Qt::CaseInsensitive) || text.startsWith(u"{urtf", Qt::CaseInsensitive);
}
