#pragma once

#include <QJsonObject>
#include <QString>

// The stored record of what the user added to the web browsers from the
// Options page: a toolbar value under the machine root (the Translate
// button) and two subkeys of the current user's MenuExt key (the page menu
// entries). The subkeys are named after the entries' captions, which follow
// the interface language, so they are found by the marker value each holds,
// never by name. The browser extension mirrors this record.

inline const QString IEBandGuid = QStringLiteral("{A9554614-2EB4-4C28-9773-F49BD5F598BC}");
inline const QString BrowserToolbarKeyPath =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar");
inline const QString BrowserMenuKeyPath = QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt");
inline const QString IEMenuOptionMarker = QStringLiteral("{E7C8FCA8-B57B-44F1-9297-1C2433A4A798}");
inline const QString IEMenuTransMarker = QStringLiteral("{A85C50DE-94EB-4A5A-BABA-AC919F12DE58}");

// The name of the MenuExt subkey that carries the options marker (true) or
// the translate marker (false); empty when there is none.
QString FindMenuExtEntry(bool options);

// Whether the toolbar value is there. False also when the machine root cannot
// be written, as the toolbar key is only ever opened for writing.
bool ToolbarEntryExists();
// Whether the machine root can be written at all.
bool ToolbarKeyWritable();

// Each change below is one write of its store file, done whole or not at
// all; false, with the reason in error, when it was not done (another copy
// of the program held the store's lock too long, or the file cannot be
// written). Where the machine root cannot be written the toolbar is passed
// over: nothing is written, and that is no failure.
bool WriteToolbarEntry(QString *error = nullptr);
bool DeleteToolbarEntry(QString *error = nullptr);
// Removes both menu entries, found by their markers.
bool DeleteMenuEntries(QString *error = nullptr);
// Removes the present entries and writes both anew under the given captions;
// the default value of each names the program that acts for the entry.
bool WriteMenuEntries(const QString &optionCaption, const QString &transCaption, const QString &target,
    QString *error = nullptr);
// As WriteMenuEntries, only when either entry is there; renewed says whether
// one was.
bool RenewMenuEntries(const QString &optionCaption, const QString &transCaption, const QString &target,
    bool *renewed, QString *error = nullptr);

// What the extension is to offer, as the record holds it now.
struct TBrowserState
{
    bool button = false;
    QString translate; // the entry's caption; empty: no entry
    QString options;

    QJsonObject ToJson() const;
    bool operator==(const TBrowserState &) const = default;
};
TBrowserState ReadBrowserState();
