#pragma once

#include <QString>

#include <thread>

// The program's face is Tahoma. The Tahoma-compatible font of Wine
// (Debian's fonts-wine) is used where it is installed: as the font loader put
// it into the font configuration, or else loaded into the application's font
// database here; otherwise DejaVu Sans stands in. Returns the family to use.
QString LoadProgramFont();

// Reads the system's font configuration on a thread of its own from the
// moment it is made, so that a start pays for it on a second core while it
// connects to the display, and puts the program's faces into it there, where
// LoadProgramFont finds them; Wait() before the first font is asked for. The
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
