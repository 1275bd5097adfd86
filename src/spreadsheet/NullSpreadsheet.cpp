/*
 * Attaching always throws ESpreadsheetError, so callers never receive a null application.
 */
#include "spreadsheet/NullSpreadsheet.h"

std::unique_ptr<TSpreadsheetApp> TNullSpreadsheetBridge::Attach()
{
    throw ESpreadsheetError(QStringLiteral("This build of Quillory reaches no spreadsheet application"));
}
