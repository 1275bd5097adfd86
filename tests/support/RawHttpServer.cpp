/*
 * Serves HTTP/1.1 on blocking POSIX sockets, with one thread that accepts and one more for each
 * connection. Serve cuts requests out of the byte stream, records them and either echoes the body
 * or streams chunks without end, as FAnswer says. FMutex guards the open sockets, the requests and
 * the connection count, which the test reads from its own thread. The destructor ends blocked
 * calls by shutting the sockets down, then joins the threads.
 */
#include "support/RawHttpServer.h"

#include <QList>
#include <QScopeGuard>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool SendAll(int socket, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return, where SIGPIPE would end the test process.
        const ssize_t sent =
            ::send(socket, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += sent;
    }
    return true;
}

} // namespace

QByteArray TRawHttpServer::TRequest::Method() const
{
    return Head.left(Head.indexOf(' '));
}

QByteArray TRawHttpServer::TRequest::Header(const QByteArray &name) const
{
    const QList<QByteArray> lines = Head.split('\n');
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

TRawHttpServer::TRawHttpServer(TAnswer answer)
    : FAnswer(answer)
{
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0, so bind picks a free one and getsockname reads it back.
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(FListener, 64) != 0
        || ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("the raw HTTP server cannot listen");
    FPort = ntohs(address.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

// The order matters: once the accept thread is joined, no socket or thread can be added, and the
// two lists are complete.
TRawHttpServer::~TRawHttpServer()
{
    FStopping = true;
    ::shutdown(FListener, SHUT_RDWR);
    FAcceptThread.join();
    ::close(FListener);
    {
        // The lock is released before the joins below, because each Serve needs it to close its
        // socket; holding it would deadlock.
        const std::lock_guard lock(FMutex);
        for (const int socket : FSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread &thread : FThreads)
        thread.join();
}

QString TRawHttpServer::Address() const
{
    return u"http://127.0.0.1:%1"_s.arg(FPort);
}

QList<TRawHttpServer::TRequest> TRawHttpServer::Requests() const
{
    const std::lock_guard lock(FMutex);
    return FRequests;
}

int TRawHttpServer::ConnectionCount() const
{
    const std::lock_guard lock(FMutex);
    return FAccepted;
}

void TRawHttpServer::AcceptLoop()
{
    while (!FStopping) {
        const int socket = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (FStopping)
                return;
            continue;
        }
        const std::lock_guard lock(FMutex);
        FSockets.push_back(socket);
        ++FAccepted;
        FThreads.emplace_back([this, socket] { Serve(socket); });
    }
}

void TRawHttpServer::Serve(int socket)
{
    // Runs on every way out of Serve. Erasing and closing under one lock keeps the destructor from
    // shutting down a descriptor number that is already closed and perhaps used again.
    const auto close = qScopeGuard([this, socket] {
        const std::lock_guard lock(FMutex);
        std::erase(FSockets, socket);
        ::close(socket);
    });
    QByteArray buffer;
    char chunk[65536];
    const auto fill = [&]() {
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, got);
        return true;
    };
    while (!FStopping) {
        qsizetype end = -1;
        while ((end = buffer.indexOf("\r\n\r\n")) < 0)
            if (!fill())
                return;
        TRequest request;
        request.Head = buffer.left(end);
        buffer.remove(0, end + 4);
        // A missing header reads as 0, so the request has no body. Bytes past the body stay in the
        // buffer as the start of the next request.
        const qsizetype length = request.Header("Content-Length").toLongLong();
        while (buffer.size() < length)
            if (!fill())
                return;
        request.Body = buffer.left(length);
        buffer.remove(0, length);
        {
            const std::lock_guard lock(FMutex);
            FRequests.append(request);
        }

        if (FAnswer == TAnswer::EchoBody) {
            const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                + QByteArray::number(request.Body.size()) + "\r\n\r\n" + request.Body;
            if (!SendAll(socket, reply))
                return;
            continue;
        }
        if (!SendAll(
                socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"))
            return;
        // A chunk's size is written in hexadecimal: 10000 is 0x10000, or 65536 bytes. The closing
        // chunk of size 0 is never sent, so the answer lasts until the client leaves or the server
        // stops.
        const QByteArray piece = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
        while (!FStopping && SendAll(socket, piece)) { }
        return;
    }
}
