#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// The file dialogs of the program, behind one small interface so that tests
// can answer them instead of a person. A dialog returns at once; its answer
// comes to done later: the chosen file (empty when cancelled) and the chosen
// filter, 1-based.
class TFileDialogs
{
public:
    using TDone = std::function<void(const QString &fileName, int filterIndex)>;

    virtual ~TFileDialogs() = default;
    virtual void GetOpenFileName(
        QWidget *parent, const QString &folder, const QStringList &filters, int filterIndex, TDone done) = 0;
    virtual void GetSaveFileName(
        QWidget *parent, const QString &folder, const QStringList &filters, int filterIndex, TDone done) = 0;
};

// The system's file dialogs, shown modal to their window.
class TQtFileDialogs final : public TFileDialogs
{
public:
    void GetOpenFileName(QWidget *parent, const QString &folder, const QStringList &filters, int filterIndex,
        TDone done) override;
    void GetSaveFileName(QWidget *parent, const QString &folder, const QStringList &filters, int filterIndex,
        TDone done) override;
};

// The save dialog's default extension follows its file type: "txt" for
// text (1), "htm" for HTML (2).
void dlgSaveTypeChange(QFileDialog *dialog, int filterIndex);

// Tells the user that a command failed, with the system's reason; tests put
// a hook in its place.
void ShowError(QWidget *parent, const QString &text);
void SetErrorHook(std::function<void(const QString &)> hook);
