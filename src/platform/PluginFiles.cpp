/*
 * Builds the candidate paths for a plugin from the executable's own folder, in order of
 * preference, without checking that they exist.
 */
#include "platform/PluginFiles.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

QStringList PluginFiles(const QString &fileName)
{
    const QDir bin(QCoreApplication::applicationDirPath());
    QStringList files {bin.filePath(u"../lib/quillory/"_s + fileName)};
#ifdef QUILLORY_LIB_ARCH
    files.append(bin.filePath(u"../lib/"_s + QStringLiteral(QUILLORY_LIB_ARCH) + u"/quillory/"_s + fileName));
#endif
    for (QString &file : files)
        file = QDir::cleanPath(file);
    return files;
}
