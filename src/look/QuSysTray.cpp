#include "look/QuSysTray.h"

#include <QMenu>
#include <QSystemTrayIcon>

TQuSysTray::TQuSysTray(QObject *parent)
    : QObject(parent)
    , FIcon(new QSystemTrayIcon(this))
{
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click is a trigger; the right one opens the context menu
        // by itself.
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT leftClicked();
    });
}

TQuSysTray::~TQuSysTray() = default;

void TQuSysTray::SetIcon(const QIcon &icon)
{
    FIcon->setIcon(icon);
}

void TQuSysTray::SetHint(const QString &hint)
{
    FIcon->setToolTip(hint);
}

QString TQuSysTray::Hint() const
{
    return FIcon->toolTip();
}

void TQuSysTray::SetPopupMenu(QMenu *menu)
{
    FIcon->setContextMenu(menu);
}

void TQuSysTray::SetActive(bool active)
{
    FIcon->setVisible(active);
}

bool TQuSysTray::Active() const
{
    return FIcon->isVisible();
}
