#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// What is known of a reply besides its body, for deciding whether to try
// again and whether the service is there at all.
struct THttpReplyInfo
{
    enum class TKind
    {
        Answered, // an HTTP answer came, whatever its status
        Unreachable, // refused, host not found: the service was not reached
        TimedOut, // no whole answer within the time-out
        Broken, // the connection broke off, or the request could not be made
    };

    TKind Kind = TKind::Answered;
    int Status = 0; // the HTTP status, 0 without an answer
    QByteArray ContentType;
    QByteArray RetryAfter; // the Retry-After header as sent
};
Q_DECLARE_METATYPE(THttpReplyInfo)

// The HTTP client the translation engine sends its requests through; stands in
// for the Indy HTTP component. A request is started by Get, which returns at
// once, and answered later by replyFinished, never from inside Get, so a
// caller's handler never runs in the middle of its own call. Several requests
// may be in flight at a time, each known by the number Get gave it.
class THttpClient : public QObject
{
    Q_OBJECT

public:
    explicit THttpClient(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // Starts a GET request for url and returns the number its reply carries.
    virtual quint64 Get(const QString &url) = 0;
    virtual quint64 Post(const QString &url, const QByteArray &body, const QByteArray &contentType) = 0;
    // Drops a request in flight; no replyFinished follows for it.
    virtual void Abort(quint64 request) = 0;

    // Closes the connection kept open between requests. Never throws.
    virtual void Disconnect() noexcept = 0;

    // The most a request may take, from connecting to the last byte; 0 for
    // no limit.
    virtual void SetTimeoutMs(int timeoutMs) = 0;

    // The most a reply body may hold, before and after inflating; a longer
    // one is cut off as it arrives.
    static constexpr qsizetype MaxBodySize = 32 * 1024 * 1024;

Q_SIGNALS:
    // The answer to one request: the body with any content coding removed, and
    // what went wrong in plain words, empty when nothing did. A failed request
    // has an empty body, but for an answer with an error status, whose body
    // is kept for the server's own words; a successful one may be empty too.
    void replyFinished(
        quint64 request, const QByteArray &body, const QString &error, const THttpReplyInfo &info = {});
};

// The client of the backend this build was made with.
std::unique_ptr<THttpClient> MakeHttpClient(QObject *parent = nullptr);
