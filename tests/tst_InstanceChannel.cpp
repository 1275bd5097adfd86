/*
 * Exercises the channel by which a second start hands its request to the running program:
 * SendToInstance on one side, TInstanceServer on the other, with JSON objects sent one to a line
 * and each line answered by an object whose "ok" is true or false. The server lives in the test's
 * thread and needs its event loop, so the blocking client runs on another thread while the test
 * polls. Other tests replace one side with a raw socket or a plain QLocalServer, to send or answer
 * what the real one would not. The init function gives each test a fresh folder for the socket and
 * the lock beside it.
 */
#include "platform/InstanceChannel.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Carries the client's result and error text from its thread to the test in one piece. The result
// starts as a failure, so success has to be set by the call.
struct TSent
{
    TSendResult Result = TSendResult::Failed;
    QString Error;
};

// The client blocks, so it runs on a thread of its own while the test's
// event loop serves the other end.
std::future<TSent> SendLater(const QJsonObject &request, int timeoutMs = 3000)
{
    // The request is copied into the task, because the caller's object may be a temporary that is
    // gone before the thread reads it. The future of such a task waits for it when destroyed, so a
    // test that fails early still returns only after the client has finished or timed out.
    return std::async(std::launch::async, [request, timeoutMs] {
        TSent sent;
        sent.Result = SendToInstance(request, timeoutMs, &sent.Error);
        return sent;
    });
}

// Asks without waiting, so QTRY_VERIFY can run the event loop between two calls. Calling get
// straight away would block the very thread that has to answer the client.
bool IsReady(const std::future<TSent> &future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A line that is not a JSON object gives an empty object, so a later look for "ok" finds nothing
// and the comparison fails.
QJsonObject Parse(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// A client without Qt's buffers, which reads and writes only when told.
int ConnectRaw()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The name is copied below without its closing NUL; the zeroed structure supplies it.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(InstanceSocketPath());
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // Gives -1 for either failure: a failed socket call leaves -1 in fd, which is returned as it
    // is, and a failed connect closes the descriptor first. On success the caller has to close it.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// The channel between a running Quillory and the programs that hand it
// work: a real socket, clients on their own threads.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void socketInRuntimeFolder();
    void socketFileForUserAlone();
    void socketInTempFolderWithoutRuntimeFolder();
    void requestsArrive_data();
    void requestsArrive();
    void activationTokenFromEnvironment_data();
    void activationTokenFromEnvironment();
    void noInstance();
    void secondServerRefused();
    void staleSocketTakenOver();
    void badLines_data();
    void badLines();
    void overlongLine();
    void badRequestRefusedBeforeSending();
    void silentServerTimesOut();
    void heldLockRefused();
    void requestInPieces();
    void peerHangsUpEarly();
    void answersWaitForSlowReader();
    void brokenAnswers_data();
    void brokenAnswers();

private:
    // Holds the current test's runtime folder. Replacing it deletes the previous folder with
    // whatever a test left there, such as an old socket or lock file.
    std::unique_ptr<QTemporaryDir> FRuntime;
};

// Qt Test calls this before each test function and each data row. The variable has to be set
// before the test asks for the socket path, as the path is built from it.
void TestInstanceChannel::init()
{
    FRuntime = std::make_unique<QTemporaryDir>();
    QVERIFY(FRuntime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime->path()));
}

// The socket lies in a subfolder that Listen creates, open to its owner alone. Masking with 0777
// takes the file type out of the mode, which leaves 0700 to compare.
void TestInstanceChannel::socketInRuntimeFolder()
{
    QCOMPARE(InstanceSocketPath(), FRuntime->filePath(u"quillory/instance"_s));
    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(FRuntime->filePath(u"quillory"_s)).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    QVERIFY(QFileInfo::exists(InstanceSocketPath()));
}

