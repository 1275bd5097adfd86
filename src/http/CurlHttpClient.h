#pragma once

#include "http/HttpClient.h"

#include <QHash>
#include <QList>
#include <QTimer>

#include <curl/curl.h>
#include <vector>

class QSocketNotifier;

// THttpClient on libcurl's multi interface, run by the thread's event loop:
// curl names the sockets and the time-out it waits for, socket notifiers and
// one timer wake it. Sends the fixed request headers of the service, keeps no
// cookies, ignores any proxy the environment names, follows no redirect and
// inflates gzip and deflate bodies itself. Bodies are counted as they arrive
// and cut off at MaxBodySize. Idle connections stay open for the next
// request until Disconnect.
class TCurlHttpClient final : public THttpClient
{
    Q_OBJECT

public:
    explicit TCurlHttpClient(QObject *parent = nullptr);
    ~TCurlHttpClient() override;

    quint64 Get(const QString &url) override;
    quint64 Post(const QString &url, const QByteArray &body, const QByteArray &contentType) override;
    void Abort(quint64 request) override;
    void Disconnect() noexcept override;
    void SetTimeoutMs(int timeoutMs) override { FTimeoutMs = timeoutMs; }

private:
    struct TTransfer;
    struct TSocket;
    struct TReply
    {
        quint64 Request = 0;
        QByteArray Body;
        QString Error;
        THttpReplyInfo Info;
    };

    quint64 Start(const QString &url, const QByteArray *body, const QByteArray &contentType);
    void QueueReply(TReply reply);
    void Drop(TTransfer *transfer);
    void SocketReady(curl_socket_t socket, int action);
    void WatchSocket(curl_socket_t socket, int what);
    static void Unwatch(TSocket *watch);
    void TimerFired();
    void CollectDone();
    void EmitDone();
    void CloseIfIdle();
    TReply Finish(TTransfer *transfer, CURLcode code);

    friend struct TCurlCallbacks;

    CURLM *FMulti = nullptr;
    std::vector<CURL *> FIdleEasy; // handles to use again
    QHash<quint64, TTransfer *> FTransfers;
    QHash<curl_socket_t, TSocket *> FSockets;
    QList<TReply> FDone; // answered, not yet told
    QTimer FTimer;
    quint64 FLastRequest = 0;
    int FTimeoutMs = 0;
    bool FCloseWhenIdle = false;
    bool FEmitQueued = false;
};
