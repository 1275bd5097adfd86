#pragma once

#include "spreadsheet/SpreadsheetBridge.h"

#include <QObject>

// LibreOffice Calc reached over UNO. The office of a profile runs when its
// single-instance pipe answers; it is then asked, through soffice, to listen
// on a pipe of this user's, and each attach is one UNO bridge over that pipe,
// disposed when the attach ends. Never TCP, and no office is ever started.
class TUnoSpreadsheetBridge : public TSpreadsheetBridge
{
public:
    // profileUrl: the office's user installation, a file URL.
    explicit TUnoSpreadsheetBridge(const QString &profileUrl);

    std::unique_ptr<TSpreadsheetApp> Attach() override;
    bool OfficeRuns() override;

    // The names of the office's single-instance pipe and of the pipe
    // Quillory asks it to listen on (OfficePipePath() makes them paths).
    QString OfficePipeName() const;
    QString AcceptPipeName() const;

private:
    QString FProfileUrl;
    QString FProfileHash;
};

// The plugin quillory-unobridge.so: bridges to the office of a profile.
class TUnoSpreadsheetPlugin : public QObject, public TSpreadsheetBridgeFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TSpreadsheetBridgeFactory_iid)
    Q_INTERFACES(TSpreadsheetBridgeFactory)

public:
    std::unique_ptr<TSpreadsheetBridge> CreateBridge(const QString &profileUrl) override;
};
