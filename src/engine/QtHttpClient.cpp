#include "engine/QtHttpClient.h"

#include "engine/ContentDecoding.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

using namespace Qt::StringLiterals;

TQtHttpClient::TQtHttpClient() = default;
TQtHttpClient::~TQtHttpClient() = default;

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

QByteArray TQtHttpClient::Get(const QString &url)
{
    FLastError.clear();
    const QUrl target = QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
    if (!target.isValid()) {
        FLastError = u"invalid URL"_s;
        return {};
    }

    QNetworkRequest request(target);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    // Naming the codings ourselves also stops Qt from inflating on its own:
    // the body arrives as sent and DecodeContent takes care of it.
    request.setRawHeader("Accept-Encoding", "deflate, gzip, identity");
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (FTimeoutMs > 0)
        request.setTransferTimeout(FTimeoutMs);

    QPointer<QNetworkReply> reply = Manager().get(request);
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > MaxBodySize && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // Events keep flowing while we wait, as callers expect; the application
    // quitting ends the wait too.
    if (!reply->isFinished())
        loop.exec();

    const auto cleanup = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    if (!reply || !reply->isFinished()) {
        if (reply)
            reply->abort();
        FLastError = u"request cancelled"_s;
        return {};
    }
    if (tooLarge) {
        FLastError = u"reply too large"_s;
        return {};
    }
    if (reply->error() != QNetworkReply::NoError) {
        FLastError = reply->errorString();
        return {};
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        FLastError = u"HTTP status %1"_s.arg(status);
        return {};
    }
    const QByteArray raw = reply->readAll();
    auto body = DecodeContent(raw, reply->rawHeader("Content-Encoding"), MaxBodySize);
    if (!body) {
        FLastError = u"undecodable content coding \"%1\""_s.arg(
            QString::fromLatin1(reply->rawHeader("Content-Encoding")));
        return {};
    }
    return *body;
}

void TQtHttpClient::Disconnect() noexcept
{
    try {
        if (FManager)
            FManager->clearConnectionCache();
    } catch (...) { }
}
