/*
 * Opens file dialogs and error boxes without blocking the caller. The two TQtFileDialogs methods
 * set up a QFileDialog and pass it to OpenDialog, which connects the answer to done and opens it.
 * Filter numbers are 1-based at the interface and 0-based in the filter list, and IndexOf converts
 * back. ShowError consults a process-wide hook before it makes a box.
 */
#include "look/FileDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const QString &)> &ErrorHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

int IndexOf(const QStringList &filters, const QString &filter)
{
    const qsizetype index = filters.indexOf(filter);
    // A filter that is not in the list counts as the first, so the result is at least 1.
    return index < 0 ? 1 : int(index) + 1;
}

} // namespace

namespace {

// Shows the dialog without waiting for it; its answer goes to done.
void OpenDialog(QFileDialog *dialog, const QStringList &filters, int filterIndex, TFileDialogs::TDone done)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilters(filters);
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog->selectNameFilter(filters.at(filterIndex - 1));
    // On cancel the caller gets back the filter number it passed in, even if the user picked
    // another filter meanwhile. The captured done lives as long as the dialog, which deletes
    // itself after closing.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, filters, filterIndex, done](int result) {
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            done(QString(), filterIndex);
        else
            done(dialog->selectedFiles().first(), IndexOf(filters, dialog->selectedNameFilter()));
    });
    dialog->open();
}

} // namespace

void TQtFileDialogs::GetOpenFileName(
    QWidget *parent, const QString &folder, const QStringList &filters, int filterIndex, TDone done)
{
    auto *dialog = new QFileDialog(parent, QString(), folder);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog(dialog, filters, filterIndex, std::move(done));
}

void TQtFileDialogs::GetSaveFileName(
    QWidget *parent, const QString &folder, const QStringList &filters, int filterIndex, TDone done)
{
    auto *dialog = new QFileDialog(parent, QString(), folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"txt"_s);
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
        [dialog, filters](const QString &filter) { dlgSaveTypeChange(dialog, IndexOf(filters, filter)); });
    // Sets the suffix for the starting filter, before the user has changed anything; an index out
    // of range keeps "txt".
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dlgSaveTypeChange(dialog, filterIndex);
    OpenDialog(dialog, filters, filterIndex, std::move(done));
}

void dlgSaveTypeChange(QFileDialog *dialog, int filterIndex)
{
    // Qt adds the default suffix only to a name typed without one. Filter 2 gives "htm", and every
    // other index "txt".
    dialog->setDefaultSuffix(filterIndex == 2 ? u"htm"_s : u"txt"_s);
}

void ShowError(QWidget *parent, const QString &text)
{
    if (ErrorHook()) {
        ErrorHook()(text);
        return;
    }
    // Shown without waiting for it to close.
    auto *box = new QMessageBox(QMessageBox::Critical, QString(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void SetErrorHook(std::function<void(const QString &)> hook)
{
    // An empty function removes the hook, and ShowError goes back to showing its box.
    ErrorHook() = std::move(hook);
}
