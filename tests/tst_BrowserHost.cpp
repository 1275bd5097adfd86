/*
 * Runs the native messaging host as a child process and exchanges length-prefixed JSON with it
 * over standard input and output. The settings and runtime folders are set through environment
 * variables that the child inherits, so what a test writes to the store in its own process reaches
 * the host too. A test calls StartHost first, then Send or a raw write, then Receive, which cuts
 * replies out of a shared buffer. Two tests feed the message reader directly and start no program.
 */
#include "browser/BrowserEntries.h"
#include "browser/NativeMessages.h"
#include "options/Registry.h"
#include "platform/InstanceChannel.h"
#include "support/PassOnErrors.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

// The native host of the browser extension, the real program on real pipes,
// with a throw-away settings store and runtime folder.
class TestBrowserHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readerCutsMessages();
    void readerPassesOverTooLong();

    void stateQuery();
    void framingAcrossWrites();
    void faultyMessages_data();
    void faultyMessages();
    void tooLongMessageKeepsStream();
    void stateChangeIsPushed();
    void requestsReachQuillory();
    void noQuilloryToStart();

private:
    void StartHost(const QString &program = QString());
    void Send(const QByteArray &body);
    QJsonObject Receive(int timeoutMs = 10000);

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FHost;
    // Output of the host that has been read but not yet handed out; it may hold several messages
    // or only part of one.
    QByteArray FIn;
};

namespace {

// Puts the body's size before it as four bytes in the machine's own byte order, as native
// messaging prescribes. A body of 7 bytes gives a frame of 11. It is built here by hand so that
// FrameMessage can be checked against it.
QByteArray Frame(const QByteArray &body)
{
    const quint32 length = quint32(body.size());
    QByteArray frame(4, '\0');
    std::memcpy(frame.data(), &length, 4);
    return frame + body;
}

} // namespace

void TestBrowserHost::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QDir(FDir->path()).mkpath(u"config"_s);
    QDir(FDir->path()).mkpath(u"run"_s);
    // Has to be set before StartHost, since a child takes its environment when it starts.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->path() + u"/config"_s));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir->path() + u"/run"_s));
    FIn.clear();
}

void TestBrowserHost::cleanup()
{
    // The reader tests start no host, so there may be nothing to end.
    if (FHost) {
        // The host sees the end of its input and is expected to leave by itself; it is killed only
        // if it has not done so within five seconds.
        FHost->closeWriteChannel();
        if (!FHost->waitForFinished(5000))
            FHost->kill();
        FHost->waitForFinished(5000);
        PassOnErrors(*FHost);
    }
    FHost.reset();
    // Goes last, so that the folder stays while the host is still running.
    FDir.reset();
}

void TestBrowserHost::StartHost(const QString &program)
{
    FHost = std::make_unique<QProcess>();
    // Standard output carries frames only; error text mixed into it would be taken for a length.
    // Kept apart, it can also be checked on its own.
    FHost->setProcessChannelMode(QProcess::SeparateChannels);
    // Chrome passes the origin of the calling extension as the first argument, and the test does
    // likewise.
    FHost->start(program.isEmpty() ? qEnvironmentVariable("QUILLORY_BROWSER_HOST") : program,
        {u"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"_s});
    QVERIFY(FHost->waitForStarted());
}

void TestBrowserHost::Send(const QByteArray &body)
{
    // This only queues the bytes; they go out while the process object waits, as in Receive, or
    // while the event loop runs.
    FHost->write(Frame(body));
}

// Returns the first whole message and leaves what follows it in the buffer for the next call. When
// time runs out it returns an object with "timeout" set, so a comparison in the test fails instead
// of hanging. A body that is not a JSON object comes back as an empty object.
QJsonObject TestBrowserHost::Receive(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (FIn.size() >= 4) {
            quint32 length = 0;
            std::memcpy(&length, FIn.constData(), 4);
            // With 14 bytes buffered and a length of 23, only 10 body bytes are there, so the loop
            // reads on. A length of 0 is complete with the four bytes alone.
            if (quint32(FIn.size() - 4) >= length) {
                const QByteArray body = FIn.mid(4, length);
                FIn.remove(0, 4 + length);
                return QJsonDocument::fromJson(body).object();
            }
        }
        if (clock.hasExpired(timeoutMs))
            return QJsonObject {{u"timeout"_s, true}};
        // Waits in short steps so that the clock is looked at again. The result is ignored because
        // bytes that came in earlier may already lie in the process object.
        FHost->waitForReadyRead(100);
        FIn += FHost->readAllStandardOutput();
    }
}

