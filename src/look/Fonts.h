#pragma once

#include <QString>

#include <thread>

// The program's face is Tahoma. The Tahoma-compatible font of Wine
// (Debian's fonts-wine) is loaded into the application's font database where
// it is installed; otherwise DejaVu Sans stands in. Returns the family to use.
QString LoadProgramFont();

// Reads the system's font configuration on a thread of its own from the
// moment it is made, so that a start pays for it on a second core while it
// connects to the display; Wait() before the first font is asked for. The
// destructor waits too.
class TFontConfigLoader
{
public:
    TFontConfigLoader();
    ~TFontConfigLoader();
    TFontConfigLoader(const TFontConfigLoader &) = delete;
    TFontConfigLoader &operator=(const TFontConfigLoader &) = delete;

    void Wait();

private:
    std::thread FThread;
};
