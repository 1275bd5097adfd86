#pragma once

#include <QList>
#include <QString>

class TLanguageSection;

// One language of the catalogue the pickers offer.
struct TLangRec
{
    QString Name; // shown in the pickers; the sort key
    QString Code; // the service's code, sent as sl and tl
    QString Flag; // the flag picture's resource path; empty when there is none
};

// How many entries a section has when it does not say.
inline constexpr int DefaultLangCount = 43;

// The catalogue of a language section: LangCount entries LANG0, LANG1, ...,
// each "code,name" (later commas belong to the name), sorted by name from the
// third entry on when Sort is "1". The first entry is automatic detection and
// can only be a source.
//
// Data that does not fit the format does not break the catalogue: an entry
// that is missing, has no comma or an empty code is left out, so that the
// position of an entry in the pickers is always its index here; a LangCount
// that is not a whole number counts as absent; a code without a picture gets
// an entry without a flag.
QList<TLangRec> FillCatalogue(const TLanguageSection &section);

// The resource path of a code's flag picture: the code without "-", any case
// ("zh-CN" finds ZHCN, "auto" AUTO); empty when there is none.
QString LoadFlag(const QString &code);

// Sorts the entries from the third on by name, compared by UTF-16 code units;
// the first two keep their places.
void SortLanguages(QList<TLangRec> &langs);

// The entry of the system's language (LC_ALL, LC_MESSAGES, LANG): its code
// with the territory ("zh-TW"), else the bare language ("de"), else English;
// 0 when there is no English entry either.
int SystemLanguageEntry(const QList<TLangRec> &langs);
