#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

class TTestServiceWorker;

// A translation service on 127.0.0.1 for the tests: a real HTTP/1.1 server at
// a free port, on a thread of its own, that speaks the service's protocol. It
// records every request and answers with a pseudo-translation (the text in
// upper case), or in one of the failure modes below. Public behaves as public
// services do: white space at both ends of a reply dropped, every fifth
// request answered 500, and markup characters in the translations.
class TTestService
{
public:
    enum class TMode
    {
        Normal,
        Gzip, // the normal reply, gzip content coding
        RawDeflate, // deflate content coding without the zlib wrapper
        ZlibDeflate, // deflate content coding as the standard has it
        EmptyBody, // 200 with nothing in it
        NotFound, // 404
        ServerError, // 500
        Redirect, // 302 to another path, which would answer normally
        NoQuote, // a body without any double quote
        DropMidBody, // the connection closed in the middle of the body
        Slow, // the normal reply after SlowMs
        Custom, // CustomBody with CustomEncoding
        TooManyRequests, // 429, with the Retry-After of SetRetryAfter when one is set
        Unavailable, // 503, with the Retry-After of SetRetryAfter when one is set
        Silent, // the connection is taken and never answered
        Trickle, // the normal reply, a byte every TrickleMs
        ErrorObject, // 200 with an error object in place of a translation
        HtmlPage, // 200 with a login page
        Sentences, // the translation split over several sentence entries, a word each
        Public, // PublicTranslate, trimmed; every fifth request of this mode answered 500
        CutByLength, // the normal reply, its Content-Length 5, so that "{\"sen" is read; then closed
        ShortOfLength, // less body than its Content-Length says, then the connection closed in order
        LongHeader, // the normal reply after a header line of 1 MB
    };

    struct TRequest
    {
        QByteArray Method;
        QByteArray Target; // as it came on the request line
        QList<std::pair<QByteArray, QByteArray>> Headers;
        QString Text;
        QString Sl;
        QString Tl;
        QByteArray Header(const QByteArray &name) const;
    };

    TTestService();
    ~TTestService();

    // "http://127.0.0.1:PORT"
    QString Address() const;

    void SetMode(TMode mode);
    void SetSlowMs(int ms);
    void SetCustomBody(const QByteArray &body, const QByteArray &contentEncoding = {});
    // Modes for the first requests, one each in the order they come; the
    // requests after them are answered in the mode set by SetMode.
    void SetScript(const QList<TMode> &modes);
    void SetRetryAfter(const QByteArray &value);
    void SetTrickleMs(int ms);
    // Added before every answer, whatever the mode.
    void SetDelayMs(int ms);

    QList<TRequest> Requests() const;
    QList<QString> RequestTexts() const;
    void ClearRequests();
    int ConnectionCount() const;
    // The most requests that were waiting for their answers at one time since
    // the last reset.
    int MaxOpen() const;
    void ResetMaxOpen();

    // What the service answers for a text: the text in upper case.
    static QString PseudoTranslate(const QString &text);
    // Public's translation: the text in upper case, every line with content
    // starting with PublicMark, white space at both ends dropped.
    static QString PublicTranslate(const QString &text);
    static QString PublicMark() { return QStringLiteral("<i>&amp;</i>"); }
    // A translation brought back to its source's letters: the marks removed
    // and all in upper case, so that a translation by either mode, and a
    // source text kept in place, compare equal to the source's.
    static QString Unmark(QString text);
    // A string escaped the way the service escapes it in a reply.
    static QByteArray EscapeForReply(const QString &text);
    static QByteArray ReplyBody(const QString &translation, const QString &original);
    // data deflated with zlib's window bits: 15 + 16 gzip, 15 zlib-wrapped, -15 raw.
    static QByteArray Compress(const QByteArray &data, int windowBits, int level = 1);

private:
    friend class TTestServiceWorker;
    struct TState;
    std::shared_ptr<TState> FState;
    QThread FThread;
    TTestServiceWorker *FWorker = nullptr;
    quint16 FPort = 0;
};
