#include "platform/gui/QtTrayIcon.h"

#include <QSystemTrayIcon>

TQtTrayIcon::TQtTrayIcon(QObject *parent)
    : TTrayIcon(parent)
{ }

// Qt's icon is made when the icon is first shown: making it asks the session
// bus for the desktop's notifier service and waits for the answer, which a
// window that starts with its icon hidden until it is up need not wait for.
void TQtTrayIcon::MakeIcon()
{
    if (FIcon)
        return;
    FIcon = new QSystemTrayIcon(this);
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            Q_EMIT clicked(Qt::LeftButton);
            break;
        case QSystemTrayIcon::Context:
            Q_EMIT clicked(Qt::RightButton);
            break;
        case QSystemTrayIcon::MiddleClick:
            Q_EMIT clicked(Qt::MiddleButton);
            break;
        case QSystemTrayIcon::DoubleClick:
            Q_EMIT doubleClicked(Qt::LeftButton);
            break;
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

bool TQtTrayIcon::IsAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TQtTrayIcon::IsVisible() const
{
    return FIcon && FIcon->isVisible() && IsAvailable();
}

QRect TQtTrayIcon::Geometry() const
{
    return FIcon ? FIcon->geometry() : QRect();
}

void TQtTrayIcon::Update()
{
    if (!FIcon && !IsWanted())
        return;
    MakeIcon();
    FIcon->setIcon(Icon());
    FIcon->setToolTip(ToolTip());
    FIcon->setContextMenu(Menu());
    FIcon->setVisible(IsWanted());
}
