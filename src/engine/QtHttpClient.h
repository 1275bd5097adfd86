#pragma once

#include "engine/HttpClient.h"

#include <memory>

class QNetworkAccessManager;

// THttpClient on QtNetwork. Sends the fixed request headers of the service,
// keeps no cookies, ignores any proxy the environment names, follows no
// redirect, and inflates gzip and deflate bodies itself.
class TQtHttpClient final : public THttpClient
{
public:
    TQtHttpClient();
    ~TQtHttpClient() override;

    QByteArray Get(const QString &url) override;
    void Disconnect() noexcept override;
    void SetTimeoutMs(int timeoutMs) override { FTimeoutMs = timeoutMs; }
    QString LastError() const override { return FLastError; }

    // The most a reply body may hold, before and after inflating.
    static constexpr qsizetype MaxBodySize = 32 * 1024 * 1024;

private:
    QNetworkAccessManager &Manager();

    std::unique_ptr<QNetworkAccessManager> FManager;
    int FTimeoutMs = 0;
    QString FLastError;
};