// The socket file is closed to others whatever the umask, and goes with the
// program.
void TestInstanceChannel::socketFileForUserAlone()
{
    const QByteArray path = QFile::encodeName(InstanceSocketPath());
    {
        // With a umask of 0 the system takes no permission away, so bits closed on the socket file
        // are the server's own doing. The old mask is put back before the first check that can
        // leave the function.
        const mode_t mask = ::umask(0);
        TInstanceServer server;
        const bool listening = server.Listen();
        ::umask(mask);
        QVERIFY2(listening, qPrintable(server.ErrorString()));
        struct stat info = {};
        QCOMPARE(::stat(path.constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // 077 covers the bits for group and others; what the owner may do is not looked at. The
        // server is destroyed at the end of this block, and the check after it expects the file to
        // be gone.
        QCOMPARE(info.st_mode & 077, 0u);
    }
    QVERIFY(!QFileInfo::exists(InstanceSocketPath()));
}

// Without a runtime folder the path moves to the shared temp folder and carries the user's number,
// so that users do not meet: user 1000 gets quillory-1000. No server is started here, and the next
// init sets the variable again.
void TestInstanceChannel::socketInTempFolderWithoutRuntimeFolder()
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString expected = QDir::tempPath() + u"/quillory-%1/instance"_s.arg(::getuid());
    QCOMPARE(InstanceSocketPath(), expected);
}

// Covers each action on its own and the fields that may come with it. The test expects the object
// to reach the signal unchanged, so a row needs no expected value.
void TestInstanceChannel::requestsArrive_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::newRow("show") << QJsonObject {{u"action"_s, u"show"_s}};
    QTest::newRow("show-hide") << QJsonObject {{u"action"_s, u"show-hide"_s}};
    QTest::newRow("translate") << QJsonObject {{u"action"_s, u"translate"_s}};
    QTest::newRow("options") << QJsonObject {{u"action"_s, u"options"_s}};
    QTest::newRow("translate-selection") << QJsonObject {{u"action"_s, u"translate-selection"_s}};
    QTest::newRow("replace-selection") << QJsonObject {{u"action"_s, u"replace-selection"_s}};
    // The text holds a line break and letters outside ASCII. A bare line break would end the
    // request, so it has to travel escaped and come back as it was.
    QTest::newRow("text") << QJsonObject {
        {u"action"_s, u"translate-text"_s}, {u"text"_s, u"Grüße\nzwei Zeilen"_s}, {u"html"_s, false}};
    QTest::newRow("open") << QJsonObject {{u"action"_s, u"open"_s}, {u"file"_s, u"/tmp/letter.txt"_s}};
    // The html field may be missing; the server must not add it to what it passes on.
    QTest::newRow("html without flag")
        << QJsonObject {{u"action"_s, u"translate-text"_s}, {u"text"_s, u"<p>x</p>"_s}};
    QTest::newRow("show with activation token")
        << QJsonObject {{u"action"_s, u"show"_s}, {u"activation-token"_s, u"kwin-4711"_s}};
    QTest::newRow("open with activation token") << QJsonObject {
        {u"action"_s, u"open"_s}, {u"file"_s, u"/tmp/letter.txt"_s}, {u"activation-token"_s, u"kwin-4711"_s}};
    // A field the server does not know, as a newer peer may send.
    QTest::newRow("unknown field") << QJsonObject {{u"action"_s, u"show"_s}, {u"startup-hint"_s, 3}};
}

// Delivered means that the server accepted the request, and by then the signal must have been
// emitted exactly once.
void TestInstanceChannel::requestsArrive()
{
    QFETCH(QJsonObject, request);
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    auto sent = SendLater(request);
    QTRY_VERIFY(IsReady(sent));
    // A future gives its result once, so it is moved out here and looked at through the copy.
    const TSent outcome = sent.get();
    QCOMPARE(outcome.Result, TSendResult::Delivered);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QJsonObject>(), request);
}

void TestInstanceChannel::activationTokenFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QJsonObject>("expected");
    QTest::newRow("given") << QByteArray("kwin-4711")
                           << QJsonObject {{u"action"_s, u"show"_s}, {u"activation-token"_s, u"kwin-4711"_s}};
    QTest::newRow("none") << QByteArray() << QJsonObject {{u"action"_s, u"show"_s}};
}

