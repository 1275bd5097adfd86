#pragma once

#include "engine/ServiceSettings.h"

#include <QString>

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

    // Written by SaveOptionsPage.
    bool minClose;
    bool htmlToText;
    QString hotkeyShow;
    QString hotkeyTrans;

    // Written by SaveLastLanguages: indexes into the language catalogue.
    int lastSource;
    int lastDestination;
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
    TServiceSettings service;

    // The defaults, as on an empty store.
    TOptions();

    // False, with the options unchanged, when the settings key had to be
    // created and could not be.
    bool Load(TLoadMode mode = TLoadMode::ReadOnly, QString *error = nullptr);

    bool SaveWindowState(QString *error = nullptr) const;
    bool SaveOptionsPage(QString *error = nullptr) const;
    bool SaveLastLanguages(QString *error = nullptr) const;
    bool SaveSourceDialog(QString *error = nullptr) const;
    bool SaveDestinationDialog(QString *error = nullptr) const;
};
