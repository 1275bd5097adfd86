#pragma once

#include "platform/gui/ScreenPicture.h"

class QDBusMessage;

// The screen's picture on Wayland, from the desktop portal's Screenshot
// interface (org.freedesktop.portal.Screenshot): the call answers at once
// with a request object, whose Response signal brings the picture's file
// later. Nothing waits for it.
class TPortalScreenPicture final : public TScreenPicture
{
    Q_OBJECT

public:
    using TScreenPicture::TScreenPicture;
    void Take() override;

    // The words for a desktop without the portal.
    static QString NoPortalText();

private Q_SLOTS:
    void RequestAnswered(const QDBusMessage &message);

private:
    void Unlisten();
    QString FRequest; // the request object answered next; empty when none
    int FTokens = 0;
};
