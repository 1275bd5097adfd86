#pragma once

#include "platform/gui/ScreenPicture.h"

#include <QTimer>

// No screen picture on this desktop: every Take() fails with the reason.
class TNullScreenPicture final : public TScreenPicture
{
    Q_OBJECT

public:
    explicit TNullScreenPicture(const QString &reason, QObject *parent = nullptr)
        : TScreenPicture(parent)
        , FReason(reason)
    { }

    void Take() override
    {
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(FReason); });
    }

private:
    QString FReason;
};
