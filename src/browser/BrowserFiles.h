#pragma once

#include <QString>
#include <QStringList>

// The files through which the web browsers take Quillory's extension and
// find its native host, per user:
// - Chromium: an external-extension entry naming the packed extension
//   (<config>/chromium/External Extensions/<ID>.json), taken at its next
//   start, and the host manifest in <config>/chromium/NativeMessagingHosts;
// - Firefox: the packed extension in the extensions folder of each profile
//   that profiles.ini lists (Firefox asks the user to enable it at its next
//   start), and the host manifest in ~/.mozilla/native-messaging-hosts.
// Nothing is written for a browser that is not installed.

inline const QString BrowserHostName = QStringLiteral(QUILLORY_HOST_NAME);
inline const QString FirefoxExtensionId = QStringLiteral(QUILLORY_GECKO_ID);
inline const QString BrowserHostProgram = QStringLiteral("quillory-browser-host");

// Where the browsers of the current user keep their files: from $HOME,
// $XDG_CONFIG_HOME and $PATH.
struct TBrowserPlaces
{
    QString home;
    QString configFolder;

    static TBrowserPlaces ForUser();

    QString ChromiumFolder() const;
    QString ChromiumHostManifest() const;
    QString ChromiumExternalFolder() const;
    QString FirefoxFolder() const;
    QString FirefoxHostManifest() const;
    // The profile folders that profiles.ini lists and that exist.
    QStringList FirefoxProfiles() const;
    // A browser is installed when its program is on the path or it has made
    // its folder for the user.
    bool ChromiumInstalled() const;
    bool FirefoxInstalled() const;
};

// The packed extension that came with the program.
struct TExtensionFiles
{
    QString crx; // for Chromium; empty when not found
    QString xpi; // for Firefox
    QString chromiumId; // the ID the package is signed for
};

// Looks for the packed extension beside the program: in its "browser"
// folder (the build) or in ../share/quillory/browser (an installation).
TExtensionFiles FindExtensionFiles(const QString &programFolder);
// The extension ID a CRX3 package is signed for; empty when the file is none.
QString CrxExtensionId(const QString &crxFile);

// What was set up for which browser.
struct TBrowserSetup
{
    // False when the stored record of the additions could not be changed;
    // then nothing was, and errors say why.
    bool recorded = true;
    bool chromium = false;
    bool firefox = false;
    int firefoxProfiles = 0; // profiles the extension was placed in
    QStringList errors;
};

// Installs the extension where it is not installed yet and registers the
// host, whose program is in programFolder; files that hold what they are
// to hold already are left alone.
TBrowserSetup SetUpBrowsers(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());
// Removes every file of ours from both browsers' folders; what could not be
// removed is listed.
QStringList RemoveFromBrowsers(
    const QString &programFolder, const TBrowserPlaces &places = TBrowserPlaces::ForUser());
// Which browsers have our host registered now.
TBrowserSetup BrowsersSetUp(const TBrowserPlaces &places = TBrowserPlaces::ForUser());
