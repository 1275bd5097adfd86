#pragma once

#include "platform/gui/ScreenPicture.h"

#include <QTimer>

// No screen picture on this desktop: every Take() fails with the reason.
class TNullScreenPicture final : public TScreenPicture
{
    Q_OBJECT

public:
    TNullScreenPicture(TFailure failure, const QString &reason, QObject *parent = nullptr)
        : TScreenPicture(parent)
        , FFailure(failure)
        , FReason(reason)
    { }

    void Take() override
    {
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(FFailure, FReason); });
    }

private:
    TFailure FFailure;
    QString FReason;
};
