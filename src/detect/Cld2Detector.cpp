#include "detect/Cld2Detector.h"

// CLD2's header needs FILE from before.
#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The top guess holds at least this share of the text for the guess to be
// sure; below it the text is a mixture.
constexpr int SurePercent = 80;
// A text of fewer words is too short to be sure of, whatever CLD2 says: it
// calls a single word reliable.
constexpr int SureWords = 8;

bool WrittenWithoutSpaces(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// The words of a text: runs of letters, and each character of the scripts
// that are written without spaces between words.
int WordCount(const QString &text)
{
    int words = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!QChar::isLetter(c) && !QChar::isMark(c)) {
            inWord = false;
        } else if (WrittenWithoutSpaces(QChar::script(c))) {
            ++words;
            inWord = false;
        } else if (!inWord) {
            ++words;
            inWord = true;
        }
    }
    return words;
}

// The share of the text in a language, less for a text too short to tell
// by and less again when CLD2 itself calls its guess unreliable.
int Confidence(int percent, bool reliable, int words)
{
    const int shortBy = qMax(0, SureWords - words);
    const int confidence = percent * (SureWords - shortBy) / SureWords;
    return reliable ? confidence : confidence / 2;
}

// CLD2's code of a language as the catalogue writes it, empty for a text of
// no language. CLD2 gives the older codes the catalogue has too ("iw",
// "no", "tl"), but names the two Chinese scripts otherwise.
QString CatalogueCode(CLD2::Language language)
{
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return {};
    const QString code = QString::fromLatin1(CLD2::LanguageCode(language));
    if (code == u"zh"_s)
        return u"zh-CN"_s;
    if (code == u"zh-Hant"_s)
        return u"zh-TW"_s;
    return code;
}

// CLD2's three best guesses for a text, best first, each with its share of
// the text's letters in percent.
struct TGuesses
{
    CLD2::Language Languages[3] {};
    int Percent[3] {};
    bool Reliable = false;
};

TGuesses Guess(const QByteArray &utf8)
{
    const CLD2::CLDHints hints {"", "", CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    TGuesses guesses;
    double scores[3] {};
    int textBytes = 0;
    // Best effort: a short text gets a guess as well, which the caller is
    // told is unsure.
    CLD2::ExtDetectLanguageSummary(utf8.constData(), int(utf8.size()), true, &hints, CLD2::kCLDFlagBestEffort,
        guesses.Languages, guesses.Percent, scores, nullptr, &textBytes, &guesses.Reliable);
    return guesses;
}

} // namespace

TDetection TCld2Detector::Detect(const QString &text, const QStringList &candidates) const
{
    const QString head = text.left(MaxChars);
    const QByteArray utf8 = head.toUtf8();
    const TGuesses guesses = Guess(utf8);
    TDetection found;
    for (int i = 0; i < 3; ++i) {
        const QString code = CatalogueCode(guesses.Languages[i]);
        if (code.isEmpty())
            continue;
        if (candidates.isEmpty() || candidates.contains(code)) {
            found.Code = code;
            const int words = WordCount(head);
            found.Sure =
                i == 0 && guesses.Reliable && guesses.Percent[0] >= SurePercent && words >= SureWords;
            found.Confidence = Confidence(guesses.Percent[i], guesses.Reliable, words);
            found.Other.clear();
            return found;
        }
        // CLD2 favours languages it is hinted at only a little, too little
        // to make it take a language of the candidates that it does not
        // guess by itself: it is not asked again.
        if (found.Other.isEmpty())
            found.Other = code;
    }
    return found;
}
