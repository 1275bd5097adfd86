#include "http/CurlHttpClient.h"

#include "http/ContentDecoding.h"
#include "http/CurlLibrary.h"
#include "http/FailureReasons.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

struct TCurlHttpClient::TTransfer
{
    TCurlHttpClient *Client = nullptr;
    quint64 Request = 0;
    CURL *Easy = nullptr;
    curl_slist *Headers = nullptr; // a POST's own; a GET uses the shared list
    QByteArray Sent; // a POST's body, which curl reads from here
    QByteArray Host;
    QByteArray Body;
    QByteArray Phrase;
    QByteArray ContentType;
    QByteArray ContentEncoding;
    QByteArray RetryAfter;
    qint64 ContentLength = -1; // as the headers said it; -1 when they did not
    bool TooLarge = false;
    char ErrorText[CURL_ERROR_SIZE] = {};
};

// The notifiers of one socket number curl waits on; a notifier is made when
// curl first waits for its direction.
struct TCurlHttpClient::TSocket
{
    QSocketNotifier *Read = nullptr;
    QSocketNotifier *Write = nullptr;
};

namespace {

// libcurl, once Start found it there.
const TCurlLibrary &Curl()
{
    return *CurlLibrary();
}

const char *const FixedHeaders[] = {
    "Accept: text/html, */*",
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
    // Named here, not through curl's own decoding, so that a body arrives as
    // sent and DecodeContent takes care of it.
    "Accept-Encoding: deflate, gzip, identity",
};

curl_slist *HeaderList(const QByteArray &contentType = {})
{
    curl_slist *list = nullptr;
    for (const char *header : FixedHeaders)
        list = Curl().slist_append(list, header);
    if (!contentType.isNull()) {
        list = Curl().slist_append(list, QByteArray("Content-Type: " + contentType).constData());
        // No waiting for a "100 Continue" that few servers send.
        list = Curl().slist_append(list, "Expect:");
    }
    return list;
}

// The headers every GET carries, made once for the process.
curl_slist *GetHeaders()
{
    static curl_slist *const list = HeaderList();
    return list;
}

QString Seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

// The host of a URL that curl's parser accepts, without the brackets of an
// IPv6 address; nothing for a URL it refuses.
std::optional<QByteArray> HostOf(const QByteArray &url)
{
    const std::unique_ptr<CURLU, decltype(&::curl_url_cleanup)> parsed(Curl().url(), Curl().url_cleanup);
    if (!parsed || Curl().url_set(parsed.get(), CURLUPART_URL, url.constData(), 0) != CURLUE_OK)
        return std::nullopt;
    char *host = nullptr;
    if (Curl().url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return std::nullopt;
    QByteArray result(host);
    Curl().free(host);
    if (result.startsWith('[') && result.endsWith(']'))
        result = result.mid(1, result.size() - 2);
    return result;
}

} // namespace

// What curl calls back, and the reading of what a transfer noted.
struct TCurlCallbacks
{
    static size_t Body(char *data, size_t size, size_t count, void *userData)
    {
        auto *transfer = static_cast<TCurlHttpClient::TTransfer *>(userData);
        const size_t bytes = size * count;
        if (bytes > size_t(THttpClient::MaxBodySize - transfer->Body.size())) {
            transfer->TooLarge = true;
            transfer->Body = QByteArray();
            return 0; // ends the transfer there and then
        }
        const qsizetype needed = transfer->Body.size() + qsizetype(bytes);
        if (needed > transfer->Body.capacity()) // grown as usual, but never beyond the limit
            transfer->Body.reserve(
                qMin(qMax(needed, 2 * transfer->Body.capacity()), THttpClient::MaxBodySize));
        transfer->Body.append(data, qsizetype(bytes));
        return bytes;
    }