// A second start hands on the token the desktop started it with, and it
// arrives with the request.
void TestInstanceChannel::activationTokenFromEnvironment()
{
    QFETCH(QByteArray, token);
    QFETCH(QJsonObject, expected);
    const QByteArray before = qgetenv("XDG_ACTIVATION_TOKEN");
    // Puts the environment back on every way out, including a check that fails halfway. An unset
    // variable and an empty one are treated alike.
    const auto restore = qScopeGuard([before] {
        if (before.isEmpty())
            qunsetenv("XDG_ACTIVATION_TOKEN");
        else
            qputenv("XDG_ACTIVATION_TOKEN", before);
    });
    if (token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
    else
        qputenv("XDG_ACTIVATION_TOKEN", token);
    // AddActivationToken changes the request in place. Without a token in the environment it adds
    // no field at all, rather than an empty one.
    QJsonObject request {{u"action"_s, u"show"_s}};
    AddActivationToken(request);
    QCOMPARE(request, expected);

    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    auto sent = SendLater(request);
    QTRY_VERIFY(IsReady(sent));
    QCOMPARE(sent.get().Result, TSendResult::Delivered);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QJsonObject>(), expected);
}

// Nobody has listened in this fresh folder. The result must be NoInstance and not Failed, so that
// the caller can tell a program that is not running from one that did not do as asked.
void TestInstanceChannel::noInstance()
{
    QString error;
    QCOMPARE(SendToInstance(QJsonObject {{u"action"_s, u"show"_s}}, 1000, &error), TSendResult::NoInstance);
    QVERIFY(!error.isEmpty());
}

// The refusal must do the first server no harm: after it the first one still listens, and a
// request sent to the usual path still reaches it. AnotherRuns tells this refusal from other
// reasons why Listen fails.
void TestInstanceChannel::secondServerRefused()
{
    TInstanceServer first;
    QVERIFY(first.Listen());
    TInstanceServer second;
    QVERIFY(!second.Listen());
    QVERIFY(second.AnotherRuns());
    QVERIFY(!second.ErrorString().isEmpty());
    QVERIFY(first.IsListening());
    QSignalSpy spy(&first, &TInstanceServer::requested);
    auto sent = SendLater(QJsonObject {{u"action"_s, u"show"_s}});
    QTRY_VERIFY(IsReady(sent));
    QCOMPARE(sent.get().Result, TSendResult::Delivered);
    QCOMPARE(spy.count(), 1);
}

// A program that was killed leaves its socket file behind, with nobody
// listening.
void TestInstanceChannel::staleSocketTakenOver()
{
    const QString path = InstanceSocketPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // Binding creates the file and closing the descriptor does not remove it, which leaves just
    // what a killed program would. A connection to it is refused, so the client reports NoInstance
    // although the file exists.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(SendToInstance(QJsonObject {{u"action"_s, u"show"_s}}, 1000), TSendResult::NoInstance);
    // ... and its lock, which names a process that is gone.
    QFile lock(QFileInfo(path).path() + u"/instance.lock"_s);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The lock carries this machine's name, so the process it names is one to be looked for here.
    lock.write("4194303\nquillory\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    // Closing writes out what QFile has buffered, so the server finds the full lock file.
    lock.close();

    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    auto sent = SendLater(QJsonObject {{u"action"_s, u"show"_s}});
    QTRY_VERIFY(IsReady(sent));
    QCOMPARE(sent.get().Result, TSendResult::Delivered);
}

// The rows go from lines that are no JSON object, through a missing or unknown action, to fields
// that are absent or of the wrong type.
void TestInstanceChannel::badLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("not JSON") << QByteArray("show me");
    QTest::newRow("array") << QByteArray(R"(["show"])");
    QTest::newRow("no action") << QByteArray(R"({"text":"x"})");
    QTest::newRow("unknown action") << QByteArray(R"({"action":"format-disk"})");
    QTest::newRow("action not a text") << QByteArray(R"({"action":7})");
    QTest::newRow("text missing") << QByteArray(R"({"action":"translate-text"})");
    QTest::newRow("html not a flag") << QByteArray(R"({"action":"translate-text","text":"x","html":"yes"})");
    QTest::newRow("open without file") << QByteArray(R"({"action":"open"})");
    // A relative name depends on the sender's working folder, which the running program does not
    // share, so just a full path is accepted.
    QTest::newRow("open relative") << QByteArray(R"({"action":"open","file":"letter.txt"})");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("activation token not a text") << QByteArray(R"({"action":"show","activation-token":5})");
}

