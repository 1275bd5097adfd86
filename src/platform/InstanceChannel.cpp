#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// An answer is a short object; anything longer is not from our program.
constexpr qsizetype MaxAnswerLine = 64 * 1024;

QString InstanceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(u"quillory"_s);
    return QDir(QDir::tempPath()).filePath(u"quillory-%1"_s.arg(::getuid()));
}

// The folder holds the socket and the lock: it must be ours, a real folder
// and closed to everybody else, or another user could stand in for us.
bool PrepareFolder(const QString &folder, QString *error)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = u"Cannot create %1: %2"_s.arg(folder, QString::fromLocal8Bit(::strerror(errno)));
        return false;
    }
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = u"%1 is not a folder"_s.arg(folder);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *error = u"%1 belongs to another user"_s.arg(folder);
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        *error = u"Cannot close %1 to other users"_s.arg(folder);
        return false;
    }
    return true;
}

// A file descriptor that is closed with its owner.
class TDescriptor
{
public:
    explicit TDescriptor(int fd)
        : FFd(fd)
    { }
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;

    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// False when the path does not fit into a socket address.
bool SocketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray name = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// A program that listens takes the connection at once, or has its queue
// full; a socket file without one refuses it.
bool SomeoneListens(const sockaddr_un &address)
{
    const TDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (probe.Get() < 0)
        return false;
    return ::connect(probe.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        || errno == EAGAIN || errno == EINPROGRESS;
}

// Only programs of the same user may speak to us, whatever the socket file's
// mode says.
bool PeerIsSameUser(int fd)
{
#if defined(SO_PEERCRED)
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    Q_UNUSED(fd);
    return true;
#endif
}

QByteArray Line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray Refusal(const QString &error)
{
    return Line(QJsonObject {{u"ok"_s, false}, {u"error"_s, error}});
}

int Remaining(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(std::numeric_limits<int>::max())));
}

// False when the deadline passes first.
bool WaitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd entry = {fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, Remaining(deadline));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

} // namespace

QString InstanceSocketPath()
{
    return QDir(InstanceFolder()).filePath(u"instance"_s);
}

void AddActivationToken(QJsonObject &request)
{
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        request.insert(QString::fromUtf16(ActivationTokenField), token);
}

std::optional<QString> CheckInstanceRequest(const QJsonObject &request)
{
    const QJsonValue action = request.value(u"action"_s);
    if (!action.isString())
        return u"The request names no action"_s;
    const QJsonValue token = request.value(QString::fromUtf16(ActivationTokenField));
    if (!token.isUndefined() && !token.isString())
        return u"activation-token must be a text"_s;
    const QString name = action.toString();
    if (name == u"show"_s || name == u"show-hide"_s || name == u"translate"_s || name == u"options"_s)
        return std::nullopt;
    if (name == u"translate-selection"_s || name == u"replace-selection"_s)
        return std::nullopt;
    if (name == u"translate-text"_s) {
        if (!request.value(u"text"_s).isString())
            return u"translate-text needs a text"_s;
        const QJsonValue html = request.value(u"html"_s);
        if (!html.isUndefined() && !html.isBool())
            return u"html must be true or false"_s;
        return std::nullopt;
    }
    if (name == u"open"_s) {
        const QJsonValue file = request.value(u"file"_s);
        if (!file.isString() || !QDir::isAbsolutePath(file.toString()))
            return u"open needs a file by its full path"_s;
        return std::nullopt;
    }
    return u"Unknown action: %1"_s.arg(name.left(80));
}

// One program that spoke to us: what came of its current line so far, and
// the answers it has not taken yet.
struct TInstanceServer::TConnection
{
    int Fd = -1;
    QSocketNotifier *Reader = nullptr;
    QSocketNotifier *Writer = nullptr;
    QByteArray Line;
    QByteArray Output;
    // Nothing more is read; the connection ends once Output is out.
    bool HangUp = false;
    bool Broken = false;
};

namespace {

// A peer that sends requests without taking the answers is not read further
// until it has taken these.
constexpr qsizetype MaxPendingOutput = 64 * 1024;

} // namespace

TInstanceServer::TInstanceServer(QObject *parent)
    : QObject(parent)
{ }

TInstanceServer::~TInstanceServer()
{
    while (!FConnections.empty())
        Drop(FConnections.begin()->first);
    if (FListenFd >= 0) {
        delete FAccepter;
        ::close(FListenFd);
        // Still under the lock, so the file is ours to remove.
        ::unlink(FSocketFile.constData());
    }
    if (FLockFd >= 0)
        ::close(FLockFd);
}

bool TInstanceServer::IsListening() const
{
    return FListenFd >= 0;
}

