// A second copy of the program as far as the settings store is concerned:
//   store-helper hold FILE    takes the store's lock on FILE (user.reg or
//                             machine.reg in the store's folder), says "held",
//                             and keeps it until its standard input ends;
//   store-helper save-window X Y W H
//                             loads the options, changes the window state
//                             (the check boxes turned over, the bounds given)
//                             and saves it as a quit does, then says "saved".

#include "options/Options.h"
#include "options/Registry.h"

#include <QDir>
#include <QLockFile>
#include <QRect>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        QDir().mkpath(TRegistry::StoreFolder());
        QLockFile lock(
            TRegistry::StoreFolder() + u'/' + QString::fromLocal8Bit(argv[2]) + QStringLiteral(".lock"));
        if (!lock.tryLock(10000))
            return 2;
        std::printf("held\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) { }
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "save-window") == 0) {
        TOptions options;
        if (!options.Load())
            return 2;
        options.watch = !options.watch;
        options.backup = !options.backup;
        options.windowBounds =
            QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
        options.windowMaximized = !options.windowMaximized;
        QString error;
        if (!options.SaveWindowState(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("saved\n");
        return 0;
    }
    std::fprintf(stderr, "usage: store-helper hold FILE | save-window X Y W H\n");
    return 2;
}