// ---------------------------------------------------------------- framing

void TestBrowserHost::readerCutsMessages()
{
    TNativeMessageReader reader;
    // The empty message in the middle must come out as a message of its own and not be mistaken
    // for "nothing whole yet".
    const QByteArray stream = Frame("{\"a\":1}") + Frame("") + Frame("{\"b\":2}");
    // Byte by byte, then all at once: the same three messages.
    for (const qsizetype step : {qsizetype(1), stream.size()}) {
        for (qsizetype i = 0; i < stream.size(); i += step)
            reader.Feed(stream.mid(i, step));
        QList<QByteArray> bodies;
        // Next is called until it has nothing more, since one Feed may complete several messages.
        // The same reader serves both rounds, so bytes left over from the first would spoil the
        // second.
        while (const auto frame = reader.Next())
            bodies.append(frame->body);
        QCOMPARE(bodies, (QList<QByteArray> {"{\"a\":1}", "", "{\"b\":2}"}));
    }
    QCOMPARE(FrameMessage(QJsonObject {{u"kind"_s, u"state"_s}}), Frame("{\"kind\":\"state\"}"));
}

void TestBrowserHost::readerPassesOverTooLong()
{
    TNativeMessageReader reader;
    // One byte over the limit, the smallest length that must be refused.
    const quint32 length = MaxBrowserMessage + 1;
    QByteArray head(4, '\0');
    std::memcpy(head.data(), &length, 4);
    reader.Feed(head + QByteArray(1000, 'x'));
    // Only 1000 bytes of the body have been fed, so the reader has to judge by the length alone,
    // without waiting for the rest.
    const auto first = reader.Next();
    QVERIFY(first && first->tooLong && first->body.isEmpty());
    QCOMPARE(first->length, length);
    // The rest of it is passed over as it comes; the next message is whole.
    reader.Feed(QByteArray(qsizetype(length) - 1000, 'y') + Frame("{}"));
    // The filler ends exactly where the announced length does; a miscount by one byte would make
    // the reader take the next length from the wrong place.
    const auto second = reader.Next();
    QVERIFY(second && !second->tooLong);
    QCOMPARE(second->body, QByteArray("{}"));
    QVERIFY(!reader.Next());
}

// ---------------------------------------------------------------- the program

void TestBrowserHost::stateQuery()
{
    StartHost();
    Send("{\"kind\":\"state\",\"id\":7}");
    // Whole objects are compared, so an extra key fails too. Without menu entries both captions
    // are null, not absent.
    QCOMPARE(Receive(),
        (QJsonObject {{u"kind"_s, u"state"_s}, {u"id"_s, 7}, {u"button"_s, false},
            {u"translate"_s, QJsonValue()}, {u"options"_s, QJsonValue()}}));

    // The host is already running, so its next answer must reflect entries written after it
    // started.
    WriteToolbarEntry();
    WriteMenuEntries(u"Optionen"_s, u"Übersetzen"_s, u"/opt/quillory/bin/quillory-browser-host"_s);
    Send("{\"kind\":\"state\"}");
    // The query had no id, so the answer has none either.
    QCOMPARE(Receive(),
        (QJsonObject {{u"kind"_s, u"state"_s}, {u"button"_s, true}, {u"translate"_s, u"Übersetzen"_s},
            {u"options"_s, u"Optionen"_s}}));
}

