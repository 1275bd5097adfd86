/*
 * Reads which translation directions are installed from the names of the mode files and turns a
 * mode file's command line into the programs to run. The constructor lists the files once; Pairs,
 * Find and RefusePair answer from that list, comparing languages through CatalogueCode, which maps
 * Apertium's codes to the catalogue's. Stages opens a file anew at each call: SplitStages cuts the
 * line at its bars, Words cuts a stage into arguments, and the placeholders are then filled in or
 * dropped.
 */
#include "apertium/ApertiumModes.h"

#include "http/FailureReasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The catalogue's codes and the three-letter codes Apertium names them by.
struct TCodePair
{
    const char16_t *Catalogue;
    const char16_t *Apertium;
};

// A catalogue code may stand in several rows (zh-CN, ms, no, sr), but an Apertium code stands in
// one row at most, so that CatalogueCode has a single answer. ApertiumCodes lists the codes in the
// order of the rows.
const TCodePair ThreeLetterCodes[] = {
    {u"en", u"eng"},
    {u"af", u"afr"},
    {u"sq", u"sqi"},
    {u"ar", u"ara"},
    {u"be", u"bel"},
    {u"bg", u"bul"},
    {u"ca", u"cat"},
    {u"zh-CN", u"zho"},
    {u"zh-CN", u"cmn"},
    {u"hr", u"hrv"},
    {u"cs", u"ces"},
    {u"da", u"dan"},
    {u"nl", u"nld"},
    {u"et", u"est"},
    {u"tl", u"tgl"},
    {u"fi", u"fin"},
    {u"fr", u"fra"},
    {u"gl", u"glg"},
    {u"de", u"deu"},
    {u"el", u"ell"},
    {u"iw", u"heb"},
    {u"hi", u"hin"},
    {u"hu", u"hun"},
    {u"is", u"isl"},
    {u"id", u"ind"},
    {u"ga", u"gle"},
    {u"it", u"ita"},
    {u"ja", u"jpn"},
    {u"ko", u"kor"},
    {u"lv", u"lav"},
    {u"lt", u"lit"},
    {u"mk", u"mkd"},
    {u"ms", u"zlm"},
    {u"ms", u"msa"},
    {u"mt", u"mlt"},
    {u"no", u"nob"},
    {u"no", u"nor"},
    {u"fa", u"fas"},
    {u"pl", u"pol"},
    {u"pt", u"por"},
    {u"ro", u"ron"},
    {u"ru", u"rus"},
    {u"sr", u"srp"},
    {u"sr", u"hbs"},
    {u"sk", u"slk"},
    {u"sl", u"slv"},
    {u"es", u"spa"},
    {u"sw", u"swa"},
    {u"sv", u"swe"},
    {u"th", u"tha"},
    {u"tr", u"tur"},
    {u"uk", u"ukr"},
    {u"vi", u"vie"},
    {u"cy", u"cym"},
    {u"yi", u"yid"},
};

// Two-letter codes Apertium writes otherwise than the catalogue.
const TCodePair TwoLetterCodes[] = {{u"iw", u"he"}, {u"no", u"nb"}, {u"zh-CN", u"zh"}};

// The language pairs Debian packages, by the codes in their names; the
// three-letter names come first, as the two-letter ones are older names of
// many of them.
const char16_t *const DebianPairs[] = {
    u"afr-nld",
    u"arg-cat",
    u"bel-rus",
    u"cat-ita",
    u"cat-srd",
    u"dan-nor",
    u"eng-cat",
    u"eng-spa",
    u"fra-cat",
    u"fra-frp",
    u"hbs-eng",
    u"hbs-mkd",
    u"hbs-slv",
    u"ind-zlm",
    u"isl-eng",
    u"isl-swe",
    u"mkd-bul",
    u"mkd-eng",
    u"nno-nob",
    u"oci-fra",
    u"pol-szl",
    u"por-cat",
    u"rus-ukr",
    u"spa-arg",
    u"spa-ast",
    u"spa-cat",
    u"spa-ita",
    u"srd-ita",
    u"swe-dan",
    u"swe-nor",
    u"urd-hin",
    u"br-fr",
    u"en-gl",
    u"eo-ca",
    u"eo-en",
    u"eo-es",
    u"eo-fr",
    u"es-gl",
    u"es-pt",
    u"es-ro",
    u"eu-en",
    u"eu-es",
    u"fr-es",
    u"is-sv",
    u"oc-ca",
    u"oc-es",
    u"pt-gl",
};

