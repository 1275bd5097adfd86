/*
 * Gets one picture of the screen from the desktop portal over the session bus and hands it on by a
 * signal. Take() subscribes to the Response of a request path it works out beforehand, then makes
 * the call; after that either an error reply or RequestAnswered() ends the request. Both of these,
 * and a new Take(), go through Unlisten(), so FRequest names the one request still awaited.
 */
#include "platform/gui/PortalScreenPicture.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString PortalService = u"org.freedesktop.portal.Desktop"_s;
const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString ScreenshotInterface = u"org.freedesktop.portal.Screenshot"_s;
const QString RequestInterface = u"org.freedesktop.portal.Request"_s;

// The portal builds a request's path from the caller's unique bus name and its token, so the path
// is known before the call. The name loses its colon and has its dots replaced: ":1.42" with the
// token "quilloryshot1" gives ".../request/1_42/quilloryshot1".
QString RequestPath(const QString &token)
{
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1).replace(u'.', u'_');
    return u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, token);
}

} // namespace

QString TPortalScreenPicture::NoPortalText()
{
    return u"This desktop offers no screenshot portal (org.freedesktop.portal.Screenshot): install "
           "xdg-desktop-portal and your desktop's portal (xdg-desktop-portal-kde, -gnome or -wlr)."_s;
}

// The Response is listened for before the call, under a token of our own,
// so that an answer cannot come before it is listened for.
void TPortalScreenPicture::Take()
{
    // One request is awaited at a time: the Response to an earlier one is no longer listened for.
    Unlisten();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued, so that failed() comes from the event loop after Take() has returned, as the
        // base class promises.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT failed(TFailure::NoPortal, NoPortalText()); }, Qt::QueuedConnection);
        return;
    }
    // The counter gives each request of this object a path of its own, so a late answer can be
    // told from the current one.
    const QString token = u"quilloryshot%1"_s.arg(++FTokens);
    FRequest = RequestPath(token);
    bus.connect(
        PortalService, FRequest, RequestInterface, u"Response"_s, this, SLOT(RequestAnswered(QDBusMessage)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenshotInterface, u"Screenshot"_s);
    // The handle_token makes the portal put its request object at the path subscribed to above.
    const QVariantMap options {{u"handle_token"_s, token}, {u"interactive"_s, false}, {u"modal"_s, true}};
    call.setArguments({QString(), options});
    // The call is answered at once with the request object; a portal that
    // does not answer soon is as good as none.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        // A good reply only confirms the request; the subscription must stay, as the picture comes
        // with the Response.
        if (!answer->isError())
            return;
        Unlisten();
        const QDBusError error = answer->error();
        // These errors mean that nothing serves the call: no such service or interface, a service
        // that could not be started, or no reply within the 10 seconds. Other errors come with a
        // portal that is there, so its own words are passed on.
        const bool none = error.type() == QDBusError::ServiceUnknown
            || error.type() == QDBusError::UnknownInterface || error.type() == QDBusError::UnknownMethod
            || error.type() == QDBusError::UnknownObject || error.type() == QDBusError::NoReply
            || error.type() == QDBusError::Timeout || error.type() == QDBusError::TimedOut
            || error.name().startsWith(u"org.freedesktop.DBus.Error.Spawn"_s);
        if (none)
            Q_EMIT failed(TFailure::NoPortal, NoPortalText());
        else
            Q_EMIT failed(TFailure::Failed, u"The screenshot portal refused: %1"_s.arg(error.message()));
    });
}

void TPortalScreenPicture::Unlisten()
{
    if (FRequest.isEmpty())
        return;
    // Must name the same path as the connect in Take(), so FRequest is cleared only afterwards.
    QDBusConnection::sessionBus().disconnect(
        PortalService, FRequest, RequestInterface, u"Response"_s, this, SLOT(RequestAnswered(QDBusMessage)));
    FRequest.clear();
}

void TPortalScreenPicture::RequestAnswered(const QDBusMessage &message)
{
    if (message.path() != FRequest)
        return;
    Unlisten();
    const QList<QVariant> arguments = message.arguments();
    // An answer without arguments counts as 2, which is neither success (0) nor the user's
    // cancelling (1), and so ends as Failed below.
    const uint response = arguments.isEmpty() ? 2 : arguments.at(0).toUInt();
    if (response == 1) {
        Q_EMIT failed(TFailure::Cancelled, u"The screenshot was cancelled."_s);
        return;
    }
    const QVariantMap results =
        arguments.size() > 1 ? qdbus_cast<QVariantMap>(arguments.at(1)) : QVariantMap();
    const QUrl uri(results.value(u"uri"_s).toString());
    if (response != 0 || !uri.isLocalFile()) {
        Q_EMIT failed(TFailure::Failed, u"The desktop took no screenshot."_s);
        return;
    }
    // The portal saved the picture for us alone: it is read, then removed.
    const QString file = uri.toLocalFile();
    QImageReader reader(file);
    const QImage picture = reader.read();
    // Done before the picture is checked, so that a file that could not be read is removed too.
    QFile::remove(file);
    if (picture.isNull()) {
        Q_EMIT failed(TFailure::Failed, u"The screenshot could not be read: %1"_s.arg(reader.errorString()));
        return;
    }
    // The geometry is in logical pixels: at scale 2 a picture of 3840x2160 goes with a place of
    // 1920x1080. Without a screen the picture's own size serves.
    QScreen *screen = QGuiApplication::primaryScreen();
    // Clients have no global position on Wayland: the picture covers the
    // screen the overlay goes on.
    const QRect place = screen ? screen->geometry() : QRect(QPoint(0, 0), picture.size());
    Q_EMIT taken(picture, place);
}
