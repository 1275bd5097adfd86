/*
 * Builds the list of languages from a section's entries and finds the user's own language in it.
 * FillCatalogue makes the records, asks LoadFlag for each picture path and lets SortLanguages
 * order them when the section says so. SystemLanguageEntry returns an index, which holds only as
 * long as the list keeps its order.
 */
#include "languages/LanguageCatalogue.h"

#include "languages/LanguageData.h"
#include "languages/Pictures.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QList<TLangRec> FillCatalogue(const TLanguageSection &section)
{
    bool ok = false;
    int count = section.Value(u"LangCount"_s).toInt(&ok);
    if (!ok)
        count = DefaultLangCount;
    // Bounds the loop whatever number the data gives; a negative count yields an empty list.
    count = std::clamp(count, 0, 10000);

    QList<TLangRec> langs;
    for (int i = 0; i < count; ++i) {
        const QString entry = section.Value(u"LANG"_s + QString::number(i));
        const qsizetype comma = entry.indexOf(u',');
        if (comma <= 0)
            continue;
        TLangRec rec;
        rec.Code = entry.left(comma);
        rec.Name = entry.mid(comma + 1);
        rec.Flag = LoadFlag(rec.Code);
        langs.append(rec);
    }
    if (section.Value(u"Sort"_s) == u"1"_s)
        SortLanguages(langs);
    return langs;
}

QString LoadFlag(const QString &code)
{
    QString name = code;
    name.remove(u'-');
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    const QString path = u":/flags/"_s + name.toUpper() + u".png"_s;
    return FindPicture(path) ? path : QString();
}

void SortLanguages(QList<TLangRec> &langs)
{
    // With three entries or fewer there is at most one to sort, and begin() + 2 below needs at
    // least two.
    if (langs.size() < 4)
        return;
    // A stable sort gives the same order as swapping neighbours until none
    // is out of order.
    std::stable_sort(
        langs.begin() + 2, langs.end(), [](const TLangRec &a, const TLangRec &b) { return a.Name < b.Name; });
}

int SystemLanguageEntry(const QList<TLangRec> &langs)
{
    QString locale;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty())
            break;
    }
    // "de_AT.UTF-8@euro" is reduced to "de_AT", and the codes tried are then "de-AT", "de" and
    // "en".
    const QString name = locale.section(u'@', 0, 0).section(u'.', 0, 0);
    const QString language = name.section(u'_', 0, 0).toLower();
    const QString territory = name.section(u'_', 1, 1);
    QStringList wanted;
    if (!language.isEmpty() && !territory.isEmpty())
        wanted.append(language + u'-' + territory);
    if (!language.isEmpty())
        wanted.append(language);
    wanted.append(u"en"_s);
    // The first entry is the automatic detection, never a destination.
    for (const QString &code : std::as_const(wanted))
        for (qsizetype i = 1; i < langs.size(); ++i)
            if (langs[i].Code.compare(code, Qt::CaseInsensitive) == 0)
                return int(i);
    return 0;
}
