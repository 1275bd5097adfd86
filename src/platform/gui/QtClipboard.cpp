/*
 * Passes the Qt clipboard on with each change marked as the program's own or another's, and as
 * secret or not. SetText() raises FSetting while Qt sets the text, and ClipboardChanged() reads it
 * in the signal that comes meanwhile. Without a GUI application FClipboard stays null: nothing is
 * connected, SetText() returns false and Text() returns nothing.
 */
#include "platform/gui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>

namespace {

const QString PasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

} // namespace

TQtClipboard::TQtClipboard(QObject *parent)
    : TClipboard(parent)
{
    // Only a GUI application has a clipboard.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        FClipboard = QGuiApplication::clipboard();
    if (FClipboard)
        connect(FClipboard, &QClipboard::dataChanged, this, &TQtClipboard::ClipboardChanged);
}

bool TQtClipboard::IsAvailable() const
{
    return FClipboard != nullptr;
}

bool TQtClipboard::SetText(const QString &text)
{
    if (!FClipboard)
        return false;
    const QScopedValueRollback<bool> setting(FSetting, true);
    FClipboard->setText(text, QClipboard::Clipboard);
    return true;
}

std::optional<QString> TQtClipboard::Text() const
{
    const QMimeData *data = FClipboard ? FClipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void TQtClipboard::ClipboardChanged()
{
    TClipboardChange change;
    change.Own = FSetting || FClipboard->ownsClipboard();
    if (!change.Own) {
        const QMimeData *data = FClipboard->mimeData(QClipboard::Clipboard);
        // Asked only of another program's content; it is secret when the hint holds exactly
        // "secret".
        change.Secret = data && data->data(PasswordManagerHint) == "secret";
    }
    Q_EMIT changed(change);
}
