#include "platform/gui/QtTrayIcon.h"

#include <QSystemTrayIcon>

TQtTrayIcon::TQtTrayIcon(QObject *parent)
    : TTrayIcon(parent)
    , FIcon(new QSystemTrayIcon(this))
{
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
    return FIcon->isVisible() && IsAvailable();
}

QRect TQtTrayIcon::Geometry() const
{
    return FIcon->geometry();
}

void TQtTrayIcon::Update()
{
    FIcon->setIcon(Icon());
    FIcon->setToolTip(ToolTip());
    FIcon->setContextMenu(Menu());
    FIcon->setVisible(IsWanted());
}