void TestBrowserHost::framingAcrossWrites()
{
    StartHost();
    // Two messages in one write, then one cut in three writes.
    FHost->write(Frame("{\"kind\":\"state\",\"id\":1}") + Frame("{\"kind\":\"state\",\"id\":2}"));
    // The frame has 27 bytes: the first piece ends inside the length, the second brings its other
    // two bytes and three of the body, the third the remaining 20.
    const QByteArray third = Frame("{\"kind\":\"state\",\"id\":3}");
    FHost->write(third.left(2));
    // Flushing and pausing keep the pieces from being joined into one write.
    FHost->waitForBytesWritten();
    QTest::qWait(50);
    FHost->write(third.mid(2, 5));
    FHost->waitForBytesWritten();
    QTest::qWait(50);
    FHost->write(third.mid(7));
    QCOMPARE(Receive().value(u"id"_s).toInt(), 1);
    QCOMPARE(Receive().value(u"id"_s).toInt(), 2);
    QCOMPARE(Receive().value(u"id"_s).toInt(), 3);
}

void TestBrowserHost::faultyMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    // A part of the expected error text, not the whole of it.
    QTest::addColumn<QString>("error");
    QTest::newRow("malformed") << QByteArray("{\"kind\":") << u"malformed message"_s;
    QTest::newRow("not an object") << QByteArray("[1,2]") << u"malformed message"_s;
    QTest::newRow("empty") << QByteArray() << u"malformed message"_s;
    QTest::newRow("unknown kind") << QByteArray("{\"kind\":\"run\",\"id\":4}") << u"unknown kind"_s;
    QTest::newRow("no kind") << QByteArray("{\"id\":4}") << u"unknown kind"_s;
    QTest::newRow("no text") << QByteArray("{\"kind\":\"translate\",\"id\":4}") << u"text is missing"_s;
    QTest::newRow("text not a text") << QByteArray("{\"kind\":\"translate\",\"text\":5}")
                                     << u"text is missing"_s;
    QTest::newRow("html not a flag") << QByteArray("{\"kind\":\"translate\",\"text\":\"a\",\"html\":\"yes\"}")
                                     << u"html is not true or false"_s;
    // One character over the limit for the text; "a" is one byte in UTF-8, so bytes and characters
    // count the same.
    const QByteArray longText(MaxBrowserText + 1, 'a');
    QTest::newRow("text over 8 MB") << QByteArray("{\"kind\":\"translate\",\"text\":\"" + longText + "\"}")
                                    << u"longer than 8 MB"_s;
}

void TestBrowserHost::faultyMessages()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    StartHost();
    Send(body);
    const QJsonObject reply = Receive();
    QCOMPARE(reply.value(u"kind"_s).toString(), u"error"_s);
    QVERIFY2(
        reply.value(u"error"_s).toString().contains(error), qPrintable(reply.value(u"error"_s).toString()));
    // Rows with a readable id expect it back, so that the sender can match the error to its
    // message.
    if (body.contains("\"id\":4"))
        QCOMPARE(reply.value(u"id"_s).toInt(), 4);
    // Nothing else happened: no Quillory was started, no request was sent,
    // and the host answers the next message.
    QVERIFY(FHost->readAllStandardError().isEmpty());
    Send("{\"kind\":\"state\",\"id\":9}");
    QCOMPARE(Receive().value(u"id"_s).toInt(), 9);
}

void TestBrowserHost::tooLongMessageKeepsStream()
{
    StartHost();
    // The second message is answered only if all 9437184 bytes of the first are passed over.
    FHost->write(Frame(QByteArray(9 * 1024 * 1024, ' ')) + Frame("{\"kind\":\"state\",\"id\":2}"));
    const QJsonObject reply = Receive();
    QCOMPARE(reply.value(u"kind"_s).toString(), u"error"_s);
    QVERIFY(reply.value(u"error"_s).toString().contains(u"longer than 8 MB"_s));
    QCOMPARE(Receive().value(u"id"_s).toInt(), 2);
}

