#include "panes/DocumentView.h"

#include "platform/PluginFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QtGlobal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString PluginFile = u"quillory-docview.so"_s;

// The browser engine refuses to start as root inside its sandbox; without
// the sandbox switched off, the panes keep to their text view.
bool EngineCanStart()
{
    if (geteuid() != 0)
        return true;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--no-sandbox"_s);
}

QString &UnavailableReason()
{
    static QString reason;
    return reason;
}

} // namespace

QStringList DocumentViewPluginFiles()
{
    return PluginFiles(PluginFile);
}

TDocumentViewFactory *DocumentViewFactory()
{
    static TDocumentViewFactory *factory = []() -> TDocumentViewFactory * {
        if (!EngineCanStart()) {
            UnavailableReason() = u"the browser engine cannot run as root in its sandbox"_s;
            qWarning("Documents are shown as text: %s", qUtf8Printable(UnavailableReason()));
            return nullptr;
        }
        for (const QString &file : DocumentViewPluginFiles()) {
            if (!QFileInfo::exists(file))
                continue;
            // The loader stays: the plugin is used until the program ends.
            auto *loader = new QPluginLoader(file, qApp);
            if (auto *found = qobject_cast<TDocumentViewFactory *>(loader->instance()))
                return found;
            UnavailableReason() = loader->errorString();
            qWarning("Documents are shown as text: %s", qUtf8Printable(UnavailableReason()));
            delete loader;
        }
        if (UnavailableReason().isEmpty())
            UnavailableReason() = u"the document view %1 is not installed"_s.arg(PluginFile);
        return nullptr;
    }();
    return factory;
}

bool RunsAsRoot()
{
    return geteuid() == 0;
}

QString DocumentViewUnavailableReason()
{
    DocumentViewFactory();
    return UnavailableReason();
}
