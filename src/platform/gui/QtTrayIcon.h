#pragma once

#include "platform/gui/TrayIcon.h"

class QSystemTrayIcon;

// The icon through Qt's system tray icon: the StatusNotifierItem service
// where the desktop runs one, else the X11 system tray.
class TQtTrayIcon final : public TTrayIcon
{
    Q_OBJECT

public:
    explicit TQtTrayIcon(QObject *parent = nullptr);

    bool IsAvailable() const override;
    bool IsVisible() const override;
    QRect Geometry() const override;

protected:
    void Update() override;

private:
    void MakeIcon();

    QSystemTrayIcon *FIcon = nullptr;
};
