/*
 * Sets the ordinary clipboard, not the mouse selection, and does nothing without one.
 */
#include "app/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void CopyTextToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}