// The extension is told at once when the additions change.
void TestBrowserHost::stateChangeIsPushed()
{
    StartHost();
    Send("{\"kind\":\"state\"}");
    // Taking this answer first means that whatever comes next was not asked for.
    QCOMPARE(Receive().value(u"button"_s).toBool(), false);
    WriteToolbarEntry();
    QJsonObject pushed = Receive(5000);
    QCOMPARE(pushed.value(u"kind"_s).toString(), u"state"_s);
    QCOMPARE(pushed.value(u"button"_s).toBool(), true);
    WriteMenuEntries(u"Options of Quillory"_s, u"Translate by Quillory"_s, u"/x"_s);
    // Writes that come close together may be told as one or in steps; the
    // last push has them all.
    const auto lastPush = [this](const QJsonObject &wanted) {
        // Reads on until the wanted state or a timeout, and returns the last object either way, so
        // a failing comparison shows what came instead.
        QJsonObject pushed;
        do
            pushed = Receive(5000);
        while (pushed != wanted && !pushed.contains(u"timeout"_s));
        return pushed;
    };
    const QJsonObject both {{u"kind"_s, u"state"_s}, {u"button"_s, true},
        {u"translate"_s, u"Translate by Quillory"_s}, {u"options"_s, u"Options of Quillory"_s}};
    QCOMPARE(lastPush(both), both);
    DeleteMenuEntries();
    DeleteToolbarEntry();
    const QJsonObject none {{u"kind"_s, u"state"_s}, {u"button"_s, false}, {u"translate"_s, QJsonValue()},
        {u"options"_s, QJsonValue()}};
    QCOMPARE(lastPush(none), none);
}

// Translate and options requests go through the one-instance channel.
void TestBrowserHost::requestsReachQuillory()
{
    // The test plays the running program here; it must listen before the host has a request to
    // pass on.
    TInstanceServer server;
    QVERIFY(server.Listen());
    QSignalSpy requests(&server, &TInstanceServer::requested);
    StartHost();
    Send(
        QJsonDocument(QJsonObject {{u"kind"_s, u"translate"_s}, {u"id"_s, 1}, {u"text"_s, u"héllo\nworld"_s}})
            .toJson(QJsonDocument::Compact));
    Send("{\"kind\":\"translate\",\"id\":2,\"text\":\"<p>x</p>\",\"html\":true}");
    Send("{\"kind\":\"options\",\"id\":3}");
    // The replies come while this test's event loop serves the channel.
    QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 3, 10000);
    // Receive does not run the event loop, so the requests had to be served before it is called.
    FIn += FHost->readAllStandardOutput();
    for (int id = 1; id <= 3; ++id)
        QCOMPARE(Receive(), (QJsonObject {{u"kind"_s, u"result"_s}, {u"id"_s, id}, {u"ok"_s, true}}));
    // The kind "translate" becomes the action "translate-text", a missing html flag becomes false,
    // and the id stays between extension and host.
    QCOMPARE(requests.at(0).at(0).toJsonObject(),
        (QJsonObject {
            {u"action"_s, u"translate-text"_s}, {u"text"_s, u"héllo\nworld"_s}, {u"html"_s, false}}));
    QCOMPARE(requests.at(1).at(0).toJsonObject(),
        (QJsonObject {{u"action"_s, u"translate-text"_s}, {u"text"_s, u"<p>x</p>"_s}, {u"html"_s, true}}));
    QCOMPARE(requests.at(2).at(0).toJsonObject(), (QJsonObject {{u"action"_s, u"options"_s}}));
}

// A host without a Quillory beside it, and none running: the request gets
// an error answer.
void TestBrowserHost::noQuilloryToStart()
{
    const QString lone = FDir->path() + u"/quillory-browser-host"_s;
    // The copy keeps the file's permissions and so can be run; its new folder holds no other
    // program.
    QVERIFY(QFile::copy(qEnvironmentVariable("QUILLORY_BROWSER_HOST"), lone));
    StartHost(lone);
    Send("{\"kind\":\"translate\",\"id\":5,\"text\":\"hello\"}");
    const QJsonObject reply = Receive();
    // A request that was understood but failed is answered as a "result" with ok false, unlike the
    // "error" kind given to faulty messages.
    QCOMPARE(reply.value(u"kind"_s).toString(), u"result"_s);
    QCOMPARE(reply.value(u"id"_s).toInt(), 5);
    QCOMPARE(reply.value(u"ok"_s).toBool(), false);
    QVERIFY(reply.value(u"error"_s).toString().contains(u"could not be started"_s));
    // The failed start must not end the host.
    Send("{\"kind\":\"state\",\"id\":6}");
    QCOMPARE(Receive().value(u"id"_s).toInt(), 6);
}

QTEST_GUILESS_MAIN(TestBrowserHost)
#include "tst_BrowserHost.moc"