// A bad line is answered with an error and nothing else; the connection
// still takes the next good one.
void TestInstanceChannel::badLines()
{
    // Client and server share this thread here, so the client must not block for its answer;
    // QTRY_VERIFY runs the event loop that moves the data of both.
    QFETCH(QByteArray, line);
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    QLocalSocket client;
    client.connectToServer(InstanceSocketPath());
    QVERIFY(client.waitForConnected(1000));
    client.write(line + '\n');
    QTRY_VERIFY(client.canReadLine());
    const QJsonObject answer = Parse(client.readLine());
    QCOMPARE(answer.value(u"ok"_s), QJsonValue(false));
    QVERIFY(!answer.value(u"error"_s).toString().isEmpty());
    QCOMPARE(spy.count(), 0);

    client.write("{\"action\":\"show\"}\n");
    QTRY_VERIFY(client.canReadLine());
    QCOMPARE(Parse(client.readLine()).value(u"ok"_s), QJsonValue(true));
    QCOMPARE(spy.count(), 1);
}

// Past the length limit the server answers with an error and then hangs up, unlike after other bad
// lines, where the connection stays in use.
void TestInstanceChannel::overlongLine()
{
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    QLocalSocket client;
    client.connectToServer(InstanceSocketPath());
    QVERIFY(client.waitForConnected(1000));
    // Apart from its length the line is a valid request. The letters alone fill the limit, and the
    // 37 characters of JSON around them take it over, whatever value the limit has.
    QByteArray line = R"({"action":"translate-text","text":")";
    line += QByteArray(MaxInstanceLine, 'a');
    line += "\"}\n";
    client.write(line);
    QTRY_VERIFY_WITH_TIMEOUT(client.canReadLine(), 20000);
    const QJsonObject answer = Parse(client.readLine());
    QCOMPARE(answer.value(u"ok"_s), QJsonValue(false));
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(spy.count(), 0);
}

// The client checks the action itself and names the bad one in its error. A server is listening,
// so the outcome cannot come from the lack of one.
void TestInstanceChannel::badRequestRefusedBeforeSending()
{
    TInstanceServer server;
    QVERIFY(server.Listen());
    QString error;
    QCOMPARE(SendToInstance(QJsonObject {{u"action"_s, u"dance"_s}}, 1000, &error), TSendResult::Failed);
    QVERIFY(error.contains(u"dance"_s));
}

// Something holds the socket but never answers: the client gives up when
// its time is up.
void TestInstanceChannel::silentServerTimesOut()
{
    // The plain QLocalServer does not create the folder for its socket, so that is done first.
    QVERIFY(QDir().mkpath(QFileInfo(InstanceSocketPath()).path()));
    QLocalServer silent;
    QVERIFY(silent.listen(InstanceSocketPath()));
    QElapsedTimer clock;
    clock.start();
    // 300 ms for the client against a bound of 3,000 ms below. The gap leaves room for a slow
    // machine and still shows that the time asked for was kept.
    auto sent = SendLater(QJsonObject {{u"action"_s, u"show"_s}}, 300);
    QTRY_VERIFY(IsReady(sent));
    const TSent outcome = sent.get();
    QCOMPARE(outcome.Result, TSendResult::Failed);
    QVERIFY(!outcome.Error.isEmpty());
    QVERIFY(clock.elapsed() < 3000);
}

