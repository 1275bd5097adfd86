#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// The print dialog of the panes. It lives in a plugin of its own,
// quillory-print.so, so that Qt's print support is loaded with the first
// print and not at every start.
class TPrintDialogs
{
public:
    // Called once the dialog is accepted, with the printer set up, as the
    // printer and as the paint device it is; the printer lives as long as a
    // copy of keep does.
    using TPrint =
        std::function<void(QPrinter *printer, QPagedPaintDevice *device, std::shared_ptr<void> keep)>;

    virtual ~TPrintDialogs() = default;

    // Opens the dialog over parent without waiting for it; a resolution of 0
    // keeps the printer's own.
    virtual void Open(QWidget *parent, int resolution, TPrint print) = 0;
};

#define TPrintDialogs_iid "io.github.quillory.PrintDialogs/1"
Q_DECLARE_INTERFACE(TPrintDialogs, TPrintDialogs_iid)

// The plugin's dialogs, loaded the first time they are asked for; nullptr,
// with the reason in error, when the plugin cannot be loaded.
TPrintDialogs *PrintDialogs(QString *error = nullptr);
