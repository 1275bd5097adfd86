#pragma once

#include "excel/SpreadsheetBridge.h"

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

    // The office's single-instance pipe and the pipe Quillory asks it to
    // listen on, as socket paths.
    QString OfficePipePath() const;
    QString AcceptPipeName() const;
    // Whether a pipe of this user's of that name answers.
    static bool PipeAnswers(const QString &name);
    static QString PipePath(const QString &name);

private:
    QString FProfileUrl;
    QString FProfileHash;
};

// The folder of the office's programs (soffice, soffice.bin) this build uses.
QString OfficeProgramFolder();
