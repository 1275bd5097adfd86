#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// The file dialogs of the program, behind one small interface so that tests
// can answer them instead of a person.
class TFileDialogs
{
public:
    virtual ~TFileDialogs() = default;
    // The chosen file, or an empty string when cancelled. filterIndex is
    // 1-based, in and out.
    virtual QString GetOpenFileName(
        QWidget *parent, const QString &folder, const QStringList &filters, int &filterIndex) = 0;
    virtual QString GetSaveFileName(
        QWidget *parent, const QString &folder, const QStringList &filters, int &filterIndex) = 0;
};

// The system's file dialogs.
class TQtFileDialogs final : public TFileDialogs
{
public:
    QString GetOpenFileName(
        QWidget *parent, const QString &folder, const QStringList &filters, int &filterIndex) override;
    QString GetSaveFileName(
        QWidget *parent, const QString &folder, const QStringList &filters, int &filterIndex) override;
};

// The save dialog's default extension follows its file type: "txt" for
// text (1), "htm" for HTML (2).
void dlgSaveTypeChange(QFileDialog *dialog, int filterIndex);

// Tells the user that a command failed, with the system's reason; tests put
// a hook in its place.
void ShowError(QWidget *parent, const QString &text);
void SetErrorHook(std::function<void(const QString &)> hook);
