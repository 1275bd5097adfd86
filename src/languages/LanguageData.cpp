/*
 * Finds the language identifier of the user's locale, reads the matching section of the scrambled
 * language data and answers lookups in it. The bytes are unscrambled into one text, split into
 * line views, and only the chosen section is copied out for TLanguageSection to index.
 * LanguageDataAhead and LoadLanguageData share one slot, Ahead, guarded by AheadMutex: the first
 * leaves a pending result there, and the second takes it out or reads the data itself.
 */
#include "languages/LanguageData.h"

#include "util/Scramble.h"
#include "util/TextLines.h"

#include <QFile>

#include <future>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Rows are compared exactly, so a locale must be written with a lower-case language and an
// upper-case territory, the form LangIdFromLocale builds.
struct TLocaleId
{
    const char *Locale; // "ll" for the language's default, "ll_TT" for a territory
    quint16 LangId;
};

// Windows language identifiers of the locales we know.
constexpr TLocaleId LocaleIds[] = {
    {"af", 0x0436},
    {"ar", 0x0401},
    {"ar_EG", 0x0C01},
    {"ar_SA", 0x0401},
    {"be", 0x0423},
    {"bg", 0x0402},
    {"ca", 0x0403},
    {"cs", 0x0405},
    {"cy", 0x0452},
    {"da", 0x0406},
    {"de", 0x0407},
    {"de_DE", 0x0407},
    {"de_CH", 0x0807},
    {"de_AT", 0x0C07},
    {"de_LU", 0x1007},
    {"de_LI", 0x1407},
    {"el", 0x0408},
    {"en", 0x0409},
    {"en_US", 0x0409},
    {"en_GB", 0x0809},
    {"en_AU", 0x0C09},
    {"en_CA", 0x1009},
    {"en_NZ", 0x1409},
    {"en_IE", 0x1809},
    {"en_ZA", 0x1C09},
    {"en_JM", 0x2009},
    {"en_BZ", 0x2809},
    {"en_TT", 0x2C09},
    {"en_ZW", 0x3009},
    {"en_PH", 0x3409},
    {"en_IN", 0x4009},
    {"en_MY", 0x4409},
    {"en_SG", 0x4809},
    {"es", 0x0C0A},
    {"es_ES", 0x0C0A},
    {"es_MX", 0x080A},
    {"es_GT", 0x100A},
    {"es_CR", 0x140A},
    {"es_PA", 0x180A},
    {"es_DO", 0x1C0A},
    {"es_VE", 0x200A},
    {"es_CO", 0x240A},
    {"es_PE", 0x280A},
    {"es_AR", 0x2C0A},
    {"es_EC", 0x300A},
    {"es_CL", 0x340A},
    {"es_UY", 0x380A},
    {"es_PY", 0x3C0A},
    {"es_BO", 0x400A},
    {"es_SV", 0x440A},
    {"es_HN", 0x480A},
    {"es_NI", 0x4C0A},
    {"es_PR", 0x500A},
    {"es_US", 0x540A},
    {"et", 0x0425},
    {"fa", 0x0429},
    {"fi", 0x040B},
    {"fil", 0x0464},
    {"fr", 0x040C},
    {"fr_FR", 0x040C},
    {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C},
    {"fr_LU", 0x140C},
    {"fr_MC", 0x180C},
    {"ga", 0x083C},
    {"gl", 0x0456},
    {"he", 0x040D},
    {"hi", 0x0439},
    {"hr", 0x041A},
    {"hu", 0x040E},
    {"id", 0x0421},
    {"is", 0x040F},
    {"it", 0x0410},
    {"it_IT", 0x0410},
    {"it_CH", 0x0810},
    {"iw", 0x040D},
    {"ja", 0x0411},
    {"ko", 0x0412},
    {"lt", 0x0427},
    {"lv", 0x0426},
    {"mk", 0x042F},
    {"ms", 0x043E},
    {"mt", 0x043A},
    {"nb", 0x0414},
    {"nl", 0x0413},
    {"nl_BE", 0x0813},
    {"nn", 0x0814},
    {"no", 0x0414},
    {"pl", 0x0415},
    {"pt", 0x0416},
    {"pt_BR", 0x0416},
    {"pt_PT", 0x0816},
    {"ro", 0x0418},
    {"ru", 0x0419},
    {"ru_RU", 0x0419},
    {"ru_MD", 0x0819},
    {"sk", 0x041B},
    {"sl", 0x0424},
    {"sq", 0x041C},
    {"sr", 0x0C1A},
    {"sv", 0x041D},
    {"sv_FI", 0x081D},
    {"sw", 0x0441},
    {"th", 0x041E},
    {"tl", 0x0464},
    {"tr", 0x041F},
    {"uk", 0x0422},
    {"vi", 0x042A},
    {"yi", 0x043D},
    {"zh", 0x0804},
    {"zh_CN", 0x0804},
    {"zh_SG", 0x1004},
    {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04},
    {"zh_MO", 0x1404},
};

} // namespace