    static size_t Header(char *data, size_t size, size_t count, void *userData)
    {
        auto *transfer = static_cast<TCurlHttpClient::TTransfer *>(userData);
        const size_t bytes = size * count;
        const QByteArrayView line = QByteArrayView(data, qsizetype(bytes)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new status line: what an interim answer said is void.
            const qsizetype afterVersion = line.indexOf(' ');
            const qsizetype afterStatus = afterVersion < 0 ? -1 : line.indexOf(' ', afterVersion + 1);
            transfer->Phrase =
                afterStatus < 0 ? QByteArray() : line.sliced(afterStatus + 1).trimmed().toByteArray();
            transfer->ContentType.clear();
            transfer->ContentEncoding.clear();
            transfer->RetryAfter.clear();
            transfer->ContentLength = -1;
            return bytes;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return bytes;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        const auto is = [&name](
                            const char *header) { return name.compare(header, Qt::CaseInsensitive) == 0; };
        if (is("Content-Type"))
            transfer->ContentType = value;
        else if (is("Content-Encoding"))
            transfer->ContentEncoding = value;
        else if (is("Retry-After") && transfer->RetryAfter.isEmpty())
            transfer->RetryAfter = value;
        else if (is("Content-Length")) {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            if (ok && length >= 0)
                transfer->ContentLength = length;
            if (ok && length > 0 && transfer->Body.isEmpty())
                transfer->Body.reserve(qsizetype(qMin<qlonglong>(length, THttpClient::MaxBodySize)));
        }
        return bytes;
    }

    // What went wrong on the network, in the words a user reads.
    static std::pair<THttpReplyInfo::TKind, QString> NetworkFailure(
        CURLcode code, const TCurlHttpClient::TTransfer &transfer)
    {
        using K = THttpReplyInfo::TKind;
        const QString host = QString::fromLatin1(transfer.Host);
        // curl keeps a reply's header lines in a buffer of bounded size and
        // says "out of memory" when one is longer; curl 8.6 and later say
        // CURLE_TOO_LARGE (100). The body has a bound of its own, below that
        // of the memory.
        if (code == CURLE_OUT_OF_MEMORY || int(code) == 100)
            return {K::Broken, ReasonText(TReason::HeaderTooLong)};
        switch (code) {
        case CURLE_COULDNT_CONNECT: {
            // A network without a route to the host fails here too, in the
            // system's words; a refusal is said as such.
            long osError = 0;
            Curl().easy_getinfo(transfer.Easy, CURLINFO_OS_ERRNO, &osError);
            if (osError == 0 || osError == ECONNREFUSED)
                return {K::Unreachable, ReasonText(TReason::Refused, {host})};
            return {K::Unreachable,
                ReasonText(
                    TReason::Unreachable, {host, QString::fromLocal8Bit(std::strerror(int(osError)))})};
        }
        case CURLE_COULDNT_RESOLVE_HOST:
            return {K::Unreachable, ReasonText(TReason::HostNotFound, {host})};
        case CURLE_URL_MALFORMAT:
            return {K::Broken, ReasonText(TReason::BadAddress)};
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return {K::Broken, ReasonText(TReason::ConnectionClosed)};
        default: {
            const QString detail = transfer.ErrorText[0] ? QString::fromUtf8(transfer.ErrorText)
                                                         : QString::fromUtf8(Curl().easy_strerror(code));
            return {K::Broken, ReasonText(TReason::RequestFailed, {detail})};
        }
        }
    }

    static int Socket(CURL *, curl_socket_t socket, int what, void *client, void *)
    {
        static_cast<TCurlHttpClient *>(client)->WatchSocket(socket, what);
        return 0;
    }

    static int Timer(CURLM *, long timeoutMs, void *client)
    {
        QTimer &timer = static_cast<TCurlHttpClient *>(client)->FTimer;
        if (timeoutMs < 0)
            timer.stop();
        else
            timer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
        return 0;
    }
};

TCurlHttpClient::TCurlHttpClient(QObject *parent)
    : THttpClient(parent)
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TCurlHttpClient::TimerFired);
}

TCurlHttpClient::~TCurlHttpClient()
{
    for (TTransfer *transfer : std::as_const(FTransfers))
        Drop(transfer);
    FTransfers.clear();
    if (FMulti)
        Curl().multi_cleanup(FMulti);
    for (TSocket *watch : std::as_const(FSockets))
        Unwatch(watch);
    for (CURL *easy : FIdleEasy)
        Curl().easy_cleanup(easy);
}

quint64 TCurlHttpClient::Get(const QString &url)
{
    return Start(url, nullptr, {});
}

quint64 TCurlHttpClient::Post(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    return Start(url, &body, contentType.isNull() ? QByteArray("") : contentType);
}

