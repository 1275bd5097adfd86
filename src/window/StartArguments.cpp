#include "window/StartArguments.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

TStartArguments ParseStartArguments(const QStringList &args)
{
    TStartArguments result;
    for (const QString &arg : args) {
        // "Start" is the login entry's word, even beside a file of that name.
        if (arg != u"Start"_s && QFileInfo(arg).isFile())
            result.Files.append(arg);
    }
    result.Hidden = !args.isEmpty() && result.Files.isEmpty();
    return result;
}
