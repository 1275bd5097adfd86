#include "platform/gui/X11ScreenPicture.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

void TX11ScreenPicture::Take()
{
    // Answered from the event loop, as every backend does.
    QTimer::singleShot(0, this, [this] {
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen) {
            Q_EMIT failed(TFailure::Failed, u"There is no screen to take a picture of."_s);
            return;
        }
        const QRect place = screen->geometry();
        // Window 0 is the root window; its part that is this screen.
        const QPixmap picture = screen->grabWindow(0, place.x(), place.y(), place.width(), place.height());
        if (picture.isNull()) {
            Q_EMIT failed(TFailure::Failed, u"The X server gave no picture of the screen."_s);
            return;
        }
        Q_EMIT taken(picture.toImage(), place);
    });
}