quint64 TCurlHttpClient::Start(const QString &url, const QByteArray *body, const QByteArray &contentType)
{
    const quint64 request = ++FLastRequest;
    QString missing;
    if (!CurlLibrary(&missing)) {
        THttpReplyInfo info;
        info.Kind = THttpReplyInfo::TKind::Broken;
        QueueReply({request, {}, ReasonText(TReason::RequestFailed, {missing}), info});
        return request;
    }
    const bool printable =
        std::all_of(url.cbegin(), url.cend(), [](QChar c) { return c > u' ' && c <= u'~'; });
    const QByteArray target = url.toLatin1();
    const std::optional<QByteArray> host = printable ? HostOf(target) : std::nullopt;
    if (!host) {
        THttpReplyInfo info;
        info.Kind = THttpReplyInfo::TKind::Broken;
        QueueReply({request, {}, ReasonText(TReason::BadAddress), info});
        return request;
    }

    if (!FMulti) {
        FMulti = Curl().multi_init();
        Curl().multi_setopt(FMulti, CURLMOPT_SOCKETFUNCTION, &TCurlCallbacks::Socket);
        Curl().multi_setopt(FMulti, CURLMOPT_SOCKETDATA, this);
        Curl().multi_setopt(FMulti, CURLMOPT_TIMERFUNCTION, &TCurlCallbacks::Timer);
        Curl().multi_setopt(FMulti, CURLMOPT_TIMERDATA, this);
    }
    FCloseWhenIdle = false;

    auto transfer = std::make_unique<TTransfer>();
    transfer->Client = this;
    transfer->Request = request;
    transfer->Host = *host;
    if (FIdleEasy.empty()) {
        transfer->Easy = Curl().easy_init();
    } else {
        transfer->Easy = FIdleEasy.back();
        FIdleEasy.pop_back();
        Curl().easy_reset(transfer->Easy);
    }
    CURL *easy = transfer->Easy;
    Curl().easy_setopt(easy, CURLOPT_URL, target.constData());
    Curl().easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->ErrorText);
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The service is reached directly, whatever http_proxy and friends say.
    Curl().easy_setopt(easy, CURLOPT_PROXY, "");
    Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    Curl().easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TCurlCallbacks::Body);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TCurlCallbacks::Header);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    if (FTimeoutMs > 0)
        Curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(FTimeoutMs));
    if (body) {
        transfer->Sent = *body;
        transfer->Headers = HeaderList(contentType);
        Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->Headers);
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->Sent.size()));
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->Sent.constData());
    } else {
        Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, GetHeaders());
    }

    if (Curl().multi_add_handle(FMulti, easy) != CURLM_OK) {
        FIdleEasy.push_back(easy);
        if (transfer->Headers)
            Curl().slist_free_all(transfer->Headers);
        THttpReplyInfo info;
        info.Kind = THttpReplyInfo::TKind::Broken;
        QueueReply({request, {}, ReasonText(TReason::RequestFailed, {u"out of resources"_s}), info});
        return request;
    }
    FTransfers.insert(request, transfer.release());
    return request;
}

void TCurlHttpClient::QueueReply(TReply reply)
{
    FDone.append(std::move(reply));
    if (!FEmitQueued) {
        FEmitQueued = true;
        QMetaObject::invokeMethod(this, &TCurlHttpClient::EmitDone, Qt::QueuedConnection);
    }
}

void TCurlHttpClient::WatchSocket(curl_socket_t socket, int what)
{
    // A socket curl is done with keeps its notifiers, switched off: the next
    // request takes the connection, or its number, up again.
    TSocket *&watch = FSockets[socket];
    if (!watch)
        watch = new TSocket;
    const auto ensure = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, int action) {
        if (notifier)
            return;
        notifier = new QSocketNotifier(qintptr(socket), type);
        notifier->setEnabled(false);
        connect(notifier, &QSocketNotifier::activated, this,
            [this, socket, action] { SocketReady(socket, action); });
    };
    const bool read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (read)
        ensure(watch->Read, QSocketNotifier::Read, CURL_CSELECT_IN);
    if (write)
        ensure(watch->Write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (watch->Read)
        watch->Read->setEnabled(read);
    if (watch->Write)
        watch->Write->setEnabled(write);
}

void TCurlHttpClient::Unwatch(TSocket *watch)
{
    // The socket may be the very one whose notifier is reporting.
    for (QSocketNotifier *notifier : {watch->Read, watch->Write})
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    delete watch;
}

void TCurlHttpClient::SocketReady(curl_socket_t socket, int action)
{
    if (!FMulti)
        return;
    int running = 0;
    Curl().multi_socket_action(FMulti, socket, action, &running);
    CollectDone();
}

void TCurlHttpClient::TimerFired()
{
    if (!FMulti)
        return;
    int running = 0;
    Curl().multi_socket_action(FMulti, CURL_SOCKET_TIMEOUT, 0, &running);
    CollectDone();
}

