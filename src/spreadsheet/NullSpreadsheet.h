#pragma once

#include "spreadsheet/SpreadsheetBridge.h"

// Where the build has no way to an office: no office ever runs.
class TNullSpreadsheetBridge : public TSpreadsheetBridge
{
public:
    std::unique_ptr<TSpreadsheetApp> Attach() override;
    bool OfficeRuns() override { return false; }
};
