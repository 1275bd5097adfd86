#include "platform/InstanceChannel.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct TSent
{
    TSendResult Result = TSendResult::Failed;
    QString Error;
};

// The client blocks, so it runs on a thread of its own while the test's
// event loop serves the other end.
std::future<TSent> SendLater(const QJsonObject &request, int timeoutMs = 3000)
{
    return std::async(std::launch::async, [request, timeoutMs] {
        TSent sent;
        sent.Result = SendToInstance(request, timeoutMs, &sent.Error);
        return sent;
    });
}

bool IsReady(const std::future<TSent> &future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QJsonObject Parse(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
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
    void socketInTempFolderWithoutRuntimeFolder();
    void requestsArrive_data();
    void requestsArrive();
    void noInstance();
    void secondServerRefused();
    void staleSocketTakenOver();
    void badLines_data();
    void badLines();
    void overlongLine();
    void badRequestRefusedBeforeSending();
    void silentServerTimesOut();

private:
    std::unique_ptr<QTemporaryDir> FRuntime;
};

void TestInstanceChannel::init()
{
    FRuntime = std::make_unique<QTemporaryDir>();
    QVERIFY(FRuntime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime->path()));
}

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

void TestInstanceChannel::socketInTempFolderWithoutRuntimeFolder()
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString expected = QDir::tempPath() + u"/quillory-%1/instance"_s.arg(::getuid());
    QCOMPARE(InstanceSocketPath(), expected);
}

void TestInstanceChannel::requestsArrive_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::newRow("show") << QJsonObject {{u"action"_s, u"show"_s}};
    QTest::newRow("show-hide") << QJsonObject {{u"action"_s, u"show-hide"_s}};
    QTest::newRow("translate") << QJsonObject {{u"action"_s, u"translate"_s}};
    QTest::newRow("options") << QJsonObject {{u"action"_s, u"options"_s}};
    QTest::newRow("text") << QJsonObject {
        {u"action"_s, u"translate-text"_s}, {u"text"_s, u"Grüße\nzwei Zeilen"_s}, {u"html"_s, false}};
    QTest::newRow("html without flag")
        << QJsonObject {{u"action"_s, u"translate-text"_s}, {u"text"_s, u"<p>x</p>"_s}};
}

void TestInstanceChannel::requestsArrive()
{
    QFETCH(QJsonObject, request);
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    auto sent = SendLater(request);
    QTRY_VERIFY(IsReady(sent));
    const TSent outcome = sent.get();
    QCOMPARE(outcome.Result, TSendResult::Delivered);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QJsonObject>(), request);
}

void TestInstanceChannel::noInstance()
{
    QString error;
    QCOMPARE(SendToInstance(QJsonObject {{u"action"_s, u"show"_s}}, 1000, &error), TSendResult::NoInstance);
    QVERIFY(!error.isEmpty());
}

void TestInstanceChannel::secondServerRefused()
{
    TInstanceServer first;
    QVERIFY(first.Listen());
    TInstanceServer second;
    QVERIFY(!second.Listen());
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

    TInstanceServer server;
    QVERIFY2(server.Listen(), qPrintable(server.ErrorString()));
    auto sent = SendLater(QJsonObject {{u"action"_s, u"show"_s}});
    QTRY_VERIFY(IsReady(sent));
    QCOMPARE(sent.get().Result, TSendResult::Delivered);
}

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
    QTest::newRow("empty") << QByteArray();
}

// A bad line is answered with an error and nothing else; the connection
// still takes the next good one.
void TestInstanceChannel::badLines()
{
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

void TestInstanceChannel::overlongLine()
{
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy spy(&server, &TInstanceServer::requested);
    QLocalSocket client;
    client.connectToServer(InstanceSocketPath());
    QVERIFY(client.waitForConnected(1000));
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
    QVERIFY(QDir().mkpath(QFileInfo(InstanceSocketPath()).path()));
    QLocalServer silent;
    QVERIFY(silent.listen(InstanceSocketPath()));
    QElapsedTimer clock;
    clock.start();
    auto sent = SendLater(QJsonObject {{u"action"_s, u"show"_s}}, 300);
    QTRY_VERIFY(IsReady(sent));
    const TSent outcome = sent.get();
    QCOMPARE(outcome.Result, TSendResult::Failed);
    QVERIFY(!outcome.Error.isEmpty());
    QVERIFY(clock.elapsed() < 3000);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_InstanceChannel.moc"
