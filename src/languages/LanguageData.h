#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The interface texts of the program in several languages, built in as one
// scrambled resource of sections, one section per language, each naming the
// system language identifiers (LANGIDs) it serves.

// The LANGID of a locale name such as "de_AT.UTF-8" or "zh_TW"; "C" and
// "POSIX" are English (United States), 0x0409, and so is a language we do not
// know.
quint16 LangIdFromLocale(const QString &locale);
// The LANGID of the user's locale: LC_ALL, then LC_MESSAGES, then LANG.
quint16 SystemDefaultLangId();
// Four upper-case hexadecimal digits: 0x0c04 is "0C04".
QString LangIdText(quint16 langId);

// The lines of the section whose header names id, as the data has them; all
// lines are passed over when no header names it.
QStringList ChooseLanguageSection(const QList<QStringView> &lines, const QString &id);
bool HasLanguageSection(const QList<QStringView> &lines, const QString &id);

inline const QString LanguageResource = QStringLiteral(":/lang/Lang.bin");
inline const QString FallbackLangId = QStringLiteral("0409");

// Reads the built-in data and picks the section of id; nothing when the
// resource is missing. Where no section serves id, the English one is taken,
// so the program always has its language catalogue.
std::optional<QStringList> LoadLanguageData(const QString &id, const QString &resource = LanguageResource);
// The reading of the built-in data for id as a job to run on another thread
// while the program starts; the next LoadLanguageData of id takes its
// result, waiting for it if the job is still running, and reads the data
// itself if the job never ran.
std::function<void()> LanguageDataAhead(const QString &id);

// A chosen section, ready for lookups: blank lines and ";" comment lines
// without "=" are gone. A key's value is that of its first line, the key
// compared without case, and is used exactly as written.
class TLanguageSection
{
public:
    TLanguageSection() = default;
    explicit TLanguageSection(QStringList lines);

    const QStringList &Lines() const { return FLines; }
    // Empty when the key is absent or has an empty value: both count as not given.
    QString Value(const QString &key) const;
    bool Given(const QString &key) const { return !Value(key).isEmpty(); }

    // "Language File [LangName] is translated by: " CR Author, or empty
    // when Author is not given.
    QString TranslatorCredit() const;
    // The caption of the language menu: the MENU_LANG word followed by
    // "(Language)", or "Language" when the word is Language itself.
    QString MenuLanguageCaption() const;

private:
    QStringList FLines;
    QHash<QString, QString> FValues; // lower-case key to the value of its first line
};
