#include "panes/PrintDialogs.h"

#include "platform/PluginFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>

using namespace Qt::StringLiterals;

TPrintDialogs *PrintDialogs(QString *error)
{
    static QString reason;
    static TPrintDialogs *dialogs = []() -> TPrintDialogs * {
        const QString name = u"quillory-print.so"_s;
        for (const QString &file : PluginFiles(name)) {
            if (!QFileInfo::exists(file))
                continue;
            // The loader stays: the plugin is used until the program ends.
            auto *loader = new QPluginLoader(file, QCoreApplication::instance());
            if (auto *found = qobject_cast<TPrintDialogs *>(loader->instance()))
                return found;
            reason = loader->errorString();
            delete loader;
        }
        if (reason.isEmpty())
            reason = u"the print dialog %1 is not installed"_s.arg(name);
        return nullptr;
    }();
    if (!dialogs && error)
        *error = reason;
    return dialogs;
}
