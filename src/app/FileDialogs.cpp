/*
 * Runs the open and save dialogs and reports errors in a message box or to a hook. Both dialogs
 * select the filter the caller's index names and, once accepted, write back the index of the
 * filter chosen. Cancelling returns an empty string and leaves the index as it was.
 */
#include "app/FileDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

// Returns a reference, so that SetErrorHook assigns the very object ShowError tests.
std::function<void(const QString &)> &ErrorHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Turns a place counted from 0 into an index counted from 1; a filter not in the list counts as
// the first.
int IndexOf(const QStringList &filters, const QString &filter)
{
    const qsizetype index = filters.indexOf(filter);
    return index < 0 ? 1 : int(index) + 1;
}

} // namespace

QString TQtFileDialogs::GetOpenFileName(
    QWidget *parent, const QString &folder, const QStringList &filters, int &filterIndex)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // An index out of range leaves the dialog's own choice of filter.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(filterIndex - 1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    filterIndex = IndexOf(filters, dialog.selectedNameFilter());
    return dialog.selectedFiles().first();
}

QString TQtFileDialogs::GetSaveFileName(
    QWidget *parent, const QString &folder, const QStringList &filters, int &filterIndex)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(u"txt"_s);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, &filters](const QString &filter) { dlgSaveTypeChange(&dialog, IndexOf(filters, filter)); });
    if (filterIndex >= 1 && filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters.at(filterIndex - 1));
        // Sets the suffix for the starting filter directly, without counting on selectNameFilter
        // to emit filterSelected.
        dlgSaveTypeChange(&dialog, filterIndex);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    filterIndex = IndexOf(filters, dialog.selectedNameFilter());
    return dialog.selectedFiles().first();
}

void dlgSaveTypeChange(QFileDialog *dialog, int filterIndex)
{
    // Every index but 2 gives "txt".
    dialog->setDefaultSuffix(filterIndex == 2 ? u"htm"_s : u"txt"_s);
}

void ShowError(QWidget *parent, const QString &text)
{
    // With a hook set, no message box opens to wait for an answer; setting an empty function
    // brings the box back.
    if (ErrorHook()) {
        ErrorHook()(text);
        return;
    }
    QMessageBox::critical(parent, QString(), text);
}

void SetErrorHook(std::function<void(const QString &)> hook)
{
    ErrorHook() = std::move(hook);
}