bool TInstanceServer::Listen()
{
    if (IsListening())
        return true;
    FError.clear();
    FAnotherRuns = false;
    const QString path = InstanceSocketPath();
    const QString folder = QFileInfo(path).path();
    if (!PrepareFolder(folder, &FError))
        return false;
    sockaddr_un address;
    if (!SocketAddress(path, &address)) {
        FError = u"The path of the socket is too long: %1"_s.arg(path);
        return false;
    }
    // The lock decides between two programs that start at the same moment.
    const QString lockPath = QDir(folder).filePath(u"instance.lock"_s);
    TDescriptor lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        FError = u"Cannot lock %1: %2"_s.arg(lockPath, ErrnoText(errno));
        return false;
    }
    const bool locked = ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK) {
        FError = u"Cannot lock %1: %2"_s.arg(lockPath, ErrnoText(errno));
        return false;
    }
    if (!locked || SomeoneListens(address)) {
        FError = u"Quillory already runs"_s;
        FAnotherRuns = true;
        return false;
    }
    // What is left is a socket file of a program that ended without
    // removing it.
    ::unlink(address.sun_path);
    TDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // The socket file takes the socket's mode: for this user alone.
    if (listener.Get() < 0 || ::fchmod(listener.Get(), 0600) != 0
        || ::bind(listener.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener.Get(), SOMAXCONN) != 0) {
        FError = u"Cannot listen on %1: %2"_s.arg(path, ErrnoText(errno));
        return false;
    }
    FListenFd = listener.Release();
    FSocketFile = address.sun_path;
    FLockFd = lock.Release();
    FAccepter = new QSocketNotifier(FListenFd, QSocketNotifier::Read, this);
    connect(FAccepter, &QSocketNotifier::activated, this, &TInstanceServer::AcceptConnections);
    return true;
}

void TInstanceServer::AcceptConnections()
{
    for (;;) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        if (!PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<TConnection>();
        connection->Fd = fd;
        connection->Reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connection->Writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connection->Writer->setEnabled(false);
        connect(connection->Reader, &QSocketNotifier::activated, this, [this, fd] { ReadLines(fd); });
        connect(connection->Writer, &QSocketNotifier::activated, this, [this, fd] { WriteAnswers(fd); });
        FConnections.emplace(fd, std::move(connection));
        ReadLines(fd);
    }
}

void TInstanceServer::ReadLines(int fd)
{
    const auto found = FConnections.find(fd);
    if (found == FConnections.end())
        return;
    TConnection &connection = *found->second;
    char chunk[64 * 1024];
    while (!connection.HangUp && !connection.Broken && connection.Output.size() < MaxPendingOutput) {
        const ssize_t size = ::recv(fd, chunk, sizeof chunk, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (size < 0) {
            connection.Broken = true;
            break;
        }
        if (size == 0) {
            // The peer has said all it has to say; it may still read.
            connection.HangUp = true;
            break;
        }
        // Only the new part is searched for the line's end.
        const QByteArrayView received(chunk, size);
        qsizetype from = 0;
        for (qsizetype end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n', from)) {
            connection.Line.append(received.sliced(from, end - from));
            from = end + 1;
            if (connection.Line.size() > MaxInstanceLine)
                break;
            if (connection.Line.endsWith('\r'))
                connection.Line.chop(1);
            Answer(connection, connection.Line);
            connection.Line.clear();
        }
        if (connection.Line.size() <= MaxInstanceLine)
            connection.Line.append(received.sliced(from));
        if (connection.Line.size() > MaxInstanceLine) {
            // No way to know where the next line begins: answer once and
            // hang up.
            connection.Line.clear();
            Send(connection, Refusal(u"The request is longer than 16 MB"_s));
            connection.HangUp = true;
        }
    }
    Flush(connection);
}

void TInstanceServer::WriteAnswers(int fd)
{
    const auto found = FConnections.find(fd);
    if (found != FConnections.end())
        Flush(*found->second);
}

void TInstanceServer::Answer(TConnection &connection, const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        Send(connection, Refusal(u"The request is not a JSON object"_s));
        return;
    }
    const QJsonObject request = document.object();
    if (const auto problem = CheckInstanceRequest(request)) {
        Send(connection, Refusal(*problem));
        return;
    }
    // A peer that hung up before its answer still had its request taken.
    Send(connection, Line(QJsonObject {{u"ok"_s, true}}));
    Q_EMIT requested(request);
}

