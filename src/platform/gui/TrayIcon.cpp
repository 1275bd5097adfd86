/*
 * Keeps the wanted state of the tray icon; each setter stores its value, then calls Update().
 */
#include "platform/gui/TrayIcon.h"

#include <QMenu>

void TTrayIcon::SetIcon(const QIcon &icon)
{
    FIcon = icon;
    Update();
}

void TTrayIcon::SetToolTip(const QString &text)
{
    // With 64 units and a high surrogate as the 63rd, 62 are kept.
    qsizetype length = qMin(text.size(), MaxToolTipLength);
    // Never half a surrogate pair.
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    FToolTip = text.left(length);
    Update();
}

void TTrayIcon::SetMenu(QMenu *menu)
{
    FMenu = menu;
    Update();
}

QMenu *TTrayIcon::Menu() const
{
    return FMenu;
}

void TTrayIcon::SetVisible(bool visible)
{
    FWanted = visible;
    Update();
}
