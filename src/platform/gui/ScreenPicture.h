#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

// A still picture of the screen, to choose an area of. Stands in for the
// desktop's screenshot facility: on an X server the program takes it
// itself, on Wayland the desktop's portal does. The picture comes by a
// signal, never inside Take().
class TScreenPicture : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    enum class TFailure
    {
        // This desktop gives no picture (Wayland without the portal).
        NoPortal,
        // The user cancelled the desktop's own dialog.
        Cancelled,
        // The desktop tried and failed; the reason says how.
        Failed,
    };
    Q_ENUM(TFailure)

    // Asks for a picture of the screen; taken() or failed() follows.
    virtual void Take() = 0;

Q_SIGNALS:
    // The picture, and where on the desktop it lies (in the program's
    // logical pixels); the picture may have more pixels than that.
    void taken(const QImage &picture, const QRect &place);
    // Why there is none, and the desktop's words for it.
    void failed(TScreenPicture::TFailure failure, const QString &reason);
};
