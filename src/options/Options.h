#pragma once

#include "backend/ServiceSettings.h"
#include "options/RegistryFile.h"

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The program's stored options as one typed record. Load reads them all from
// the settings store in one go; each Save writes back one group, exactly the
// values the program stores at that moment (the window state at quit, the
// Options page at its Save, the language pair at each translation, a file
// dialog's memory after it was used), so that the store is written as it
// always has been. Values that are absent, or stored with another type than
// their own, take the defaults of the settings table. Nothing here throws:
// a store that cannot be written gives false and a message.
class TOptions
{
public:
    enum class TLoadMode
    {
        ReadOnly,
        // The program's start-up creates the settings key, so that it exists
        // from the first run on, and then reads it.
        CreateKey,
    };

    // The four colour schemes: 0 Blue, 1 Pink, 2 Orange, 3 Green.
    static constexpr int SchemeCount = 4;

    // Written by SaveWindowState.
    bool watch;
    bool autoCopy;
    bool transCol;
    bool asComment;
    bool backup;
    // A stored number that is no scheme loads as Blue; a skin outside the
    // schemes (-1: none chosen) is not written.
    int skin;
    // The window's normal bounds (absent until first written) and whether
    // it was maximised, in the Window subkey.
    std::optional<QRect> windowBounds;
    bool windowMaximized;

    // Written by SaveOptionsPage.
    bool minClose;
    bool htmlToText;
    QString hotkeyShow;
    QString hotkeyTrans;
    QString hotkeyOcr; // translate a screen area
    // Under the History subkey: whether translations are kept, whether
    // earlier ones are reused, and how many entries are kept at most (read
    // only; a stored number below 1 reads as the default).
    bool historyKeep;
    bool historyReuse;
    int historyMaxEntries;
    // The selection hotkeys: translate the text selected in any program,
    // and replace it with its translation; read only, set in the store.
    QString hotkeySel;
    QString hotkeyReplace;
    // The window classes (WM_CLASS) that paste with Ctrl+Shift+V, the
    // terminals; read only, the user may add to the stored list.
    QStringList pasteShiftClasses;

    // Written by SaveLastLanguages: indexes into the language catalogue,
    // and the languages' codes beside them. The catalogue's order follows
    // the interface language, so where a code is stored it decides; the
    // indexes stay for the stores that hold nothing else.
    int lastSource;
    int lastDestination;
    QString lastSourceCode;
    QString lastDestinationCode;
    // Whether LastDst is in the store at all: not on the first start.
    bool lastDestinationStored;

    // Written by SaveSourceDialog and SaveDestinationDialog: the folder
    // (ending with a separator) and the 1-based filter index last used in the
    // Open and Save dialogs. Absent until first written: the dialog's own
    // defaults apply. A save writes those of its pair that hold a value.
    std::optional<QString> srcDir;
    std::optional<int> srcType;
    std::optional<QString> dstDir;
    std::optional<int> dstType;

    // Read only: the program's web site (Links\Website), and the service's
    // address and time-out, valid ones only.
    QString website;
    // Whether HTML documents may fetch images and the like from the network
    // (Documents\RemoteContent); off unless switched on in the store.
    bool remoteContent;
    TServiceSettings service;
    // A stored address or time-out that cannot be used, named with its value;
    // service then holds the default in its place, which is not to be used.
    QString serviceAddressError;
    QString serviceTimeoutError;
    QString serviceEngineError; // a stored engine that is none of ours; web is used

    // What Load found: the values stored with another type or size than
    // their own, which read as absent and are not written back until set;
    // the number of lines of the store that could not be read; and why the
    // store cannot be written, empty when it can.
    QStringList ignoredValues;
    int unreadLines = 0;
    QString saveRefusal;

    // The defaults, as on an empty store.
    TOptions();

    // False, with the options unchanged, when the settings key had to be
    // created and could not be. Reads the store's file once.
    bool Load(TLoadMode mode = TLoadMode::ReadOnly, QString *error = nullptr);

    // Each save writes all its values, of the settings key and its subkeys,
    // in one replace of the store's file, and only when one of them changed.

    bool SaveWindowState(QString *error = nullptr) const;
    bool SaveOptionsPage(QString *error = nullptr) const;
    // "Keep history" and "Reuse earlier translations", under the History
    // subkey; the Options page's Save writes them after its own values.
    bool SaveHistory(QString *error = nullptr) const;
    bool SaveLastLanguages(QString *error = nullptr) const;
    // Takes the pair chosen last, by places and codes, and saves it. A store
    // that cannot be written was said once at start; the saves made on the
    // way are not said again.
    void StoreLastLanguages(
        int source, const QString &sourceCode, int destination, const QString &destinationCode);
    // The engine, its server's address and key, and the offline fallback,
    // under the Service subkey; a key makes the file the user's alone.
    bool SaveEngine(QString *error = nullptr) const;
    bool SaveSourceDialog(QString *error = nullptr) const;
    bool SaveDestinationDialog(QString *error = nullptr) const;

    // The service settings to use: the stored ones under the environment's
    // overrides. Returns why they cannot be used, naming the setting and its
    // value; empty when they can.
    QString ServiceWithEnvironment(TServiceSettings &settings) const;

    // The copies of a damaged store file that saves kept aside since the
    // last call, for the user to be told where they are.
    static QStringList TakeDamagedCopies();

private:
    bool Write(QList<TRegValue> values, QString *error, const QString &key = QString()) const;
    // The values of the settings key (path empty) and of its subkeys, in one
    // write.
    bool Write(QList<TRegKeyData> keys, QString *error) const;
    static QVariant Stored(const TOptions &options, const QString &name);

    // The options as loaded, and the case-folded names of the values that
    // could not be read and are kept on disk until set.
    std::shared_ptr<const TOptions> FLoaded;
    mutable QSet<QString> FKept;
    // What SaveWindowState wrote last.
    mutable std::optional<QList<TRegKeyData>> FWindowSaved;
};
