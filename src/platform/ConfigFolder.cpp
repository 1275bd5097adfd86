/*
 * Reads the environment afresh on each call, and neither creates the folder nor checks that it
 * exists.
 */
#include "platform/ConfigFolder.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString ConfigFolder()
{
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        return QDir::homePath() + u"/.config"_s;
    return base;
}
