/*
 * Looks for the document view factory once per process and keeps the answer, null included, so a
 * plugin installed while the program runs is found only after a restart. A failed attempt leaves
 * its reason in a string shared by the functions here.
 */
#include "panes/DocumentView.h"

#include "platform/PluginFiles.h"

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
    // Being set is enough: an empty value or 0 counts too.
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

TDocumentViewFactory *DocumentViewFactory()
{
    static TDocumentViewFactory *factory = []() -> TDocumentViewFactory * {
        if (!EngineCanStart()) {
            UnavailableReason() = u"the browser engine cannot run as root in its sandbox"_s;
            qWarning("Documents are shown as text: %s", qUtf8Printable(UnavailableReason()));
            return nullptr;
        }
        QStringList errors;
        if (auto *found = LoadPlugin<TDocumentViewFactory>(PluginFile, &errors))
            return found;
        // Each error overwrites the one before, so the reason kept is the last one, while the log
        // gets them all.
        for (const QString &error : std::as_const(errors)) {
            UnavailableReason() = error;
            qWarning("Documents are shown as text: %s", qUtf8Printable(error));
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
    // The attempt has to come first: until it is made the reason is empty, which callers read as a
    // view that can be had.
    DocumentViewFactory();
    return UnavailableReason();
}
