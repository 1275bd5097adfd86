#pragma once

#include "spreadsheet/PrivateOffice.h"
#include "spreadsheet/SpreadsheetBridge.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The workbooks of the spreadsheet tests: tests/data/sheets (CSV, and flat
// ODS where a CSV cannot say it) converted to xlsx by the office's own
// converter, once per test program.
class TSheetFixtures
{
public:
    bool Make(QString *error)
    {
        FFolder = std::make_unique<QTemporaryDir>();
        const QDir source(QStringLiteral(QUILLORY_TEST_DATA "/sheets"));
        QStringList files;
        for (const QString &name :
            source.entryList({QStringLiteral("*.csv"), QStringLiteral("*.fods")}, QDir::Files))
            files.append(source.filePath(name));
        if (!ConvertWithOffice(files, QStringLiteral("xlsx"), FFolder->path(), error))
            return false;
        for (const QString &file : std::as_const(files)) {
            if (!QFileInfo::exists(Path(QFileInfo(file).completeBaseName() + QStringLiteral(".xlsx")))) {
                *error = QStringLiteral("%1 was not converted").arg(file);
                return false;
            }
        }
        return true;
    }

    // A converted workbook by its file name ("scan.xlsx").
    QString Path(const QString &name) const { return FFolder->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> FFolder;
};

// Closes every workbook of the office, the last opened first, so that the
// next test starts with an office without workbooks.
inline void CloseAllWorkbooks(TSpreadsheetApp &app)
{
    for (int i = int(app.WorkbookNames().size()) - 1; i >= 0; --i)
        app.Workbook(i)->Close();
}
