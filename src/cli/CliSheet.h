#pragma once

#include <QString>

class THistory;
struct TServiceSettings;

// What quillory-cli --sheet is asked to do.
struct TSheetRequest
{
    QString Book; // the workbook file
    QString Worksheet;
    bool Rows = false; // the selection names rows, else columns
    QString Selection; // "B,D" or "2,4-7"
    bool AsComment = false;
    bool Backup = false;
    QString From;
    QString To;
};

// quillory-cli --sheet: translates the chosen columns or rows of a worksheet
// in a headless office of its own, started for this and stopped after, and
// saves the workbook in place in its own format. Runs the application's
// event loop until done; gives the exit code.
// With a history, the run is kept in it as one entry.
int RunSheetTranslation(const TSheetRequest &request, const TServiceSettings &settings, bool verbose,
    THistory *history = nullptr);
