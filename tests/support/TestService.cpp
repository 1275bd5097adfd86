/*
 * Runs a small HTTP server on a thread of its own and answers translation requests well or badly,
 * as the current mode says. A request passes from Accept to Serve, which cuts the input into
 * request heads, then to Answer, which parses and logs it and picks the mode, and to Reply, which
 * writes the response. The test's thread and the worker share one TState, and both touch it only
 * under its lock. Answer copies the settings it needs, so a later change does not affect a request
 * already taken.
 */
#include "support/TestService.h"

#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

using namespace Qt::StringLiterals;

// Held by shared pointer by both the service and its worker. Script is indexed by the size of
// Requests, so clearing the log also starts the script again from its first entry.
struct TTestService::TState
{
    mutable QMutex Lock;
    TMode Mode = TMode::Normal;
    int SlowMs = 2000;
    QByteArray CustomBody;
    QByteArray CustomEncoding;
    QList<TRequest> Requests;
    int Connections = 0;
    QList<TTestService::TMode> Script;
    QByteArray RetryAfter;
    int TrickleMs = 100;
    int DelayMs = 0;
    // Requests taken by Answer and not yet handed to Reply. The waits of the Slow and Trickle
    // modes come after that and are not counted.
    int Open = 0;
    int MaxOpen = 0;
    int PublicCount = 0;
};

