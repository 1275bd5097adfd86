/*
 * Tries the installed folder first, then the build's where one is compiled in, and returns the
 * first that is a directory, with links and ".." resolved.
 */
#include "platform/DataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString DataDirFrom(const QString &executableFolder)
{
    const QFileInfo installed(executableFolder + u"/../share/quillory"_s);
    if (installed.isDir())
        return installed.canonicalFilePath();
#ifdef QUILLORY_BUILD_DATA_DIR
    const QFileInfo build(QStringLiteral(QUILLORY_BUILD_DATA_DIR));
    if (build.isDir())
        return build.canonicalFilePath();
#endif
    return {};
}

QString DataDir()
{
    return DataDirFrom(QCoreApplication::applicationDirPath());
}
