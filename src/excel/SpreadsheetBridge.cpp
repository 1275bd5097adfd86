#include "excel/SpreadsheetBridge.h"

#include "excel/NullSpreadsheet.h"
#include "platform/ConfigFolder.h"
#include "platform/PluginFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

#if defined(QUILLORY_SPREADSHEET_UNO)
constexpr bool BridgeAvailable = true;
#else
constexpr bool BridgeAvailable = false;
#endif

// What the plugin exports (excel/UnoSpreadsheet.h).
using TUnoBridgeFactory = TSpreadsheetBridge *(*)(const QString &profileUrl);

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

TUnoBridgeFactory OpenUnoBridge()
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
    for (const QString &file : PluginFiles(u"quillory-unobridge.so"_s)) {
        if (!QFileInfo::exists(file))
            continue;
        // The plugin stays open until the program ends.
        void *plugin = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin) {
            qWarning("Spreadsheets cannot be reached: %s", ::dlerror());
            continue;
        }
        if (void *found = ::dlsym(plugin, "QuilloryCreateUnoBridge"))
            return reinterpret_cast<TUnoBridgeFactory>(found);
        qWarning("Spreadsheets cannot be reached: %s has no bridge", qUtf8Printable(file));
    }
    qWarning("Spreadsheets cannot be reached: no quillory-unobridge.so in %s",
        qUtf8Printable(PluginFiles({}).join(u", "_s)));
    return nullptr;
}

// Opened on the first call, once for the process.
TUnoBridgeFactory UnoBridgeFactory()
{
    static const TUnoBridgeFactory factory = BridgeAvailable ? OpenUnoBridge() : nullptr;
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
            if (const TUnoBridgeFactory factory = UnoBridgeFactory())
                FInner.reset(factory(FProfileUrl));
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

QString OfficeProgramFolder()
{
    return QStringLiteral(QUILLORY_OFFICE_PROGRAM_DIR);
}

QString OfficePipePath(const QString &name)
{
    // Where the office's runtime puts a pipe of the user's.
    const QString folder = ::access("/tmp", W_OK) == 0 ? u"/tmp"_s : u"/var/tmp"_s;
    return u"%1/OSL_PIPE_%2_%3"_s.arg(folder).arg(::getuid()).arg(name);
}

bool OfficePipeAnswers(const QString &name)
{
    // A socket of another user's in the shared folder is no office of ours,
    // whatever its name.
    const QByteArray path = QFile::encodeName(OfficePipePath(name));
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return false;
    sockaddr_un address {};
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}