// A mode's name: two languages with optional variants, nothing else (the
// debugging modes of a pair have more parts).
const QRegularExpression &ModeName()
{
    // "eng-spa" and "spa-cat_valencia" match, with the two languages as captures 1 and 2;
    // "eng-spa-tagger" does not, because of its third part. Compiled once, at the first call.
    static const QRegularExpression pattern(
        u"^([a-z]{2,3}(?:_[A-Za-z0-9_]+)?)-([a-z]{2,3}(?:_[A-Za-z0-9_]+)?)$"_s);
    return pattern;
}

QString BaseCode(const QString &apertiumCode)
{
    // "cat_valencia" gives "cat"; a code without an underscore comes back whole.
    return apertiumCode.section(u'_', 0, 0);
}

int VariantCount(const TApertiumMode &mode)
{
    return int(mode.Source.contains(u'_')) + int(mode.Target.contains(u'_'));
}

// Splits one stage of a mode file into words as the shell would: single and
// double quotes, backslashes.
QStringList Words(const QString &stage)
{
    QStringList words;
    QString word;
    // Tells an empty quoted word from no word at all: a pair of quotes with nothing between them
    // sets it, so an empty word is appended. Quotes do not end a word either: a"b c"d is the one
    // word ab cd.
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < stage.size(); ++i) {
        const QChar c = stage[i];
        if (!quote.isNull()) {
            // Within quotes the other kind of quote is plain text, and a backslash counts within
            // double quotes alone. A quote that is never closed runs to the end of the stage.
            if (c == quote)
                quote = QChar();
            else if (c == u'\\' && quote == u'"' && i + 1 < stage.size())
                word += stage[++i];
            else
                word += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            inWord = true;
        } else if (c == u'\\' && i + 1 < stage.size()) {
            word += stage[++i];
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(std::exchange(word, {}));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

// The stages of a pipeline: split at the bars outside quotes.
QStringList SplitStages(const QString &line)
{
    // The quotes stay in the stages, as Words still needs them to keep quoted blanks together. The
    // text after the last bar is a stage too, so the result has at least one item, which may be
    // empty.
    QStringList stages;
    QString stage;
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'|') {
            stages.append(std::exchange(stage, {}));
            continue;
        }
        stage += c;
    }
    stages.append(stage);
    return stages;
}

} // namespace

QString TApertiumModes::DataDir()
{
    const QString dir = qEnvironmentVariable("APERTIUM_DATADIR");
    return dir.isEmpty() ? u"/usr/share/apertium"_s : dir;
}

QString TApertiumModes::ProgramDir()
{
    const QString dir = qEnvironmentVariable("APERTIUM_PATH");
    return dir.isEmpty() ? u"/usr/bin"_s : dir;
}

TApertiumModes::TApertiumModes(const QString &dataDir)
{
    const QDir modes(dataDir + u"/modes"_s);
    // Sorted by name, which settles ties in Find and the order of Pairs. A missing folder gives an
    // empty list and so no directions.
    const QFileInfoList files = modes.entryInfoList({u"*.mode"_s}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch match = ModeName().match(file.completeBaseName());
        if (match.hasMatch())
            FModes.append(
                {file.completeBaseName(), file.absoluteFilePath(), match.captured(1), match.captured(2)});
    }
}

QList<TEnginePair> TApertiumModes::Pairs() const
{
    QList<TEnginePair> pairs;
    for (const TApertiumMode &mode : FModes) {
        const TEnginePair pair {CatalogueCode(mode.Source), CatalogueCode(mode.Target)};
        // A language the catalogue lacks has an empty code and drops the mode. Two variants of one
        // language have equal codes and drop it too, and spa-cat and spa-cat_valencia together
        // give es to ca once.
        if (!pair.Source.isEmpty() && !pair.Target.isEmpty() && pair.Source != pair.Target
            && !pairs.contains(pair))
            pairs.append(pair);
    }
    return pairs;
}

std::optional<TApertiumMode> TApertiumModes::Find(const QString &srcCode, const QString &dstCode) const
{
    std::optional<TApertiumMode> best;
    for (const TApertiumMode &mode : FModes) {
        if (CatalogueCode(mode.Source) != srcCode || CatalogueCode(mode.Target) != dstCode)
            continue;
        // Strictly fewer, so that among equals the first by name stays. For es to ca, spa-cat with
        // 0 variants beats spa-cat_valencia with 1, in whichever order they come.
        if (!best || VariantCount(mode) < VariantCount(*best))
            best = mode;
    }
    return best;
}

