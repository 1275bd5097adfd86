/*
 * Opens Qt's print dialog without blocking and, once the user accepts it, hands the configured
 * printer to the caller's print callback.
 */
#include "panes/PrintDialogs.h"

#include <QObject>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// The print dialog of Qt's print support.
class TQtPrintDialogs final : public QObject, public TPrintDialogs
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TPrintDialogs_iid)
    Q_INTERFACES(TPrintDialogs)

public:
    void Open(QWidget *parent, int resolution, TPrint print) override
    {
        // Shared, because open() returns at once: the dialog holds a bare pointer, and the
        // lambda's copy keeps the printer alive until then.
        auto printer = std::make_shared<QPrinter>();
        if (resolution > 0)
            printer->setResolution(resolution);
        auto *dialog = new QPrintDialog(printer.get(), parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::accepted, dialog,
            [printer, print = std::move(print)] { print(printer.get(), printer.get(), printer); });
        dialog->open();
    }
};

} // namespace

#include "QtPrintDialogs.moc"
