/*
 * Loads the print dialog plugin on the first call and gives later callers the same result.
 */
#include "panes/PrintDialogs.h"

#include "platform/PluginFiles.h"

using namespace Qt::StringLiterals;

TPrintDialogs *PrintDialogs(QString *error)
{
    static QString reason;
    // A failed load is kept too: later calls return nullptr with the same reason, without
    // retrying.
    static TPrintDialogs *dialogs = []() -> TPrintDialogs * {
        const QString name = u"quillory-print.so"_s;
        QStringList errors;
        if (auto *found = LoadPlugin<TPrintDialogs>(name, &errors))
            return found;
        reason = errors.isEmpty() ? u"the print dialog %1 is not installed"_s.arg(name) : errors.constLast();
        return nullptr;
    }();
    if (!dialogs && error)
        *error = reason;
    return dialogs;
}