// A program that has taken the lock but is not listening yet is one that
// runs: the second one leaves it alone.
void TestInstanceChannel::heldLockRefused()
{
    const QString folder = QFileInfo(InstanceSocketPath()).path();
    QVERIFY(QDir().mkpath(folder));
    // Such a lock belongs to the opened file, not to the process, so a second opening of the same
    // file is refused even within this one program. That lets the test play both programs.
    const int lock =
        ::open(QFile::encodeName(folder + u"/instance.lock"_s).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    {
        TInstanceServer second;
        QVERIFY(!second.Listen());
        QVERIFY(second.AnotherRuns());
    }
    ::close(lock);
    // Closing the descriptor gave up the lock but left the file behind. The file alone must not
    // keep a new server from starting.
    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
}

// Lines arrive in pieces however the peer sends them; a line may end in
// "\r\n", split between two pieces.
void TestInstanceChannel::requestInPieces()
{
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    const int client = ConnectRaw();
    QVERIFY(client >= 0);
    // The first line has 38 characters before its "\r\n". Cut every 13 bytes, the third piece ends
    // with byte 39, the "\r", and the fourth begins with the "\n".
    const QByteArray lines = "{\"action\":\"translate-text\",\"text\":\"a\"}\r\n{\"action\":\"options\"}\n";
    for (qsizetype from = 0; from < lines.size(); from += 13) {
        const QByteArray piece = lines.mid(from, 13);
        QCOMPARE(
            ::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL), ssize_t(piece.size()));
        // Lets the server read this piece before the next is sent; otherwise the system could join
        // them and nothing would arrive split.
        QTest::qWait(5);
    }
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).value<QJsonObject>().value(u"text"_s), QJsonValue(u"a"_s));
    QCOMPARE(spy.at(1).at(0).value<QJsonObject>().value(u"action"_s), QJsonValue(u"options"_s));
    char answers[64] = {};
    QByteArray received;
    // This recv blocks the thread the server runs on too, so it may start only after both requests
    // have been handled above. The answers may come in one read or in several, so line ends are
    // counted.
    while (received.count('\n') < 2) {
        const ssize_t size = ::recv(client, answers, sizeof answers, 0);
        QVERIFY(size > 0);
        received.append(answers, size);
    }
    QCOMPARE(received, QByteArray("{\"ok\":true}\n{\"ok\":true}\n"));
    ::close(client);
}

// The request of a peer that hangs up without waiting for the answer still
// counts, and the channel goes on.
void TestInstanceChannel::peerHangsUpEarly()
{
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    const int client = ConnectRaw();
    QVERIFY(client >= 0);
    const QByteArray line = "{\"action\":\"show\"}\n{\"action\":\"show\"}\n";
    // Both requests go out in one send. MSG_NOSIGNAL turns writing to a closed connection into an
    // error instead of a signal that would end the test program.
    QCOMPARE(::send(client, line.constData(), size_t(line.size()), MSG_NOSIGNAL), ssize_t(line.size()));
    ::close(client);
    // Both requests count although their answers have nowhere to go. The client after that is the
    // third, so the count ends at 3.
    QTRY_COMPARE(spy.count(), 2);
    auto sent = SendLater(QJsonObject {{u"action"_s, u"options"_s}});
    QTRY_VERIFY(IsReady(sent));
    QCOMPARE(sent.get().Result, TSendResult::Delivered);
    QCOMPARE(spy.count(), 3);
}

