#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The program's face is Tahoma. The Tahoma-compatible font of Wine
// (Debian's fonts-wine) is used where it is installed: as the font loader put
// it into the font configuration, or else loaded into the application's font
// database here; otherwise DejaVu Sans stands in. Returns the family to use.
QString LoadProgramFont();

// Reads the system's font configuration on a thread of its own from the
// moment it is made, so that a start pays for it on a second core while it
// connects to the display, and puts the program's faces into it there, where
// LoadProgramFont finds them. ApplicationMade(), called once the application
// object exists and before the first font is asked for, waits for that and
// lets the same thread fill the application's font database (whose functions
// are safe from any thread) while the window is being built, and then run
// the further job it is given. Finish() waits for the thread, and must come
// before the application object goes; the destructor finishes too.
class TFontConfigLoader
{
public:
    TFontConfigLoader();
    ~TFontConfigLoader();
    TFontConfigLoader(const TFontConfigLoader &) = delete;
    TFontConfigLoader &operator=(const TFontConfigLoader &) = delete;

    void ApplicationMade(std::function<void()> then = {});
    void Finish();

private:
    enum class TStage
    {
        Configuring,
        Configured,
        ApplicationMade,
        Ending,
    };

    void Run();

    std::mutex FMutex;
    std::condition_variable FStageChanged;
    TStage FStage = TStage::Configuring;
    std::function<void()> FThen;
    std::thread FThread;
};
