#include "look/Fonts.h"

#include <QFile>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

using namespace Qt::StringLiterals;

QString LoadProgramFont()
{
    static const QString family = [] {
        QString tahoma;
        for (const QString &file :
            {u"/usr/share/wine/fonts/tahoma.ttf"_s, u"/usr/share/wine/fonts/tahomabd.ttf"_s}) {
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
    : FThread([] { FcInit(); })
{ }

TFontConfigLoader::~TFontConfigLoader()
{
    Wait();
}

void TFontConfigLoader::Wait()
{
    if (FThread.joinable())
        FThread.join();
}
