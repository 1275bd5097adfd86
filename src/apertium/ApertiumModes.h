#pragma once

#include "backend/TranslationBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One installed translation direction of Apertium: a mode file such as
// eng-spa.mode or spa-cat_valencia.mode.
struct TApertiumMode
{
    QString Name; // "eng-spa", "spa-cat_valencia"
    QString File;
    QString Source; // Apertium's codes, variant included: "spa", "cat_valencia"
    QString Target;
};

// The Apertium directions installed on this computer, found as the apertium
// program finds them: the mode files in $APERTIUM_DATADIR/modes, by default
// /usr/share/apertium/modes. Maps the catalogue's codes to Apertium's.
class TApertiumModes
{
public:
    static QString DataDir();
    // Where apertium looks for its programs first: $APERTIUM_PATH, else /usr/bin.
    static QString ProgramDir();

    explicit TApertiumModes(const QString &dataDir = DataDir());

    QList<TApertiumMode> Modes() const { return FModes; }
    // The catalogue's pairs the modes translate, each once.
    QList<TEnginePair> Pairs() const;
    // The mode for a pair of catalogue codes: the one without variants when
    // there is one, else the one with the fewest.
    std::optional<TApertiumMode> Find(const QString &srcCode, const QString &dstCode) const;
    // Why a pair cannot be translated; empty when it can.
    QString RefusePair(const QString &srcCode, const QString &dstCode) const;

    // "eng" -> "en", "pt_BR" -> "pt", "nob" -> "no"; empty for a language the
    // catalogue does not have.
    static QString CatalogueCode(const QString &apertiumCode);
    // "en" -> {"eng", "en"}: the codes Apertium may use for a catalogue code.
    static QStringList ApertiumCodes(const QString &catalogueCode);
    // The Debian package of Apertium that holds a pair of catalogue codes,
    // empty when Debian has none.
    static QString DebianPackage(const QString &srcCode, const QString &dstCode);

    // The programs of a mode's pipeline, each with its arguments, set for
    // null-flush (-z). The generator marks unknown words (*), words it cannot
    // inflect (#) and words without a translation (@) with markUnknown (-g,
    // as apertium does for text), and leaves the marks out without it (-n,
    // as apertium -u does).
    static std::optional<QList<QStringList>> Stages(
        const QString &modeFile, bool markUnknown = false, QString *error = nullptr);

private:
    QList<TApertiumMode> FModes;
};