void TCurlHttpClient::CollectDone()
{
    int left = 0;
    bool any = false;
    while (CURLMsg *message = Curl().multi_info_read(FMulti, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        TTransfer *transfer = nullptr;
        Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        FDone.append(Finish(transfer, code));
        FTransfers.remove(transfer->Request);
        Drop(transfer);
        any = true;
    }
    CloseIfIdle();
    if (any)
        EmitDone();
}

void TCurlHttpClient::EmitDone()
{
    FEmitQueued = false;
    // A receiver may abort a request whose answer waits here, start others or
    // end the client.
    const QPointer<TCurlHttpClient> alive(this);
    while (alive && !FDone.isEmpty()) {
        const TReply reply = FDone.takeFirst();
        Q_EMIT replyFinished(reply.Request, reply.Body, reply.Error, reply.Info);
    }
}

TCurlHttpClient::TReply TCurlHttpClient::Finish(TTransfer *transfer, CURLcode code)
{
    long status = 0;
    Curl().easy_getinfo(transfer->Easy, CURLINFO_RESPONSE_CODE, &status);
    TReply reply;
    reply.Request = transfer->Request;
    THttpReplyInfo &info = reply.Info;
    QString &error = reply.Error;
    const QString tooLarge = ReasonText(TReason::TooLarge, {QString::number(MaxBodySize / (1024 * 1024))});
    if (transfer->TooLarge) {
        error = tooLarge;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        info.Kind = THttpReplyInfo::TKind::TimedOut;
        error = FTimeoutMs > 0 ? ReasonText(TReason::TimedOut, {Seconds(FTimeoutMs)})
                               : ReasonText(TReason::NoAnswer);
    } else if (status == 0 && code != CURLE_OK) {
        std::tie(info.Kind, error) = TCurlCallbacks::NetworkFailure(code, *transfer);
    } else if (info.Status = int(status); status < 200 || status > 299) {
        error = ReasonText(
            TReason::Answered, {u"%1 %2"_s.arg(status).arg(QString::fromLatin1(transfer->Phrase)).trimmed()});
        info.RetryAfter = transfer->RetryAfter;
        info.ContentType = transfer->ContentType;
        // A server's own words on why it refused, when it gives them.
        if (auto decoded =
                DecodeContent(transfer->Body.left(64 * 1024), transfer->ContentEncoding, MaxBodySize))
            reply.Body = std::move(*decoded);
    } else if (code != CURLE_OK) {
        std::tie(info.Kind, error) = TCurlCallbacks::NetworkFailure(code, *transfer);
    } else {
        info.ContentType = transfer->ContentType;
        bool overCap = false;
        if (transfer->ContentLength >= 0 && transfer->Body.size() < transfer->ContentLength) {
            // Less than the headers announced: the rest never came.
            info.Kind = THttpReplyInfo::TKind::Broken;
            error = ReasonText(TReason::ConnectionClosed);
        } else if (auto decoded =
                       DecodeContent(transfer->Body, transfer->ContentEncoding, MaxBodySize, &overCap))
            reply.Body = std::move(*decoded);
        else if (overCap)
            error = tooLarge;
        else
            error = ReasonText(TReason::Undecodable, {QString::fromLatin1(transfer->ContentEncoding)});
    }
    return reply;
}

// Takes a transfer off the multi handle, keeps its easy handle for the next
// request and frees the rest.
void TCurlHttpClient::Drop(TTransfer *transfer)
{
    Curl().multi_remove_handle(FMulti, transfer->Easy);
    FIdleEasy.push_back(transfer->Easy);
    if (transfer->Headers)
        Curl().slist_free_all(transfer->Headers);
    delete transfer;
}

void TCurlHttpClient::Abort(quint64 request)
{
    if (TTransfer *transfer = FTransfers.take(request)) {
        Drop(transfer);
        CloseIfIdle();
    }
    FDone.removeIf([request](const TReply &reply) { return reply.Request == request; });
}

// Without a request in flight, Disconnect's wish is carried out: the multi
// handle goes, and with it every connection it kept.
void TCurlHttpClient::CloseIfIdle()
{
    if (!FCloseWhenIdle || !FMulti || !FTransfers.isEmpty())
        return;
    FCloseWhenIdle = false;
    FTimer.stop();
    Curl().multi_cleanup(FMulti);
    FMulti = nullptr;
    for (TSocket *watch : std::as_const(FSockets))
        Unwatch(watch);
    FSockets.clear();
}

void TCurlHttpClient::Disconnect() noexcept
{
    FCloseWhenIdle = true;
    CloseIfIdle();
}

std::unique_ptr<THttpClient> MakeHttpClient(QObject *parent)
{
    return std::make_unique<TCurlHttpClient>(parent);
}
