#include "excel/SpreadsheetBridge.h"

#include "platform/ConfigFolder.h"

#include <QUrl>

#if defined(QUILLORY_SPREADSHEET_UNO)
#include "excel/UnoSpreadsheet.h"
using TSpreadsheetBridgeImpl = TUnoSpreadsheetBridge;
constexpr bool BridgeAvailable = true;
#else
#include "excel/NullSpreadsheet.h"
using TSpreadsheetBridgeImpl = TNullSpreadsheetBridge;
constexpr bool BridgeAvailable = false;
#endif

QString DefaultOfficeProfileUrl()
{
    const QString given = qEnvironmentVariable("QUILLORY_OFFICE_PROFILE");
    if (!given.isEmpty())
        return given;
    // LibreOffice keeps its profile as $SYSUSERCONFIG/libreoffice/4.
    return QUrl::fromLocalFile(ConfigFolder() + QStringLiteral("/libreoffice/4"))
        .toString(QUrl::FullyEncoded);
}

std::unique_ptr<TSpreadsheetBridge> CreateSpreadsheetBridge(const QString &profileUrl)
{
#if defined(QUILLORY_SPREADSHEET_UNO)
    return std::make_unique<TSpreadsheetBridgeImpl>(
        profileUrl.isEmpty() ? DefaultOfficeProfileUrl() : profileUrl);
#else
    Q_UNUSED(profileUrl);
    return std::make_unique<TSpreadsheetBridgeImpl>();
#endif
}

bool SpreadsheetBridgeAvailable()
{
    return BridgeAvailable;
}
