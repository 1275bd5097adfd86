#pragma once

#include "platform/gui/TrayIcon.h"

// A desktop without a notification area: the icon keeps its state but is
// never shown, and no click arrives.
class TNullTrayIcon final : public TTrayIcon
{
    Q_OBJECT

public:
    using TTrayIcon::TTrayIcon;

    bool IsAvailable() const override { return false; }
    bool IsVisible() const override { return false; }

protected:
    void Update() override { }
};
