/*
 * Turns a catalogue language code into the name of Tesseract's data, and that name into the Debian
 * package to install. TOcrEngine::Recognize uses the first result to load the engine and hands the
 * same name to the second function when loading fails.
 */
#include "ocr/OcrLanguages.h"

#include <QHash>

using namespace Qt::StringLiterals;

QString TesseractLanguage(const QString &code)
{
    // Built once, on the first call. The lookup folds the code to lower case, so a key added here
    // must be lower case or it is not found: "zh-CN" is looked up as "zh-cn". A code without an
    // entry gives an empty string, which the caller reports as unsupported.
    static const QHash<QString, QString> names {
        {u"auto"_s, u"eng"_s},
        {u"en"_s, u"eng"_s},
        {u"af"_s, u"afr"_s},
        {u"sq"_s, u"sqi"_s},
        {u"ar"_s, u"ara"_s},
        {u"be"_s, u"bel"_s},
        {u"bg"_s, u"bul"_s},
        {u"ca"_s, u"cat"_s},
        {u"zh-cn"_s, u"chi_sim"_s},
        {u"zh-tw"_s, u"chi_tra"_s},
        {u"hr"_s, u"hrv"_s},
        {u"cs"_s, u"ces"_s},
        {u"da"_s, u"dan"_s},
        {u"nl"_s, u"nld"_s},
        {u"et"_s, u"est"_s},
        {u"tl"_s, u"tgl"_s},
        {u"fi"_s, u"fin"_s},
        {u"fr"_s, u"fra"_s},
        {u"gl"_s, u"glg"_s},
        {u"de"_s, u"deu"_s},
        {u"el"_s, u"ell"_s},
        // The service's old code for Hebrew.
        {u"iw"_s, u"heb"_s},
        {u"he"_s, u"heb"_s},
        {u"hi"_s, u"hin"_s},
        {u"hu"_s, u"hun"_s},
        {u"is"_s, u"isl"_s},
        {u"id"_s, u"ind"_s},
        {u"ga"_s, u"gle"_s},
        {u"it"_s, u"ita"_s},
        {u"ja"_s, u"jpn"_s},
        {u"ko"_s, u"kor"_s},
        {u"lv"_s, u"lav"_s},
        {u"lt"_s, u"lit"_s},
        {u"mk"_s, u"mkd"_s},
        {u"ms"_s, u"msa"_s},
        {u"mt"_s, u"mlt"_s},
        {u"no"_s, u"nor"_s},
        {u"fa"_s, u"fas"_s},
        {u"pl"_s, u"pol"_s},
        {u"pt"_s, u"por"_s},
        {u"ro"_s, u"ron"_s},
        {u"ru"_s, u"rus"_s},
        {u"sr"_s, u"srp"_s},
        {u"sk"_s, u"slk"_s},
        {u"sl"_s, u"slv"_s},
        {u"es"_s, u"spa"_s},
        {u"sw"_s, u"swa"_s},
        {u"sv"_s, u"swe"_s},
        {u"th"_s, u"tha"_s},
        {u"tr"_s, u"tur"_s},
        {u"uk"_s, u"ukr"_s},
        {u"vi"_s, u"vie"_s},
        {u"cy"_s, u"cym"_s},
        {u"yi"_s, u"yid"_s},
        {u"eu"_s, u"eus"_s},
        {u"oc"_s, u"oci"_s},
    };
    return names.value(code.toLower());
}

QString TesseractPackage(const QString &tesseractLanguage)
{
    QString name = tesseractLanguage.toLower();
    // Debian package names allow no underscore, so "chi_sim" becomes "chi-sim".
    name.replace(u'_', u'-');
    return u"tesseract-ocr-"_s + name;
}