namespace {

// Compresses in a single call. The sign and size of windowBits choose the wrapper: 15 gives zlib,
// 15 + 16 gives gzip and -15 gives bare deflate data.
QByteArray Deflate(const QByteArray &data, int windowBits, int level)
{
    z_stream zs {};
    deflateInit2(&zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. It gives the largest possible output, so one
    // deflate call with Z_FINISH has room to finish; the buffer is cut to the real size
    // afterwards.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Builds a whole response with a Content-Length that matches the body. The modes that need a wrong
// length or a broken body alter the returned bytes.
QByteArray Response(int status, const QByteArray &reason, const QByteArray &body,
    const QList<QByteArray> &extraHeaders = {},
    const QByteArray &contentType = "application/json; charset=UTF-8")
{
    QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    r += "Content-Type: " + contentType + "\r\n";
    r += "Set-Cookie: NID=511; Path=/; HttpOnly\r\n";
    for (const QByteArray &h : extraHeaders)
        r += h + "\r\n";
    r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return r + body;
}

} // namespace

// Lives on the service's thread; owns the server and its connections.
class TTestServiceWorker : public QObject
{
public:
    explicit TTestServiceWorker(std::shared_ptr<TTestService::TState> state)
        : FState(std::move(state))
    { }

    // Must run on the worker's thread, since the server is made here as a child of the worker.
    // Port 0 lets the system pick a free port, so several services can run side by side.
    quint16 Listen()
    {
        FServer = new QTcpServer(this);
        connect(FServer, &QTcpServer::newConnection, this, &TTestServiceWorker::Accept);
        FServer->listen(QHostAddress::LocalHost, 0);
        return FServer->serverPort();
    }

private:
    void Accept()
    {
        // One signal can stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = FServer->nextPendingConnection()) {
            {
                QMutexLocker lock(&FState->Lock);
                ++FState->Connections;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                FBuffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // Input arrives in arbitrary parts: an unfinished head stays in the connection's buffer until
    // the rest comes, and several heads in one read are answered in turn. Only heads are read;
    // whatever follows the blank line counts as the start of the next request.
    void Serve(QTcpSocket *socket)
    {
        QByteArray &buffer = FBuffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            Answer(socket, head);
        }
    }

    void Answer(QTcpSocket *socket, const QByteArray &head)
    {
        TTestService::TRequest request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.Method = requestLine.value(0);
        request.Target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qsizetype query = request.Target.indexOf('?');
        const QByteArray path = request.Target.left(query < 0 ? request.Target.size() : query);
        if (query >= 0) {
            for (const QByteArray &pair : request.Target.mid(query + 1).split('&')) {
                const qsizetype eq = pair.indexOf('=');
                const QByteArray key = pair.left(eq);
                // Percent sequences are decoded as UTF-8, but a plus sign stays a plus sign. If a
                // key is repeated, the last value wins.
                const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
                if (key == "text")
                    request.Text = value;
                else if (key == "sl")
                    request.Sl = value;
                else if (key == "tl")
                    request.Tl = value;
            }
        }

        TTestService::TMode mode;
        int slowMs, trickleMs, delayMs;
        QByteArray customBody, customEncoding, retryAfter;
        {
            QMutexLocker lock(&FState->Lock);
            // Taken before the request is appended, so the first request has index 0 and uses the
            // first script entry. Past the end of the script the common mode applies. Every
            // request counts, also one for an unknown path.
            const qsizetype index = FState->Requests.size();
            FState->Requests.append(request);
            FState->MaxOpen = qMax(FState->MaxOpen, ++FState->Open);
            mode = FState->Script.value(index, FState->Mode);
            // The fifth, tenth and so on of the Public requests fails: the old count 4 gives 4 % 5
            // == 4. Requests in other modes are not counted, and ClearRequests does not reset the
            // count.
            if (mode == TTestService::TMode::Public && FState->PublicCount++ % 5 == 4)
                mode = TTestService::TMode::ServerError;
            slowMs = FState->SlowMs;
            trickleMs = FState->TrickleMs;
            delayMs = FState->DelayMs;
            customBody = FState->CustomBody;
            customEncoding = FState->CustomEncoding;
            retryAfter = FState->RetryAfter;
        }
        // The timer leaves the thread free to take other requests, so several can be open at once.
        // Without a delay Reply follows in the same call, and MaxOpen cannot rise above 1.
        if (delayMs > 0) {
            // The client may leave during the delay, and the socket is then deleted; the guarded
            // pointer turns null and no reply is tried.
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(delayMs, this, [=, this] {
                if (guarded)
                    Reply(guarded, request, path, query, mode, slowMs, trickleMs, customBody, customEncoding,
                        retryAfter);
            });
            return;
        }
        Reply(socket, request, path, query, mode, slowMs, trickleMs, customBody, customEncoding, retryAfter);
    }

    void Reply(QTcpSocket *socket, const TTestService::TRequest &request, const QByteArray &path,
        qsizetype query, TTestService::TMode mode, int slowMs, int trickleMs, const QByteArray &customBody,
        const QByteArray &customEncoding, const QByteArray &retryAfter)
    {
        {
            QMutexLocker lock(&FState->Lock);
            --FState->Open;
        }
        // The target of a redirect is answered normally whatever the mode; otherwise the Redirect
        // mode would send the client round in circles. The second request is logged and takes a
        // script entry of its own.
        if (path == "/moved")
            mode = TTestService::TMode::Normal;
        else if (path != "/translate_a/t")
            mode = TTestService::TMode::NotFound;

        // The usual good reply. Modes with an error or a damaged transfer often still carry it, so
        // a client cannot tell them by the body alone.
        const QByteArray body =
            TTestService::ReplyBody(TTestService::PseudoTranslate(request.Text), request.Text);
        using M = TTestService::TMode;
        switch (mode) {
        case M::Normal:
            socket->write(Response(200, "OK", body));
            break;
        case M::Gzip:
            socket->write(
                Response(200, "OK", TTestService::Compress(body, 15 + 16), {"Content-Encoding: gzip"}));
            break;
        case M::RawDeflate:
            socket->write(
                Response(200, "OK", TTestService::Compress(body, -15), {"Content-Encoding: deflate"}));
            break;
        case M::ZlibDeflate:
            socket->write(
                Response(200, "OK", TTestService::Compress(body, 15), {"Content-Encoding: deflate"}));
            break;
        case M::EmptyBody:
            socket->write(Response(200, "OK", {}));
            break;
        case M::NotFound:
            socket->write(Response(404, "Not Found", "not here"));
            break;
        case M::ServerError:
            socket->write(Response(500, "Internal Server Error", body));
            break;
        case M::Redirect:
            // The query is carried over to the new address, so the text to translate is still
            // there when the client follows.
            socket->write(
                Response(302, "Found", body, {"Location: /moved?" + request.Target.mid(query + 1)}));
            break;
        case M::NoQuote:
            socket->write(Response(200, "OK", "{sentences:[{trans:nothing}]}"));
            break;
        case M::DropMidBody: {
            // The body is padded with 1000 spaces and the last 900 bytes are held back: the JSON
            // arrives complete with 100 spaces, yet 900 bytes short of the Content-Length.
            QByteArray r = Response(200, "OK", body + QByteArray(1000, ' '));
            socket->write(r.left(r.size() - 900));
            // abort() throws away unsent data, so the part to be delivered is pushed out first.
            socket->flush();
            socket->abort();
            return;
        }
        case M::Slow: {
            // The same guard as for the delay: the socket may be gone when the timer fires.
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(slowMs, this, [guarded, body] {
                if (guarded)
                    guarded->write(Response(200, "OK", body));
            });
            break;
        }
        case M::TooManyRequests:
        case M::Unavailable: {
            // Retry-After is sent only when a value has been set, so both cases can be tested with
            // and without it.
            QList<QByteArray> headers;
            if (!retryAfter.isEmpty())
                headers.append("Retry-After: " + retryAfter);
            socket->write(mode == M::Unavailable ? Response(503, "Service Unavailable", "busy", headers)
                                                 : Response(429, "Too Many Requests", "slow down", headers));
            break;
        }
        // Nothing is written and the connection stays open, so it is up to the client to give up.
        case M::Silent:
            break;
        case M::Trickle: {
            // The timer is a child of the socket and stops with it. The remaining bytes are held
            // by a shared pointer because they outlive this call.
            auto *timer = new QTimer(socket);
            auto left = std::make_shared<QByteArray>(Response(200, "OK", body));
            connect(timer, &QTimer::timeout, socket, [socket, left, timer] {
                // One byte a tick, headers included: a response of 300 bytes at 100 ms takes 30
                // seconds.
                socket->write(left->left(1));
                left->remove(0, 1);
                if (left->isEmpty())
                    timer->stop();
            });
            timer->start(trickleMs);
            break;
        }
        // The status is 200, so only the body shows that the request failed.
        case M::ErrorObject:
            socket->write(Response(
                200, "OK", R"({"error":{"code":403,"message":"The caller does not have permission"}})"));
            break;
        case M::HtmlPage:
            socket->write(Response(200, "OK",
                "<!DOCTYPE html><html><body><form action=\"/login\">Sign in</form></body></html>", {},
                "text/html; charset=UTF-8"));
            break;
        case M::Sentences: {
            QByteArray entries;
            const QStringList words = TTestService::PseudoTranslate(request.Text).split(u' ');
            for (qsizetype i = 0; i < words.size(); ++i) {
                // Each word but the last keeps its space, so joining the parts restores the
                // translation: "A B" is sent as "A " and "B".
                const QString word = words[i] + (i + 1 < words.size() ? u" "_s : QString());
                entries += (i ? "," : "") + QByteArray(R"({"trans":")") + TTestService::EscapeForReply(word)
                    + R"(","orig":"x"})";
            }
            socket->write(Response(200, "OK", R"({"sentences":[)" + entries + R"(],"src":"en"})"));
            break;
        }
        case M::Public:
            socket->write(Response(200, "OK",
                TTestService::ReplyBody(
                    TTestService::PublicTranslate(request.Text), request.Text.trimmed())));
            break;
        case M::CutByLength: {
            QByteArray r = Response(200, "OK", body);
            // Announces 5 bytes while the whole body follows, so a client that obeys the length
            // gets only the start, {"sen.
            r.replace(QByteArray("Content-Length: " + QByteArray::number(body.size())), "Content-Length: 5");
            socket->write(r);
            socket->disconnectFromHost();
            return;
        }
        case M::ShortOfLength: {
            const QByteArray r = Response(200, "OK", body + QByteArray(1000, ' '));
            socket->write(r.left(r.size() - 900));
            // Here the connection is closed in an orderly way, after the pending bytes are
            // written, unlike the abort in DropMidBody. The same 900 bytes are missing.
            socket->disconnectFromHost();
            return;
        }
        case M::LongHeader:
            // A single header of more than 1048576 bytes, ahead of an otherwise good reply.
            socket->write(Response(200, "OK", body, {"X-Padding: " + QByteArray(1024 * 1024, 'x')}));
            break;
        case M::Custom: {
            QList<QByteArray> headers;
            // The encoding is only a label: the body goes out exactly as given, so it must already
            // be compressed if it is meant to match.
            if (!customEncoding.isEmpty())
                headers.append("Content-Encoding: " + customEncoding);
            socket->write(Response(200, "OK", customBody, headers));
            break;
        }
        }
    }

    std::shared_ptr<TTestService::TState> FState;
    QTcpServer *FServer = nullptr;
    QHash<QTcpSocket *, QByteArray> FBuffers;
};

// Names are compared without regard to case, and the first match wins. A missing header and one
// with an empty value both give an empty result.
QByteArray TTestService::TRequest::Header(const QByteArray &name) const
{
    for (const auto &[key, value] : Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

TTestService::TTestService()
    : FState(std::make_shared<TState>())
{
    FThread.setObjectName(u"TestService"_s);
    FThread.start();
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    FWorker = new TTestServiceWorker(FState);
    FWorker->moveToThread(&FThread);
    // The constructor waits until the worker is listening. This keeps the captured semaphore alive
    // for the call, and FPort is set before anyone can ask for the address.
    QSemaphore ready;
    QMetaObject::invokeMethod(FWorker, [this, &ready] {
        FPort = FWorker->Listen();
        ready.release();
    });
    ready.acquire();
}

TTestService::~TTestService()
{
    // The sockets and timers must be destroyed on the thread they live on, so the worker is
    // deleted there. The call blocks and needs the running event loop, so it comes before quit();
    // made from the worker's own thread it would deadlock.
    QMetaObject::invokeMethod(
        FWorker, [this] { delete FWorker; }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}

QString TTestService::Address() const
{
    return u"http://127.0.0.1:%1"_s.arg(FPort);
}

// Applies to requests that the script has no entry for.
void TTestService::SetMode(TMode mode)
{
    QMutexLocker lock(&FState->Lock);
    FState->Mode = mode;
}

void TTestService::SetSlowMs(int ms)
{
    QMutexLocker lock(&FState->Lock);
    FState->SlowMs = ms;
}

// Also switches the mode to Custom, so no call of SetMode is needed; script entries still come
// first.
void TTestService::SetCustomBody(const QByteArray &body, const QByteArray &contentEncoding)
{
    QMutexLocker lock(&FState->Lock);
    FState->Mode = TMode::Custom;
    FState->CustomBody = body;
    FState->CustomEncoding = contentEncoding;
}

// Entries are matched to the requests logged since the last ClearRequests, not since this call:
// with three requests in the log, a script of two entries has no effect.
void TTestService::SetScript(const QList<TMode> &modes)
{
    QMutexLocker lock(&FState->Lock);
    FState->Script = modes;
}

void TTestService::SetRetryAfter(const QByteArray &value)
{
    QMutexLocker lock(&FState->Lock);
    FState->RetryAfter = value;
}

void TTestService::SetTrickleMs(int ms)
{
    QMutexLocker lock(&FState->Lock);
    FState->TrickleMs = ms;
}

void TTestService::SetDelayMs(int ms)
{
    QMutexLocker lock(&FState->Lock);
    FState->DelayMs = ms;
}

int TTestService::MaxOpen() const
{
    QMutexLocker lock(&FState->Lock);
    return FState->MaxOpen;
}

// Starts from the requests still open, not from zero: with two waiting, the new maximum is 2.
void TTestService::ResetMaxOpen()
{
    QMutexLocker lock(&FState->Lock);
    FState->MaxOpen = FState->Open;
}

QList<TTestService::TRequest> TTestService::Requests() const
{
    QMutexLocker lock(&FState->Lock);
    return FState->Requests;
}

QList<QString> TTestService::RequestTexts() const
{
    QList<QString> texts;
    // Requests() takes the lock and returns a copy. The lock must not be taken here as well, since
    // QMutex is not recursive.
    for (const TRequest &r : Requests())
        texts.append(r.Text);
    return texts;
}

void TTestService::ClearRequests()
{
    QMutexLocker lock(&FState->Lock);
    FState->Requests.clear();
}

int TTestService::ConnectionCount() const
{
    QMutexLocker lock(&FState->Lock);
    return FState->Connections;
}

QString TTestService::PseudoTranslate(const QString &text)
{
    return text.toUpper();
}

// Puts the mark before the first visible character of each line and leaves blank lines unmarked;
// leading spaces stay in front of the mark. The result is trimmed as a whole, so indentation of
// the first line and blank lines at either end are lost.
QString TTestService::PublicTranslate(const QString &text)
{
    QStringList lines = PseudoTranslate(text).split(u'\n');
    for (QString &line : lines) {
        qsizetype lead = 0;
        while (lead < line.size() && line[lead].isSpace())
            ++lead;
        if (lead < line.size())
            line.insert(lead, PublicMark());
    }
    return lines.join(u'\n').trimmed();
}

// Removes every mark and turns the text to upper case, so it can be compared with the output of
// PseudoTranslate.
QString TTestService::Unmark(QString text)
{
    return text.remove(PublicMark()).toUpper();
}

// Works on the UTF-8 bytes. Some characters get an \x escape, "<" becoming \x3c, which JSON does
// not have, so a strict JSON parser refuses such a reply.
QByteArray TTestService::EscapeForReply(const QString &text)
{
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        // Unsigned, so that bytes from 0x80 up pass through unchanged; as negative values they
        // would be caught by the test for control characters below.
        const auto b = uchar(ch);
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '&':
        case '<':
        case '>':
        case '=':
        case '\'':
            out += "\\x" + QByteArray::number(b, 16).rightJustified(2, '0');
            break;
        default:
            if (b < 0x20)
                out += "\\u00" + QByteArray::number(b, 16).rightJustified(2, '0');
            else
                out += char(b);
        }
    }
    return out;
}

QByteArray TTestService::Compress(const QByteArray &data, int windowBits, int level)
{
    return Deflate(data, windowBits, level);
}

// Both texts are escaped here, so callers pass them plain; escaping them beforehand would double
// the backslashes.
QByteArray TTestService::ReplyBody(const QString &translation, const QString &original)
{
    return R"({"sentences":[{"trans":")" + EscapeForReply(translation) + R"(","orig":")"
        + EscapeForReply(original) + R"(","backend":1}],"src":"en"})";
}