void TInstanceServer::Send(TConnection &connection, const QByteArray &data)
{
    if (connection.Broken)
        return;
    connection.Output.append(data);
    while (!connection.Output.isEmpty()) {
        const ssize_t sent = ::send(connection.Fd, connection.Output.constData(),
            size_t(connection.Output.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (sent < 0) {
            connection.Broken = true;
            connection.Output.clear();
            return;
        }
        connection.Output.remove(0, sent);
    }
}

// Sends what waits, and decides what the connection waits for next: a line,
// room for the answers, or nothing, when it is over.
void TInstanceServer::Flush(TConnection &connection)
{
    Send(connection, {});
    if (connection.Broken || (connection.HangUp && connection.Output.isEmpty())) {
        Drop(connection.Fd);
        return;
    }
    connection.Writer->setEnabled(!connection.Output.isEmpty());
    const bool reading = !connection.HangUp && connection.Output.size() < MaxPendingOutput;
    if (connection.Reader->isEnabled() != reading)
        connection.Reader->setEnabled(reading);
}

void TInstanceServer::Drop(int fd)
{
    const auto found = FConnections.find(fd);
    if (found == FConnections.end())
        return;
    const std::unique_ptr<TConnection> connection = std::move(found->second);
    FConnections.erase(found);
    // This may run inside one of their signals: they go once it has returned.
    for (QSocketNotifier *notifier : {connection->Reader, connection->Writer}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(fd);
}

TSendResult SendToInstance(const QJsonObject &request, int timeoutMs, QString *error)
{
    const auto fail = [error](TSendResult result, const QString &why) {
        if (error)
            *error = why;
        return result;
    };
    if (const auto problem = CheckInstanceRequest(request))
        return fail(TSendResult::Failed, *problem);
    const QByteArray line = Line(request);
    if (line.size() - 1 > MaxInstanceLine)
        return fail(TSendResult::Failed, u"The request is longer than 16 MB"_s);

    sockaddr_un address;
    if (!SocketAddress(InstanceSocketPath(), &address))
        return fail(
            TSendResult::Failed, u"The path of the socket is too long: %1"_s.arg(InstanceSocketPath()));

    const QDeadlineTimer deadline(timeoutMs);
    const TDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return fail(TSendResult::Failed, ErrnoText(errno));
    // A program whose queue of connections is full keeps connect() waiting:
    // no longer than the time there is. (Zero would mean for ever.)
    const int connectMs = deadline.isForever() ? 0 : qMax(1, Remaining(deadline));
    const timeval connectTimeout = {connectMs / 1000, (connectMs % 1000) * 1000};
    ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &connectTimeout, sizeof connectTimeout);
    while (::connect(socket.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ENOENT || errno == ECONNREFUSED)
            return fail(TSendResult::NoInstance, u"Quillory is not running"_s);
        if (errno == EAGAIN || errno == EINPROGRESS)
            return fail(TSendResult::Failed, u"Quillory did not take the connection"_s);
        return fail(
            TSendResult::Failed, u"Cannot connect to %1: %2"_s.arg(InstanceSocketPath(), ErrnoText(errno)));
    }

    // The socket blocks; each call below only takes what is there, and the
    // waits between them share the deadline.
    for (qsizetype written = 0; written < line.size();) {
        const ssize_t sent = ::send(socket.Get(), line.constData() + written, size_t(line.size() - written),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            written += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(
                TSendResult::Failed, u"Quillory did not take the request: %1"_s.arg(ErrnoText(errno)));
        if (!WaitFor(socket.Get(), POLLOUT, deadline))
            return fail(
                TSendResult::Failed, u"Quillory did not take the request: %1"_s.arg(ErrnoText(ETIMEDOUT)));
    }

    QByteArray received;
    qsizetype end = -1;
    while (end < 0) {
        if (received.size() > MaxAnswerLine)
            return fail(TSendResult::Failed, u"Quillory's answer is too long"_s);
        char chunk[4096];
        const ssize_t size = ::recv(socket.Get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (size > 0) {
            end = QByteArrayView(chunk, size).indexOf('\n');
            if (end >= 0)
                end += received.size();
            received.append(chunk, size);
            continue;
        }
        if (size < 0 && errno == EINTR)
            continue;
        if (size == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)
            || !WaitFor(socket.Get(), POLLIN, deadline))
            return fail(TSendResult::Failed, u"Quillory did not answer"_s);
    }
    const QJsonDocument answer = QJsonDocument::fromJson(received.left(end).trimmed());
    const QJsonObject reply = answer.object();
    if (!answer.isObject() || !reply.value(u"ok"_s).isBool())
        return fail(TSendResult::Failed, u"Quillory's answer cannot be read"_s);
    if (!reply.value(u"ok"_s).toBool())
        return fail(TSendResult::Failed, reply.value(u"error"_s).toString(u"Quillory refused the request"_s));
    return TSendResult::Delivered;
}