// A peer that sends many requests before it reads any answer: the server
// keeps the answers until the peer takes them, and reads on once it has.
void TestInstanceChannel::answersWaitForSlowReader()
{
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    const int client = ConnectRaw();
    QVERIFY(client >= 0);
    // 20,000 requests of 18 bytes are 360,000 bytes, and their answers of 12 bytes each are
    // 240,000, enough to back up while nobody reads.
    constexpr int count = 20000;
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += "{\"action\":\"show\"}\n";
    const QByteArray answer = "{\"ok\":true}\n";
    QByteArray received;
    qsizetype written = 0;
    QElapsedTimer clock;
    clock.start();
    // Ends when all answers are in or after 20 seconds, so a server that stalls makes the checks
    // below fail instead of hanging the test.
    while (received.size() < count * answer.size() && clock.elapsed() < 20000) {
        // MSG_DONTWAIT makes send fail at once when the socket is full. A blocking call would stop
        // this thread, and with it the server that has to make room.
        if (written < requests.size()) {
            const ssize_t sent = ::send(client, requests.constData() + written,
                size_t(requests.size() - written), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                written += sent;
            // The answers are not read while requests can still go out.
            if (sent > 0 || spy.count() == 0) {
                // Gives the server a turn and tries to send again. Reading starts once a send is
                // refused and at least one request has come through.
                QTest::qWait(1);
                continue;
            }
        }
        char chunk[64 * 1024];
        const ssize_t size = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
        if (size > 0)
            received.append(chunk, size);
        QTest::qWait(1);
    }
    ::close(client);
    QCOMPARE(written, requests.size());
    // The exact length together with 20,000 whole answers shows that none was lost, doubled or
    // broken up by another.
    QCOMPARE(received.size(), count * answer.size());
    QCOMPARE(received.count(answer), qsizetype(count));
    QCOMPARE(spy.count(), count);
}

// Each row is what the fake server writes back, with a part of the error the client must then
// give.
void TestInstanceChannel::brokenAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    // 71,680 bytes without a line end: the client has to stop collecting at a limit of its own and
    // not wait for the line to finish.
    QTest::newRow("too long") << QByteArray(70 * 1024, 'a') << u"too long"_s;
    QTest::newRow("not JSON") << QByteArray("fine\n") << u"cannot be read"_s;
    // Valid JSON, but without "ok" it does not say whether the request was taken, so it counts as
    // unreadable.
    QTest::newRow("no verdict") << QByteArray("{\"error\":\"x\"}\n") << u"cannot be read"_s;
    // A proper refusal: the server's own words become the client's error.
    QTest::newRow("refusal") << QByteArray("{\"ok\":false,\"error\":\"Busy now\"}\n") << u"Busy now"_s;
    // The connection ends before the line does, which counts as no answer and not as an unreadable
    // one.
    QTest::newRow("cut off") << QByteArray("{\"ok\":tr") << u"did not answer"_s;
}

// Whatever stands at the other end, the client comes back with a reason.
void TestInstanceChannel::brokenAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QVERIFY(QDir().mkpath(QFileInfo(InstanceSocketPath()).path()));
    QLocalServer fake;
    QVERIFY(fake.listen(InstanceSocketPath()));
    // The fake takes one connection, waits for a whole request line, sends the row's answer and
    // hangs up. The answer is captured by value, so the handlers hold their own copy.
    QObject::connect(&fake, &QLocalServer::newConnection, &fake, [&fake, answer] {
        QLocalSocket *peer = fake.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, answer] {
            // A request may arrive in parts, and answering the first part would reply before the
            // client has finished sending.
            if (!peer->canReadLine())
                return;
            peer->readAll();
            peer->write(answer);
            // Closes after the pending bytes have been written, so the answer still goes out in
            // full.
            peer->disconnectFromServer();
        });
    });
    auto sent = SendLater(QJsonObject {{u"action"_s, u"show"_s}}, 5000);
    QTRY_VERIFY(IsReady(sent));
    const TSent outcome = sent.get();
    // Somebody was listening, so the result is Failed and never NoInstance, even when the
    // connection was cut.
    QCOMPARE(outcome.Result, TSendResult::Failed);
    QVERIFY2(outcome.Error.contains(error), qPrintable(outcome.Error));
}

// A QCoreApplication is enough here: sockets, timers and the QTRY macros need an event loop but no
// windows.
QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_InstanceChannel.moc"
