#include "engine/QtHttpClient.h"

#include "engine/ContentDecoding.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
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
    const quint64 request = ++FLastRequest;
    const QUrl target = QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
    if (!target.isValid()) {
        Fail(request, u"invalid URL"_s);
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
    if (FTimeoutMs > 0)
        httpRequest.setTransferTimeout(FTimeoutMs);

    QNetworkReply *reply = Manager().get(httpRequest);
    FPending.insert(request, {reply, {}, false});
    connect(reply, &QNetworkReply::finished, this, [this, request] { ReplyDone(request); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, request](qint64 received, qint64) {
        const auto it = FPending.find(request);
        if (it == FPending.end() || it->TooLarge || received <= MaxBodySize)
            return;
        it->TooLarge = true;
        it->Reply->abort(); // finishes the reply
    });
    // A reply that is over before it was handed out says so no more.
    if (reply->isFinished())
        QMetaObject::invokeMethod(
            this, [this, request] { ReplyDone(request); }, Qt::QueuedConnection);
    return request;
}

void TQtHttpClient::Fail(quint64 request, const QString &error)
{
    FPending.insert(request, {nullptr, error, false});
    QMetaObject::invokeMethod(
        this, [this, request] { ReplyDone(request); }, Qt::QueuedConnection);
}

void TQtHttpClient::ReplyDone(quint64 request)
{
    const auto it = FPending.find(request);
    if (it == FPending.end())
        return; // aborted, or already answered
    const TPending pending = *it;
    FPending.erase(it);
    QNetworkReply *reply = pending.Reply;
    if (!reply) {
        Q_EMIT replyFinished(request, {}, pending.Error);
        return;
    }
    reply->disconnect(this);
    reply->deleteLater();

    QString error;
    QByteArray body;
    if (pending.TooLarge) {
        error = u"reply too large"_s;
    } else if (reply->error() != QNetworkReply::NoError) {
        error = reply->errorString();
    } else if (const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
               status < 200 || status > 299) {
        error = u"HTTP status %1"_s.arg(status);
    } else {
        const QByteArray coding = reply->rawHeader("Content-Encoding");
        if (auto decoded = DecodeContent(reply->readAll(), coding, MaxBodySize))
            body = std::move(*decoded);
        else
            error = u"undecodable content coding \"%1\""_s.arg(QString::fromLatin1(coding));
    }
    Q_EMIT replyFinished(request, body, error);
}

void TQtHttpClient::Abort(quint64 request)
{
    const auto it = FPending.find(request);
    if (it == FPending.end())
        return;
    if (it->Reply)
        DropReply(it->Reply, this);
    FPending.erase(it);
}

void TQtHttpClient::Disconnect() noexcept
{
    try {
        if (FManager)
            FManager->clearConnectionCache();
    } catch (...) { }
}
