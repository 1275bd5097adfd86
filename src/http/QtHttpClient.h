#pragma once

#include "http/HttpClient.h"

#include <QHash>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// THttpClient on QtNetwork. Sends the fixed request headers of the service,
// keeps no cookies, ignores any proxy the environment names, follows no
// redirect, and inflates gzip and deflate bodies itself. The time-out bounds
// each request as a whole, however its bytes trickle in; a body is taken as
// it arrives, a little at a time, and cut off at MaxBodySize.
class TQtHttpClient final : public THttpClient
{
    Q_OBJECT

public:
    explicit TQtHttpClient(QObject *parent = nullptr);
    ~TQtHttpClient() override;

    quint64 Get(const QString &url) override;
    quint64 Post(const QString &url, const QByteArray &body, const QByteArray &contentType) override;
    void Abort(quint64 request) override;
    void Disconnect() noexcept override;
    void SetTimeoutMs(int timeoutMs) override { FTimeoutMs = timeoutMs; }

private:
    struct TPending
    {
        QNetworkReply *Reply = nullptr; // none when the request failed before it was sent
        QString Error;
        QByteArray Body; // what came so far
        bool TooLarge = false;
        bool TimedOut = false;
        int Timer = 0; // bounds the whole request
    };

    QNetworkAccessManager &Manager();
    quint64 Start(const QString &url, const QByteArray *body, const QByteArray &contentType);
    void Fail(quint64 request, const QString &error);
    void ReplyDone(quint64 request);
    void timerEvent(QTimerEvent *event) override;

    std::unique_ptr<QNetworkAccessManager> FManager;
    QHash<quint64, TPending> FPending;
    QHash<int, quint64> FTimers; // a time-out's timer: its request
    quint64 FLastRequest = 0;
    int FTimeoutMs = 0;
};
