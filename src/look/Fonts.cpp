#include "look/Fonts.h"

#include <QFile>
#include <QFontDatabase>

#include <atomic>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Wine's Tahoma, regular and bold.
constexpr const char *ProgramFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};
constexpr auto ProgramFontFamily = u"Tahoma";

// Set once the font loader has put the regular face into the configuration.
std::atomic<bool> ProgramFontConfigured {false};

} // namespace

QString LoadProgramFont()
{
    static const QString family = [] {
        // The font loader put the faces where the font database finds them
        // among the system's own.
        if (ProgramFontConfigured.load())
            return QString::fromUtf16(ProgramFontFamily);
        QString tahoma;
        for (const char *name : ProgramFontFiles) {
            const QString file = QString::fromLatin1(name);
            if (!QFile::exists(file))
                continue;
            const int id = QFontDatabase::addApplicationFont(file);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (tahoma.isEmpty() && !families.isEmpty())
                tahoma = families.first();
        }
        return tahoma.isEmpty() ? u"DejaVu Sans"_s : tahoma;
    }();
    return family;
}

TFontConfigLoader::TFontConfigLoader()
    : FThread(&TFontConfigLoader::Run, this)
{ }

TFontConfigLoader::~TFontConfigLoader()
{
    Finish();
}

void TFontConfigLoader::Finish()
{
    {
        std::lock_guard lock(FMutex);
        if (FStage != TStage::ApplicationMade)
            FStage = TStage::Ending;
    }
    FStageChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TFontConfigLoader::ApplicationMade(std::function<void()> then)
{
    {
        std::unique_lock lock(FMutex);
        FStageChanged.wait(lock, [this] { return FStage != TStage::Configuring; });
        if (FStage == TStage::Configured) {
            FStage = TStage::ApplicationMade;
            FThen = std::move(then);
        }
    }
    FStageChanged.notify_all();
}

void TFontConfigLoader::Run()
{
    FcInit();
    // The program's faces join the configuration here, beside the system's,
    // rather than the application's font database reading them on the
    // window's thread.
    const auto add = [](const char *file) {
        return ::access(file, R_OK) == 0
            && FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(file));
    };
    if (add(ProgramFontFiles[0])) {
        add(ProgramFontFiles[1]);
        ProgramFontConfigured.store(true);
    }
    {
        std::unique_lock lock(FMutex);
        if (FStage == TStage::Configuring)
            FStage = TStage::Configured;
        FStageChanged.notify_all();
        FStageChanged.wait(lock, [this] { return FStage != TStage::Configured; });
        if (FStage == TStage::Ending)
            return;
    }
    // The database reads the configuration's faces once, under its own lock;
    // the window's first font waits for it if it comes sooner.
    QFontDatabase::families();
    if (FThen)
        FThen();
}
