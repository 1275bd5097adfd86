#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool SomeoneListens(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(500);
    probe.abort();
    return connected;
}

// Only programs of the same user may speak to us, whatever the socket file's
// mode says.
bool PeerIsSameUser(const QLocalSocket *socket)
{
#if defined(SO_PEERCRED)
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    Q_UNUSED(socket);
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
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(std::numeric_limits<int>::max())));
}

} // namespace

QString InstanceSocketPath()
{
    return QDir(InstanceFolder()).filePath(u"instance"_s);
}

std::optional<QString> CheckInstanceRequest(const QJsonObject &request)
{
    const QJsonValue action = request.value(u"action"_s);
    if (!action.isString())
        return u"The request names no action"_s;
    const QString name = action.toString();
    if (name == u"show"_s || name == u"show-hide"_s || name == u"translate"_s || name == u"options"_s)
        return std::nullopt;
    if (name == u"translate-text"_s) {
        if (!request.value(u"text"_s).isString())
            return u"translate-text needs a text"_s;
        const QJsonValue html = request.value(u"html"_s);
        if (!html.isUndefined() && !html.isBool())
            return u"html must be true or false"_s;
        return std::nullopt;
    }
    return u"Unknown action: %1"_s.arg(name.left(80));
}

TInstanceServer::TInstanceServer(QObject *parent)
    : QObject(parent)
{ }

TInstanceServer::~TInstanceServer()
{
    // Its connections go first, while what they read into is still here.
    delete FServer;
}

bool TInstanceServer::IsListening() const
{
    return FServer && FServer->isListening();
}

bool TInstanceServer::Listen()
{
    if (IsListening())
        return true;
    FError.clear();
    const QString path = InstanceSocketPath();
    const QString folder = QFileInfo(path).path();
    if (!PrepareFolder(folder, &FError))
        return false;
    // The lock decides between two programs that start at the same moment;
    // one that died leaves a lock that names a process no longer there,
    // which QLockFile takes over.
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(u"instance.lock"_s));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0) || SomeoneListens(path)) {
        FError = u"Quillory already runs"_s;
        return false;
    }
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        FError = server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnections);
    FServer = server;
    FLock = std::move(lock);
    return true;
}

void TInstanceServer::AcceptConnections()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { FPending.remove(socket); });
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
        ReadLines(socket);
    }
}

void TInstanceServer::ReadLines(QLocalSocket *socket)
{
    // What came before the end of the line so far; only the new part is
    // searched for the line's end.
    QByteArray &pending = FPending[socket];
    while (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(1024 * 1024);
        qsizetype from = 0;
        for (qsizetype end = chunk.indexOf('\n'); end >= 0; end = chunk.indexOf('\n', from)) {
            pending.append(chunk.constData() + from, end - from);
            from = end + 1;
            if (pending.size() > MaxInstanceLine)
                break;
            if (pending.endsWith('\r'))
                pending.chop(1);
            Answer(socket, pending);
            pending.clear();
        }
        if (pending.size() <= MaxInstanceLine)
            pending.append(chunk.constData() + from, chunk.size() - from);
        if (pending.size() > MaxInstanceLine) {
            // No way to know where the next line begins: answer once and
            // hang up.
            FPending.remove(socket);
            socket->write(Refusal(u"The request is longer than 16 MB"_s));
            socket->disconnectFromServer();
            return;
        }
    }
}

void TInstanceServer::Answer(QLocalSocket *socket, const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        socket->write(Refusal(u"The request is not a JSON object"_s));
        return;
    }
    const QJsonObject request = document.object();
    if (const auto problem = CheckInstanceRequest(request)) {
        socket->write(Refusal(*problem));
        return;
    }
    socket->write(Line(QJsonObject {{u"ok"_s, true}}));
    Q_EMIT requested(request);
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

    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath());
    if (!socket.waitForConnected(Remaining(deadline))) {
        const auto socketError = socket.error();
        if (socketError == QLocalSocket::ServerNotFoundError
            || socketError == QLocalSocket::ConnectionRefusedError)
            return fail(TSendResult::NoInstance, u"Quillory is not running"_s);
        return fail(TSendResult::Failed, socket.errorString());
    }
    socket.write(line);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(Remaining(deadline)))
            return fail(
                TSendResult::Failed, u"Quillory did not take the request: %1"_s.arg(socket.errorString()));
    }
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > MaxAnswerLine)
            return fail(TSendResult::Failed, u"Quillory's answer is too long"_s);
        if (!socket.waitForReadyRead(Remaining(deadline)))
            return fail(TSendResult::Failed, u"Quillory did not answer"_s);
    }
    const QJsonDocument answer = QJsonDocument::fromJson(socket.readLine().trimmed());
    const QJsonObject reply = answer.object();
    if (!answer.isObject() || !reply.value(u"ok"_s).isBool())
        return fail(TSendResult::Failed, u"Quillory's answer cannot be read"_s);
    if (!reply.value(u"ok"_s).toBool())
        return fail(TSendResult::Failed, reply.value(u"error"_s).toString(u"Quillory refused the request"_s));
    socket.disconnectFromServer();
    return TSendResult::Delivered;
}
