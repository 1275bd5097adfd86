#include "http/QtHttpClient.h"

#include "http/ContentDecoding.h"
#include "http/FailureReasons.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Ends a reply without a word to receiver: abort() would otherwise finish it
// there and then.
void DropReply(QNetworkReply *reply, const QObject *receiver)
{
    reply->disconnect(receiver);
    reply->abort();
    reply->deleteLater();
}

constexpr qint64 ReadAhead = 1024 * 1024;

QString Seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

// What went wrong on the network, in the words a user reads.
std::pair<THttpReplyInfo::TKind, QString> NetworkFailure(QNetworkReply *reply)
{
    using K = THttpReplyInfo::TKind;
    const QString host = reply->url().host();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return {K::Unreachable, ReasonText(TReason::Refused, {host})};
    case QNetworkReply::HostNotFoundError:
        return {K::Unreachable, ReasonText(TReason::HostNotFound, {host})};
    // No route to the host or its network, a network that is down: the
    // socket's errors without a code of their own.
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {K::Unreachable, ReasonText(TReason::Unreachable, {host, reply->errorString()})};
    case QNetworkReply::TimeoutError:
        return {K::TimedOut, ReasonText(TReason::NoAnswer)};
    case QNetworkReply::RemoteHostClosedError:
        return {K::Broken, ReasonText(TReason::ConnectionClosed)};
    default:
        return {K::Broken, ReasonText(TReason::RequestFailed, {reply->errorString()})};
    }
}

} // namespace

TQtHttpClient::TQtHttpClient(QObject *parent)
    : THttpClient(parent)
{ }

TQtHttpClient::~TQtHttpClient()
{
    // The manager goes after this body; its replies must not call back into
    // a client that is half gone.
    for (const TPending &pending : std::as_const(FPending))
        if (pending.Reply)
            DropReply(pending.Reply, this);
}

QNetworkAccessManager &TQtHttpClient::Manager()
{
    if (!FManager) {
        FManager = std::make_unique<QNetworkAccessManager>();
        // The service is reached directly, whatever http_proxy and friends say.
        FManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        FManager->setCookieJar(nullptr);
    }
    return *FManager;
}

quint64 TQtHttpClient::Get(const QString &url)
{
    return Start(url, nullptr, {});
}

quint64 TQtHttpClient::Post(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    return Start(url, &body, contentType);
}

quint64 TQtHttpClient::Start(const QString &url, const QByteArray *body, const QByteArray &contentType)
{
    const quint64 request = ++FLastRequest;
    const QUrl target = QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
    if (!target.isValid()) {
        Fail(request, ReasonText(TReason::BadAddress));
        return request;
    }

    QNetworkRequest httpRequest(target);
    httpRequest.setRawHeader("Accept", "text/html, */*");
    httpRequest.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    // Naming the codings ourselves also stops Qt from inflating on its own:
    // the body arrives as sent and DecodeContent takes care of it.
    httpRequest.setRawHeader("Accept-Encoding", "deflate, gzip, identity");
    httpRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    httpRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    httpRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (body)
        httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = body ? Manager().post(httpRequest, *body) : Manager().get(httpRequest);
    // The network thread reads no further ahead than this, so a body that
    // never ends is cut off before it fills the memory.
    reply->setReadBufferSize(ReadAhead);
    TPending pending {reply, {}, {}, false, false, 0};
    if (FTimeoutMs > 0) {
        pending.Timer = startTimer(FTimeoutMs);
        FTimers.insert(pending.Timer, request);
    }
    FPending.insert(request, pending);
    connect(reply, &QNetworkReply::finished, this, [this, request] { ReplyDone(request); });
    connect(reply, &QNetworkReply::readyRead, this, [this, request] {
        const auto it = FPending.find(request);
        if (it == FPending.end() || it->TooLarge)
            return;
        it->Body += it->Reply->read(MaxBodySize + 1 - it->Body.size());
        if (it->Body.size() <= MaxBodySize)
            return;
        it->TooLarge = true;
        it->Body = QByteArray();
        it->Reply->abort(); // finishes the reply
    });
    // A reply that is over before it was handed out says so no more.
    if (reply->isFinished())
        QMetaObject::invokeMethod(
            this, [this, request] { ReplyDone(request); }, Qt::QueuedConnection);
    return request;
}

