#pragma once

#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <memory>
#include <stdexcept>

// What the spreadsheet application refused, or why it could not be reached;
// the message is the office's own words where it gave any.
class ESpreadsheetError : public std::runtime_error
{
public:
    explicit ESpreadsheetError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString Message() const { return QString::fromUtf8(what()); }
};

// One worksheet of an open workbook. Rows and columns count from 1; a cell
// address is a column name and a row number ("C12").
class TWorksheet
{
public:
    virtual ~TWorksheet() = default;

    virtual QString Name() = 0;
    // The cell's text as the office shows it: numbers and dates formatted,
    // formulas' results; empty for an empty cell.
    virtual QString CellText(int row, int column) = 0;
    // The cell holds text from now on; a formula or number it held is gone.
    virtual void SetCellText(int row, int column, const QString &text) = 0;
    // The last row that holds anything, 0 for an empty sheet.
    virtual int UsedRows() = 0;

    // The cell's comment, empty when it has none.
    virtual QString CommentText(const QString &address) = 0;
    virtual bool CommentVisible(const QString &address) = 0;
    // Removes the cell's comment; false when it had none.
    virtual bool DeleteComment(const QString &address) = 0;
    virtual void AddComment(const QString &address, const QString &text) = 0;
    // The comment shows only while the pointer rests on its cell.
    virtual void HideComment(const QString &address) = 0;
    // The cell becomes the selection in the workbook's window.
    virtual void Select(const QString &address) = 0;
};

// One workbook open in the office.
class TWorkbook
{
public:
    virtual ~TWorkbook() = default;

    virtual QString Name() = 0;
    // The workbook file's full path, or its name alone when it was never saved.
    virtual QString FullName() = 0;
    // Writes a copy of the workbook as it is now, in its own format; the
    // open workbook keeps its file and its unsaved changes.
    virtual void SaveCopyAs(const QString &path) = 0;
    // Writes the workbook to its own file in its own format.
    virtual void Save() = 0;
    virtual void Close() = 0;

    // The worksheets in tab order.
    virtual QStringList SheetNames() = 0;
    // Empty when there is none.
    virtual QString ActiveSheetName() = 0;
    virtual std::unique_ptr<TWorksheet> Sheet(int index) = 0;

    // The workbook's window takes input, or not.
    virtual void SetWindowEnabled(bool enabled) = 0;
    virtual bool WindowEnabled() = 0;
};

// The office as reached by one attach: made for one command and let go at its
// end, so that the user may close the office at any time.
class TSpreadsheetApp
{
public:
    virtual ~TSpreadsheetApp() = default;

    // The open workbooks in the order they were opened, by the names the
    // office shows.
    virtual QStringList WorkbookNames() = 0;
    // Empty when no workbook is active.
    virtual QString ActiveWorkbookName() = 0;
    virtual std::unique_ptr<TWorkbook> Workbook(int index) = 0;

    // Opens a workbook file, in a window of its own unless hidden.
    virtual std::unique_ptr<TWorkbook> OpenWorkbook(const QString &path, bool hidden = true) = 0;
    // Asks the office to quit.
    virtual void QuitOffice() = 0;
};

// The way to the spreadsheet application the user runs. It never starts
// one: with no office running, Attach throws.
class TSpreadsheetBridge
{
public:
    virtual ~TSpreadsheetBridge() = default;
    virtual std::unique_ptr<TSpreadsheetApp> Attach() = 0;
    // Whether the office answers, without attaching to it.
    virtual bool OfficeRuns() = 0;
};

// What the spreadsheet plugin offers: a new bridge to the office of a
// profile (a file URL).
class TSpreadsheetBridgeFactory
{
public:
    virtual ~TSpreadsheetBridgeFactory() = default;
    virtual std::unique_ptr<TSpreadsheetBridge> CreateBridge(const QString &profileUrl) = 0;
};

#define TSpreadsheetBridgeFactory_iid "org.quillory.SpreadsheetBridgeFactory/1"
Q_DECLARE_INTERFACE(TSpreadsheetBridgeFactory, TSpreadsheetBridgeFactory_iid)

// The bridge this build was made with (CMake chooses it), to the office of
// the given profile (a file URL), or of the user's own profile when empty;
// the null one where there is none, which finds no office.
//
// The LibreOffice bridge lives in the plugin quillory-unobridge.so (looked
// for as PluginFiles() says), opened when a bridge is first asked for the
// office (OfficeRuns, Attach), after the office's
// public UNO libraries were opened by their full paths in its program
// folder, where they find their private companions; no program searches
// that folder for libraries. When the office's libraries or the plugin are
// missing, the null bridge, with one warning.
std::unique_ptr<TSpreadsheetBridge> CreateSpreadsheetBridge(const QString &profileUrl = {});

// The profile of the user's own office: QUILLORY_OFFICE_PROFILE when set,
// else LibreOffice's default under the user's configuration folder.
QString DefaultOfficeProfileUrl();

// Whether this build can reach an office at all.
bool SpreadsheetBridgeAvailable();
