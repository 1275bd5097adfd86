/*
 * Runs the HTTP client against small servers inside the test program and looks at both ends: what
 * the client reports and, for POST, what went over the wire. Post and Get return a request number
 * at once; the outcome comes later through the replyFinished signal, which carries the number, the
 * body, an error text and a THttpReplyInfo, in that order. A QSignalSpy collects these, and its
 * waiting runs the event loop in which the replies are delivered. An empty error text means
 * success, and a failed request comes with an empty body.
 */
#include "http/FailureReasons.h"
#include "http/HttpClient.h"
#include "support/RawHttpServer.h"
#include "support/TestService.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The HTTP client on the wire, for what the translation service's own
// requests do not show: POST bodies and replies without an end.
class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void post_data();
    void post();
    void endlessReplyIsCutAtTheLimit();
    void incompleteReplies_data();
    void incompleteReplies();
};

void TestHttpClient::post_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    // The body is already percent-encoded and has to go out byte for byte; the client must not
    // encode it again.
    QTest::newRow("form") << QByteArray("q=Hallo%20Welt&source=de&target=en&format=text")
                          << QByteArray("application/x-www-form-urlencoded");
    // 204,800 letters and 8 characters of JSON around them make 204,808 bytes, too much to count
    // on a single read or write at either end.
    QTest::newRow("JSON of 200 KB") << QByteArray("{\"q\":\"" + QByteArray(200 * 1024, 'x') + "\"}")
                                    << QByteArray("application/json");
    // An empty body is still a POST and must announce a Content-Length of 0.
    QTest::newRow("empty") << QByteArray() << QByteArray("text/plain");
}

// The server sends the body back, so one exchange shows that it arrived whole and that the reply
// was read whole. The requests the server recorded are checked after both replies are in.
void TestHttpClient::post()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    TRawHttpServer server(TRawHttpServer::TAnswer::EchoBody);
    const std::unique_ptr<THttpClient> client = MakeHttpClient();
    client->SetTimeoutMs(20000);
    QSignalSpy replies(client.get(), &THttpClient::replyFinished);

    const quint64 request = client->Post(server.Address() + u"/translate"_s, body, contentType);
    // No reply may arrive inside Post itself, since the caller does not yet have the number to
    // match it with.
    QCOMPARE(replies.size(), 0);
    QVERIFY(replies.wait(20000));
    QCOMPARE(replies.first().at(0).value<quint64>(), request);
    QCOMPARE(replies.first().at(2).toString(), QString());
    QCOMPARE(replies.first().at(1).toByteArray(), body);
    const auto info = replies.first().at(3).value<THttpReplyInfo>();
    QCOMPARE(info.Status, 200);
    QCOMPARE(info.ContentType, QByteArray("text/plain"));

    // A GET after it goes over the same connection.
    const quint64 next = client->Get(server.Address() + u"/languages"_s);
    QVERIFY(next != request);
    QVERIFY(replies.wait(20000));
    QCOMPARE(replies.last().at(2).toString(), QString());

    const QList<TRawHttpServer::TRequest> requests = server.Requests();
    QCOMPARE(requests.size(), 2);
    const TRawHttpServer::TRequest &sent = requests.first();
    QVERIFY2(sent.Head.startsWith("POST /translate HTTP/1.1\r\n"), sent.Head.constData());
    QCOMPARE(sent.Header("Content-Type"), contentType);
    QCOMPARE(sent.Header("Content-Length"), QByteArray::number(body.size()));
    QCOMPARE(sent.Body, body);
    // Some HTTP clients announce a large body with an Expect header and wait for leave to send it.
    // This one must send the body straight away.
    QCOMPARE(sent.Header("Expect"), QByteArray());
    QCOMPARE(sent.Header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"));
    QCOMPARE(sent.Header("Accept-Encoding"), QByteArray("deflate, gzip, identity"));
    QCOMPARE(requests.last().Method(), QByteArray("GET"));
    // Two requests on one connection: the second reuses the first one's, which also shows that the
    // first reply was read to its end.
    QCOMPARE(server.ConnectionCount(), 1);
}

