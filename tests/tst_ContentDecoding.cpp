/*
 * Checks how DecodeContent() turns an encoded body back into plain bytes: gzip, both forms of
 * deflate, stacked codings and no coding at all. Each test slot runs once for every row of its
 * _data() function: decodes() expects the exact bytes back, refuses() expects no value. Both pass
 * the same size limit, so rows on either side of it pin down the boundary.
 */
#include "http/ContentDecoding.h"
#include "support/TestService.h"

#include <QTest>

namespace {

QByteArray Compress(const QByteArray &data, int windowBits)
{
    return TTestService::Compress(data, windowBits, 9);
}

// These are zlib windowBits: 15 asks for the zlib wrapper, 16 added to it for the gzip wrapper,
// and a negative value for bare deflate data.
constexpr int Gzip = 15 + 16;
constexpr int Zlib = 15;
constexpr int Raw = -15;
constexpr qsizetype Limit = 1024 * 1024;

} // namespace

class TestContentDecoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void refuses_data();
    void refuses();
};

void TestContentDecoding::decodes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray text = "{\"sentences\":[{\"trans\":\"Hallo\"}]} repeated repeated repeated";
    QTest::newRow("none") << text << QByteArray() << text;
    QTest::newRow("identity") << text << QByteArray("identity") << text;
    QTest::newRow("gzip") << Compress(text, Gzip) << QByteArray("gzip") << text;
    QTest::newRow("GZIP in capitals") << Compress(text, Gzip) << QByteArray(" GZIP ") << text;
    QTest::newRow("deflate, zlib-wrapped") << Compress(text, Zlib) << QByteArray("deflate") << text;
    QTest::newRow("deflate, raw") << Compress(text, Raw) << QByteArray("deflate") << text;
    // Codings are named in the order they were applied, here deflate inside and gzip outside, so
    // decoding has to start from the right.
    QTest::newRow("two codings") << Compress(Compress(text, Raw), Gzip) << QByteArray("deflate, gzip")
                                 << text;
    QTest::newRow("empty gzip member") << Compress({}, Gzip) << QByteArray("gzip") << QByteArray();
    // Exactly 1048576 decoded bytes still pass; refuses_data() has the row with one more.
    QTest::newRow("at the limit") << Compress(QByteArray(Limit, 'a'), Gzip) << QByteArray("gzip")
                                  << QByteArray(Limit, 'a');
}

void TestContentDecoding::decodes()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, expected);
    const auto decoded = DecodeContent(body, encoding, Limit);
    QVERIFY(decoded.has_value());
    QCOMPARE(*decoded, expected);
}

void TestContentDecoding::refuses_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");

    const QByteArray text(5000, 'x');
    const QByteArray gz = Compress(text, Gzip);
    QTest::newRow("truncated gzip") << gz.left(gz.size() / 2) << QByteArray("gzip");
    // Ten bytes are the fixed gzip header, with no compressed data behind it.
    QTest::newRow("gzip header only") << gz.left(10) << QByteArray("gzip");
    QTest::newRow("not compressed at all") << text << QByteArray("gzip");
    QTest::newRow("garbage as deflate")
        << QByteArray("\xff\xff\xff\xff garbage", 13) << QByteArray("deflate");
    QTest::newRow("unknown coding") << text << QByteArray("br");
    // 64 MiB of zeros pack into far less than the limit, so the decoded size must count, not the
    // size of the body.
    QTest::newRow("bomb over the limit")
        << Compress(QByteArray(64 * Limit, '\0'), Gzip) << QByteArray("gzip");
    QTest::newRow("one byte over the limit")
        << Compress(QByteArray(Limit + 1, 'a'), Zlib) << QByteArray("deflate");
    QTest::newRow("raw body over the limit") << QByteArray(Limit + 1, 'a') << QByteArray();
}

void TestContentDecoding::refuses()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QVERIFY(!DecodeContent(body, encoding, Limit).has_value());
}

QTEST_GUILESS_MAIN(TestContentDecoding)
#include "tst_ContentDecoding.moc"
