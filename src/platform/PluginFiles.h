#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <QThread>

// Where a loadable part of the programs (a plugin file name such as
// "quillory-docview.so") is looked for: beside the program's libraries,
// relative to the executable (../lib/quillory, also in the build folder, and
// ../lib/<multiarch triplet>/quillory), first match wins. Needs the
// application object for the executable's folder.
QStringList PluginFiles(const QString &fileName);

// The application keeps a loader, and its plugin with it, until it ends. A
// loader made on another thread (the office's, for the spreadsheet bridge)
// cannot be given a parent there: it goes to the application's thread and
// is taken in there.
inline void KeepPluginLoader(QObject *loader)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        loader->setParent(app);
        return;
    }
    loader->moveToThread(app->thread());
    QMetaObject::invokeMethod(
        app, [loader, app] { loader->setParent(app); }, Qt::QueuedConnection);
}

// The first of PluginFiles(fileName) that loads and offers the interface T.
// It stays loaded until the program ends. Nothing when none does; then
// errors holds the loader's reason for each file that was there but failed,
// in the order they were tried.
template<typename T> T *LoadPlugin(const QString &fileName, QStringList *errors = nullptr)
{
    for (const QString &file : PluginFiles(fileName)) {
        if (!QFileInfo::exists(file))
            continue;
        auto *loader = new QPluginLoader(file);
        if (auto *found = qobject_cast<T *>(loader->instance())) {
            KeepPluginLoader(loader);
            return found;
        }
        if (errors)
            errors->append(loader->errorString());
        delete loader;
    }
    return nullptr;
}
