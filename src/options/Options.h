#pragma once

#include "engine/ServiceSettings.h"

#include <QString>

// The program's settings as named fields, loaded from and saved to the
// settings key. Each save writes one group of values, the ones a command
// changes.
struct TOptions
{
    bool watch = false;
    bool autoCopy = false;
    bool transCol = true;
    bool asComment = false;
    bool backup = false;
    int skin = 0;
    bool minClose = false;
    bool htmlToText = true;
    QString hotkeyShow;
    QString hotkeyTrans;
    int lastSource = 0;
    int lastDestination = 0;
    QString srcDir;
    int srcType = 1;
    QString dstDir;
    int dstType = 1;
    QString website;
    TServiceSettings service;

    void Load();
    void LoadOptionsPage();
    bool SaveWindowState(QString *error = nullptr) const;
    bool SaveOptionsPage(QString *error = nullptr) const;
    bool SaveLastLanguages(QString *error = nullptr) const;
    bool SaveSourceDialog(QString *error = nullptr) const;
    bool SaveDestinationDialog(QString *error = nullptr) const;
};
