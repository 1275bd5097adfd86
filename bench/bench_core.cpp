// Figures of the core data: loading the interface language data and choosing
// a section, settings reads and writes on a store of 200 values, the load of
// every option from that store, and the start and quit on a 27 MB store.

#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "options/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Times each call of work(i) and returns the middle time, so a slow first run hardly counts. With
// an even number of runs it is the upper of the two middle values: 50 runs give times[25], 5 runs
// give times[2]. There must be at least one run.
template<typename F> double MedianMs(int runs, F &&work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    qsizetype entries = 0;
    const double load = MedianMs(50, [&](int) {
        const auto lines = LoadLanguageData(u"0C04"_s);
        const TLanguageSection section(lines.value_or(QStringList()));
        entries = FillCatalogue(section).size();
    });
    std::printf("Language data: load, unscramble, choose the last section and fill its catalogue "
                "(%lld entries): median %.3f ms (limit 5 ms)\n",
        static_cast<long long>(entries), load);

    QTemporaryDir dir;
    // Set before the first TRegistry is made, so that the store goes to the temporary folder and
    // not among the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    {
        // The names run from Value0 to Value199, the same that the i % 200 of the timed runs below
        // asks for.
        TRegistry reg;
        reg.OpenKey(SettingsKeyPath, true);
        for (int i = 0; i < 200; ++i)
            reg.WriteString(u"Value%1"_s.arg(i), u"some stored text number %1"_s.arg(i));
    }
    const double read = MedianMs(200, [](int i) {
        TRegistry reg;
        reg.OpenKey(SettingsKeyPath, true);
        (void)reg.ReadString(u"Value%1"_s.arg(i % 200));
    });
    // The 200 runs write to 200 different names that are already there, so the store does not grow
    // while it is measured.
    const double write = MedianMs(200, [](int i) {
        TRegistry reg;
        reg.OpenKey(SettingsKeyPath, true);
        reg.WriteInteger(u"Value%1"_s.arg(i % 200), i);
    });
    std::printf("Settings on a store of 200 values: read (open key, read) median %.3f ms, "
                "write (open key, write) median %.3f ms (limit 2 ms each)\n",
        read, write);
    const double options = MedianMs(200, [](int) {
        TOptions loaded;
        (void)loaded.Load();
    });
    std::printf("Options on a store of 200 values: load every option median %.3f ms\n", options);

    // A store grown large by other keys: the window's start reads it once,
    // its quit writes it once.
    {
        // The text of the store is put together here and written straight to its file, which is
        // far quicker than setting each value. A key with its ten values takes about 1.1 KB, so
        // the loop makes some 25,000 keys.
        QByteArray big = "REGEDIT4\n";
        const QByteArray text(96, 'x');
        for (int k = 0; big.size() < 27 * 1024 * 1024; ++k) {
            big += "\n[HKEY_CURRENT_USER\\Software\\Other\\Key" + QByteArray::number(k) + "]\n";
            for (int v = 0; v < 10; ++v)
                big += "\"Value" + QByteArray::number(v) + "\"=\"" + text + "\"\n";
        }
        // The program's own key comes last, behind all the others in the file.
        big += "\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n\"Watch\"=dword:00000000\n";
        QFile file(TRegistry::StoreFolder() + u"/user.reg"_s);
        // Truncating drops the 200 values of the earlier figures.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write(big);
        file.close();
        TOptions window;
        const double start = MedianMs(5, [&](int) { (void)window.Load(TOptions::TLoadMode::CreateKey); });
        // The quit saves the window's place too, as the window does.
        window.windowBounds = QRect(40, 50, 700, 600);
        // The flag changes with each run, true, false, true, false, true, so no save carries the
        // same state as the one before.
        const double quit = MedianMs(5, [&](int i) {
            window.watch = i % 2 == 0;
            (void)window.SaveWindowState();
        });
        std::printf("Options on a store of %.1f MB: start (load every option) median %.1f ms, "
                    "quit (save the window state) median %.1f ms (limit 1000 ms each)\n",
            double(big.size()) / (1024 * 1024), start, quit);
    }
    return 0;
}