// A full match returns at once, while a bare language is only remembered, since its territory may
// follow further down. "de_AT.UTF-8" passes "de", keeps 0x0407, then returns 0x0C07 at "de_AT"; an
// unlisted "de_XX" ends with 0x0407. A locale without a territory gives "de_" as its full name,
// which matches no row, and so takes the remembered value too.
quint16 LangIdFromLocale(const QString &locale)
{
    QString name = locale;
    name = name.section(u'@', 0, 0).section(u'.', 0, 0);
    const QString language = name.section(u'_', 0, 0).toLower();
    const QString territory = name.section(u'_', 1, 1).toUpper();
    const QByteArray full = (language + u'_' + territory).toLatin1();
    const QByteArray bare = language.toLatin1();
    quint16 fallback = 0x0409;
    for (const TLocaleId &entry : LocaleIds) {
        if (full == entry.Locale)
            return entry.LangId;
        if (bare == entry.Locale)
            fallback = entry.LangId;
    }
    return fallback;
}

// The first variable that is not empty decides, even when its language is unknown and gives
// English; the later ones are then not asked.
quint16 SystemDefaultLangId()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return LangIdFromLocale(value);
    }
    return 0x0409;
}

QString LangIdText(quint16 langId)
{
    // The padding matters because identifiers are searched for as text: 0x0409 would otherwise be
    // "409" and differ from FallbackLangId.
    return QString::number(langId, 16).toUpper().rightJustified(4, u'0');
}

bool HasLanguageSection(const QList<QStringView> &lines, const QString &id)
{
    for (QStringView line : lines)
        if (line.startsWith(u'<') && line.contains(id))
            return true;
    return false;
}

QStringList ChooseLanguageSection(const QList<QStringView> &lines, const QString &id)
{
    // Stays at the end of the data when no header matches, which makes the copied range below
    // empty.
    qsizetype start = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(u'<') && lines[i].contains(id)) {
            start = i + 1;
            break;
        }
    }
    qsizetype end = start;
    while (end < lines.size() && !lines[end].startsWith(u'<'))
        ++end;
    QStringList section;
    section.reserve(end - start);
    for (qsizetype i = start; i < end; ++i)
        section.append(lines[i].toString());
    return section;
}