// The replies never end by themselves, so the limit on the size is what finishes them. Three run
// at the same time, and each has to be cut off on its own.
void TestHttpClient::endlessReplyIsCutAtTheLimit()
{
    TRawHttpServer server(TRawHttpServer::TAnswer::EndlessChunks);
    const std::unique_ptr<THttpClient> client = MakeHttpClient();
    QSignalSpy replies(client.get(), &THttpClient::replyFinished);
    QList<quint64> requests;
    for (int i = 0; i < 3; ++i)
        requests.append(client->Get(server.Address() + u"/translate_a/t?client=t&text=%1"_s.arg(i)));

    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 3, 120000);
    // The limit is put into the message in whole megabytes, so MaxBodySize divided by 1,048,576
    // has to give 32.
    const QString tooLarge =
        ReasonText(TReason::TooLarge, {QString::number(THttpClient::MaxBodySize / (1024 * 1024))});
    QCOMPARE(tooLarge, u"the reply was larger than 32 MB"_s);
    for (const QList<QVariant> &reply : std::as_const(replies)) {
        // Replies may finish in any order. Taking each number out of the list shows that it
        // belongs to a request made here and is not reported twice.
        QVERIFY(requests.removeOne(reply.at(0).value<quint64>()));
        // What was received before the cut is not handed on, so a caller cannot take it for a
        // whole reply.
        QCOMPARE(reply.at(1).toByteArray(), QByteArray());
        QCOMPARE(reply.at(2).toString(), tooLarge);
    }
}

// Each row sets how the service behaves and what the client must make of it. The kind is held as
// an int so that it can be compared with the value cast from the reply.
void TestHttpClient::incompleteReplies_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("error");

    QTest::newRow("less body than its Content-Length")
        << TTestService::TMode::ShortOfLength << int(THttpReplyInfo::TKind::Broken)
        << u"the service closed the connection before the reply was complete"_s;
    // The header is bounded as well as the body, and going past it has a message of its own.
    QTest::newRow("a header line of 1 MB")
        << TTestService::TMode::LongHeader << int(THttpReplyInfo::TKind::Broken)
        << u"the service's reply header is too long"_s;
    // The same request to a service that behaves, which shows that the failures above come from
    // the mode and not from the request.
    QTest::newRow("whole") << TTestService::TMode::Normal << int(THttpReplyInfo::TKind::Answered)
                           << QString();
}

// A reply that did not come whole is a failure in words of its own, never a
// shorter body.
void TestHttpClient::incompleteReplies()
{
    QFETCH(TTestService::TMode, mode);
    QFETCH(int, kind);
    QFETCH(QString, error);
    TTestService service;
    service.SetMode(mode);
    const std::unique_ptr<THttpClient> client = MakeHttpClient();
    client->SetTimeoutMs(20000);
    QSignalSpy replies(client.get(), &THttpClient::replyFinished);
    client->Get(service.Address() + u"/translate_a/t?client=t&text=Hallo&sl=de&tl=en"_s);
    QVERIFY(replies.wait(20000));
    QCOMPARE(replies.first().at(2).toString(), error);
    QCOMPARE(int(replies.first().at(3).value<THttpReplyInfo>().Kind), kind);
    // On success the body must be the full reply the service gives for this text; on failure it
    // must be empty.
    if (error.isEmpty())
        QCOMPARE(replies.first().at(1).toByteArray(), TTestService::ReplyBody(u"HALLO"_s, u"Hallo"_s));
    else
        QCOMPARE(replies.first().at(1).toByteArray(), QByteArray());
}

// The QCoreApplication made here provides the event loop that the spies wait in; no display is
// needed.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_HttpClient.moc"