void TQtHttpClient::timerEvent(QTimerEvent *event)
{
    const int timer = event->timerId();
    killTimer(timer);
    const auto it = FPending.find(FTimers.take(timer));
    if (it == FPending.end() || !it->Reply)
        return;
    it->TimedOut = true;
    it->Timer = 0;
    it->Reply->abort(); // finishes the reply
}

void TQtHttpClient::Fail(quint64 request, const QString &error)
{
    FPending.insert(request, {nullptr, error, {}, false, false, 0});
    QMetaObject::invokeMethod(
        this, [this, request] { ReplyDone(request); }, Qt::QueuedConnection);
}

void TQtHttpClient::ReplyDone(quint64 request)
{
    const auto it = FPending.find(request);
    if (it == FPending.end())
        return; // aborted, or already answered
    TPending pending = std::move(*it);
    FPending.erase(it);
    if (pending.Timer) {
        killTimer(pending.Timer);
        FTimers.remove(pending.Timer);
    }
    THttpReplyInfo info;
    QNetworkReply *reply = pending.Reply;
    if (!reply) {
        info.Kind = THttpReplyInfo::TKind::Broken;
        Q_EMIT replyFinished(request, {}, pending.Error, info);
        return;
    }
    reply->disconnect(this);
    reply->deleteLater();

    const QString tooLarge = ReasonText(TReason::TooLarge, {QString::number(MaxBodySize / (1024 * 1024))});
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    QByteArray body;
    if (pending.TooLarge) {
        error = tooLarge;
    } else if (pending.TimedOut) {
        info.Kind = THttpReplyInfo::TKind::TimedOut;
        error = ReasonText(TReason::TimedOut, {Seconds(FTimeoutMs)});
    } else if (status == 0 && reply->error() != QNetworkReply::NoError) {
        std::tie(info.Kind, error) = NetworkFailure(reply);
    } else if (info.Status = status; status < 200 || status > 299) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        error = ReasonText(TReason::Answered, {u"%1 %2"_s.arg(status).arg(phrase).trimmed()});
        info.RetryAfter = reply->rawHeader("Retry-After");
        info.ContentType = reply->rawHeader("Content-Type");
        // A server's own words on why it refused, when it gives them.
        if (auto decoded =
                DecodeContent(reply->read(64 * 1024), reply->rawHeader("Content-Encoding"), MaxBodySize))
            body = std::move(*decoded);
    } else if (reply->error() != QNetworkReply::NoError) {
        std::tie(info.Kind, error) = NetworkFailure(reply);
    } else {
        info.ContentType = reply->rawHeader("Content-Type");
        const QByteArray coding = reply->rawHeader("Content-Encoding");
        bool overCap = false;
        pending.Body += reply->read(MaxBodySize + 1 - pending.Body.size());
        bool lengthKnown = false;
        const qlonglong length = reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthKnown);
        if (pending.Body.size() > MaxBodySize) {
            error = tooLarge;
        } else if (lengthKnown && pending.Body.size() < length) {
            // Less than the headers announced: the rest never came.
            info.Kind = THttpReplyInfo::TKind::Broken;
            error = ReasonText(TReason::ConnectionClosed);
        } else if (auto decoded = DecodeContent(pending.Body, coding, MaxBodySize, &overCap)) {
            body = std::move(*decoded);
        } else if (overCap) {
            error = tooLarge;
        } else {
            error = ReasonText(TReason::Undecodable, {QString::fromLatin1(coding)});
        }
    }
    Q_EMIT replyFinished(request, body, error, info);
}

void TQtHttpClient::Abort(quint64 request)
{
    const auto it = FPending.find(request);
    if (it == FPending.end())
        return;
    if (it->Reply)
        DropReply(it->Reply, this);
    if (it->Timer) {
        killTimer(it->Timer);
        FTimers.remove(it->Timer);
    }
    FPending.erase(it);
}

void TQtHttpClient::Disconnect() noexcept
{
    try {
        if (FManager)
            FManager->clearConnectionCache();
    } catch (...) { }
}

std::unique_ptr<THttpClient> MakeHttpClient(QObject *parent)
{
    return std::make_unique<TQtHttpClient>(parent);
}