QString TApertiumModes::RefusePair(const QString &srcCode, const QString &dstCode) const
{
    if (srcCode == u"auto"_s)
        return ReasonText(TReason::ApertiumCannotDetect);
    // An empty reason promises that Find has a mode for the pair; the backend dereferences its
    // result on the strength of this.
    if (Find(srcCode, dstCode))
        return {};
    const QString package = DebianPackage(srcCode, dstCode);
    if (package.isEmpty())
        return ReasonText(TReason::PairMissing, {srcCode, dstCode});
    return ReasonText(TReason::PairMissingPackage, {srcCode, dstCode, package});
}

QString TApertiumModes::CatalogueCode(const QString &apertiumCode)
{
    const QString base = BaseCode(apertiumCode);
    for (const TCodePair &code : ThreeLetterCodes)
        if (base == QStringView(code.Apertium))
            return QString::fromUtf16(code.Catalogue);
    // Must come before the general two-letter rule: "he", "nb" and "zh" are no catalogue codes, so
    // that rule would give an empty result for them.
    for (const TCodePair &code : TwoLetterCodes)
        if (base == QStringView(code.Apertium))
            return QString::fromUtf16(code.Catalogue);
    // A two-letter code the catalogue shares stands for itself, "es" for instance. One it does not
    // have, such as "eo", falls through to the empty result.
    if (base.size() == 2) {
        for (const TCodePair &code : ThreeLetterCodes)
            if (base == QStringView(code.Catalogue))
                return base;
    }
    return {};
}

QStringList TApertiumModes::ApertiumCodes(const QString &catalogueCode)
{
    QStringList codes;
    for (const TCodePair &code : ThreeLetterCodes)
        if (catalogueCode == QStringView(code.Catalogue))
            codes.append(QString::fromUtf16(code.Apertium));
    for (const TCodePair &code : TwoLetterCodes)
        if (catalogueCode == QStringView(code.Catalogue))
            codes.append(QString::fromUtf16(code.Apertium));
    // "iw" gives heb, he, iw. "zh-CN" is too long to be one of Apertium's codes and gives zho,
    // cmn, zh without itself.
    if (catalogueCode.size() == 2)
        codes.append(catalogueCode);
    return codes;
}

QString TApertiumModes::DebianPackage(const QString &srcCode, const QString &dstCode)
{
    // One package holds both directions, so either order matches: en to es and es to en both give
    // apertium-eng-spa. The first match wins, which is why the order of the table counts: is to sv
    // finds isl-swe before is-sv.
    for (const char16_t *name : DebianPairs) {
        const QString pair = QString::fromUtf16(name);
        const QString first = CatalogueCode(pair.section(u'-', 0, 0));
        const QString second = CatalogueCode(pair.section(u'-', 1, 1));
        if ((first == srcCode && second == dstCode) || (first == dstCode && second == srcCode))
            return u"apertium-"_s + pair;
    }
    return {};
}

std::optional<QList<QStringList>> TApertiumModes::Stages(
    const QString &modeFile, bool markUnknown, QString *error)
{
    QFile file(modeFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"cannot read %1: %2"_s.arg(modeFile, file.errorString());
        return std::nullopt;
    }
    // Line breaks become spaces, so a command spread over several lines is read as one.
    const QString line = QString::fromUtf8(file.readAll()).simplified();
    QList<QStringList> stages;
    for (const QString &stage : SplitStages(line)) {
        // Walked from the end because removeAt shifts the words behind it. A placeholder counts
        // when it is the whole word, after the quotes are gone.
        QStringList words = Words(stage);
        // $1 is the generator's choice of marking unknown words, $2 the
        // tagger's extra option, which apertium leaves empty for text.
        for (qsizetype i = words.size() - 1; i >= 0; --i) {
            if (words[i] == u"$1"_s)
                words[i] = markUnknown ? u"-g"_s : u"-n"_s;
            else if (words[i] == u"$2"_s || words[i].isEmpty())
                words.removeAt(i);
        }
        if (words.isEmpty())
            continue;
        // Without null-flush a program could hold its answer back until its input ends, and the
        // pipeline keeps that open. The option goes right behind the program's name, before the
        // file names: "lt-proc $1 x.bin" becomes lt-proc, -z, -n, x.bin when unknown words are not
        // marked.
        if (!words.contains(u"-z"_s))
            words.insert(1, u"-z"_s);
        stages.append(words);
    }
    // A result that is returned has at least one stage, and each stage at least its program's
    // name. TApertiumPipeline::Start takes the first word and the last process without checking.
    if (stages.isEmpty()) {
        if (error)
            *error = u"%1 names no programs"_s.arg(modeFile);
        return std::nullopt;
    }
    return stages;
}