namespace {

// Gives nothing only when the resource cannot be opened. If neither id nor the fallback has a
// section, the result is an empty list, not nullopt.
std::optional<QStringList> ReadLanguageData(const QString &id, const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The data is read where it lies in the program, when the file can be
    // mapped, and only the chosen section's lines are copied out of it: all
    // ten languages held as lines would cost the start more fresh memory
    // than the rest of the window.
    QByteArray copy;
    // Only a view, into either the mapping or the copy, so file and copy must both last until the
    // bytes are unscrambled.
    QByteArrayView bytes;
    if (const uchar *mapped = file.map(0, file.size())) {
        bytes = QByteArrayView(mapped, file.size());
    } else {
        copy = file.readAll();
        bytes = copy;
    }
    // Must stay alive and unchanged while lines is in use, because those views point into it.
    const QString text = UnscrambleBytes(bytes);
    const QList<QStringView> lines = SplitTextLines(text);
    return ChooseLanguageSection(lines, HasLanguageSection(lines, id) ? id : FallbackLangId);
}

// The one reading handed to another thread, and for which language.
struct TAheadRead
{
    QString Id;
    // Holds the section's lines, or nullopt when the resource could not be opened; get() waits
    // until the job has run.
    std::shared_future<std::optional<QStringList>> Lines;
};
std::mutex AheadMutex;
std::optional<TAheadRead> Ahead;

} // namespace

std::optional<QStringList> LoadLanguageData(const QString &id, const QString &resource)
{
    // The job reads LanguageResource only, so a load from another resource must not take its
    // result.
    if (resource == LanguageResource) {
        std::unique_lock lock(AheadMutex);
        if (Ahead && Ahead->Id == id) {
            // The result is taken out under the lock, so only one load uses it. The lock is
            // released before get(), which may wait for the job; other threads can meanwhile use
            // the slot.
            const auto lines = std::move(Ahead->Lines);
            Ahead.reset();
            lock.unlock();
            try {
                return lines.get();
            } catch (const std::future_error &) {
                // The job was dropped unrun.
            }
        }
    }
    return ReadLanguageData(id, resource);
}

// The job must be run once or dropped: while it is held unrun, a load of id that has taken its
// result keeps waiting. There is a single slot, so a further call replaces a result not yet taken.
std::function<void()> LanguageDataAhead(const QString &id)
{
    // A packaged_task cannot be copied, but what a std::function holds must be, so the task is
    // shared through a pointer.
    auto read = std::make_shared<std::packaged_task<std::optional<QStringList>()>>(
        [id] { return ReadLanguageData(id, LanguageResource); });
    {
        std::lock_guard lock(AheadMutex);
        Ahead = TAheadRead {id, read->get_future().share()};
    }
    return [read] { (*read)(); };
}

TLanguageSection::TLanguageSection(QStringList lines)
    : FLines(std::move(lines))
{
    // A ";" line with "=" stays and is stored with the semicolon in its key: ";Sort=1" goes under
    // ";sort" and does not set "sort".
    FLines.removeIf([](const QString &line) {
        return line.isEmpty() || (line.startsWith(u';') && !line.contains(u'='));
    });
    for (const QString &line : std::as_const(FLines)) {
        // The first "=" divides the line, so "A=b=c" gives key "a" and value "b=c". Spaces around
        // it are kept on both sides.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue; // no key in it
        const QString key = line.left(eq).toLower();
        // A repeated key is ignored even when its first line has an empty value.
        if (!FValues.contains(key))
            FValues.insert(key, line.mid(eq + 1));
    }
}

QString TLanguageSection::Value(const QString &key) const
{
    return FValues.value(key.toLower());
}

QString TLanguageSection::TranslatorCredit() const
{
    const QString author = Value(u"Author"_s);
    if (author.isEmpty())
        return {};
    return u"Language File ["_s + Value(u"LangName"_s) + u"] is translated by: "_s + QChar(13) + author;
}

QString TLanguageSection::MenuLanguageCaption() const
{
    const QString word = Value(u"MENU_LANG"_s);
    qsizetype first = 0;
    qsizetype last = word.size();
    // Trims spaces and control characters for the comparison only. The caption keeps the word as
    // written, so "Sprache " becomes "Sprache (Language)", and a missing word gives just
    // "(Language)".
    while (first < last && word[first].unicode() <= 0x20)
        ++first;
    while (last > first && word[last - 1].unicode() <= 0x20)
        --last;
    if (QStringView(word).mid(first, last - first) == u"Language")
        return u"Language"_s;
    return word + u"(Language)"_s;
}
