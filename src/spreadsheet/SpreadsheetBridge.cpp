#include "spreadsheet/SpreadsheetBridge.h"

#include "platform/ConfigFolder.h"
#include "platform/PluginFiles.h"
#include "spreadsheet/NullSpreadsheet.h"
#include "spreadsheet/OfficePipes.h"

#include <QFile>
#include <QUrl>

#include <csignal>
#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

#if defined(QUILLORY_SPREADSHEET_UNO)
constexpr bool BridgeAvailable = true;
#else
constexpr bool BridgeAvailable = false;
#endif

// The office's public UNO libraries, each after those it needs. Opened from
// the office's own folder, their search path ($ORIGIN) finds the private
// libraries they need beside them; opened globally, they are the ones the
// plugin's own needs are met with.
const char *const OfficeLibraries[] = {
    "libuno_sal.so.3",
    "libuno_salhelpergcc3.so.3",
    "libuno_cppu.so.3",
    "libuno_cppuhelpergcc3.so.3",
};

const QString PluginFile = u"quillory-unobridge.so"_s;

TSpreadsheetBridgeFactory *OpenUnoBridge()
{
    // The office's pipes are written without MSG_NOSIGNAL: a write to an
    // office that has just gone away would end the program with SIGPIPE.
    // Ignored, the write fails and the bridge finds the office gone.
    std::signal(SIGPIPE, SIG_IGN);
    for (const char *library : OfficeLibraries) {
        const QByteArray path = QFile::encodeName(OfficeProgramFolder() + u'/' + QLatin1StringView(library));
        if (!::dlopen(path.constData(), RTLD_NOW | RTLD_GLOBAL)) {
            qWarning("Spreadsheets cannot be reached: the office's UNO libraries cannot be opened (%s)",
                ::dlerror());
            return nullptr;
        }
    }
    QStringList errors;
    if (auto *found = LoadPlugin<TSpreadsheetBridgeFactory>(PluginFile, &errors))
        return found;
    for (const QString &error : std::as_const(errors))
        qWarning("Spreadsheets cannot be reached: %s", qUtf8Printable(error));
    qWarning("Spreadsheets cannot be reached: no %s in %s", qUtf8Printable(PluginFile),
        qUtf8Printable(PluginFiles({}).join(u", "_s)));
    return nullptr;
}

// Opened on the first call, once for the process.
TSpreadsheetBridgeFactory *UnoBridgeFactory()
{
    static TSpreadsheetBridgeFactory *const factory = BridgeAvailable ? OpenUnoBridge() : nullptr;
    return factory;
}

// The bridge the programs hold: the plugin is opened when it is first asked
// for the office, not when a page that may ask is made.
class TPluginSpreadsheetBridge : public TSpreadsheetBridge
{
public:
    explicit TPluginSpreadsheetBridge(const QString &profileUrl)
        : FProfileUrl(profileUrl)
    { }

    std::unique_ptr<TSpreadsheetApp> Attach() override { return Inner().Attach(); }
    bool OfficeRuns() override { return Inner().OfficeRuns(); }

private:
    TSpreadsheetBridge &Inner()
    {
        if (!FInner) {
            if (TSpreadsheetBridgeFactory *factory = UnoBridgeFactory())
                FInner = factory->CreateBridge(FProfileUrl);
            else
                FInner = std::make_unique<TNullSpreadsheetBridge>();
        }
        return *FInner;
    }

    QString FProfileUrl;
    std::unique_ptr<TSpreadsheetBridge> FInner;
};

} // namespace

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
    if (!BridgeAvailable)
        return std::make_unique<TNullSpreadsheetBridge>();
    return std::make_unique<TPluginSpreadsheetBridge>(
        profileUrl.isEmpty() ? DefaultOfficeProfileUrl() : profileUrl);
}

bool SpreadsheetBridgeAvailable()
{
    return BridgeAvailable;
}
