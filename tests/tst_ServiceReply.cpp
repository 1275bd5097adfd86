/*
 * Checks how a translation is taken out of the raw body a web service sends back, and how a body
 * without one is reported. Qt Test runs each slot once for every row of the _data slot of the same
 * name. ExtractTranslation and DecodeEscapes are tested as the plain cut and unescape,
 * StructureCloses as the bracket check, and ReadReply as the whole reading, which gives a
 * translation or a failure text. The last slot feeds broken and very large bodies and asks only
 * that the result stays within their size.
 */
#include "http/ServiceReply.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestServiceReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractTranslation_data();
    void extractTranslation();
    void decodeEscapes_data();
    void decodeEscapes();
    void readReply_data();
    void readReply();
    void structureCloses_data();
    void structureCloses();
    void hostileBodies_data();
    void hostileBodies();
};

void TestServiceReply::extractTranslation_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("worked example") << QByteArray(R"({"a":[{"b":"Gr\u00fc\x26 Gott\n","c":"x"}]})")
                                    << u"Gr\\u00fc& Gott\n"_s;
    QTest::newRow("service shape") << QByteArray(
        R"({"sentences":[{"trans":"Hallo Welt","orig":"Hello world"}],"src":"en"})")
                                   << u"Hallo Welt"_s;
    QTest::newRow("bare literal, no colon") << QByteArray(R"("Hallo")") << u"Hallo"_s;
    QTest::newRow("no double quote") << QByteArray("{a:[b:c]}") << QString();
    QTest::newRow("empty body") << QByteArray() << QString();
    QTest::newRow("escaped quote does not end the literal")
        << QByteArray(R"(x:y:"say \"hi\" now")") << u"say \"hi\" now"_s;
    // Colons are counted without regard to quotes. The first cut is after "trans":, the second
    // inside a: b, so the quote that closes the text now opens a literal, which holds just the
    // comma.
    QTest::newRow("colon in the translation before the second cut")
        << QByteArray(R"({"trans":"a: b","o":"c"})") << u","_s;
    QTest::newRow("colon in the translation after both cuts")
        << QByteArray(R"({"s":[{"trans":"time: 10:30"}]})") << u"time: 10:30"_s;
    QTest::newRow("unterminated literal") << QByteArray(R"(a:b:"Hallo We)") << u"Hallo We"_s;
    // After the cuts \"x"inside" is left. The backslash takes the quote behind it out of play, x
    // is passed over, and the literal opens at the next quote.
    QTest::newRow("backslash outside skips the next character")
        << QByteArray(R"(a:b:\"x"inside")") << u"inside"_s;
    QTest::newRow("only one colon") << QByteArray(R"(head:"Hallo")") << u"Hallo"_s;
    QTest::newRow("UTF-8 text") << QByteArray("a:b:\"Grüße, 世界\"") << u"Grüße, 世界"_s;
    QTest::newRow("backslash at the end inside") << QByteArray("a:b:\"abc\\") << u"abc\\"_s;
}

void TestServiceReply::extractTranslation()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // A null and an empty QString compare equal here, so the rows without a literal accept either.
    QCOMPARE(ServiceReply::ExtractTranslation(body), expected);
}

void TestServiceReply::decodeEscapes_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("expected");

    QTest::newRow("tab cr lf") << uR"(a\tb\rc\nd)"_s << u"a\tb\rc\nd"_s;
    QTest::newRow("backslash and quote") << uR"(\\ \")"_s << u"\\ \""_s;
    QTest::newRow("hex") << uR"(\x26\x3c\x3E)"_s << u"&<>"_s;
    QTest::newRow("hex to NUL and 0xFF") << uR"(\x00\xff)"_s << (QString(QChar(0)) + QChar(0xFF));
    // With two characters behind \x that are no hex pair, only the backslash goes. With fewer than
    // two left, as in the next two rows, the backslash stays as well.
    QTest::newRow("bad hex digit") << uR"(\x4G)"_s << u"x4G"_s;
    QTest::newRow("hex cut at the end") << uR"(\x4)"_s << uR"(\x4)"_s;
    QTest::newRow("x alone at the end") << uR"(\x)"_s << uR"(\x)"_s;
    QTest::newRow("unicode escape stays") << uR"(\u0041)"_s << uR"(\u0041)"_s;
    QTest::newRow("slash stays") << uR"(\/)"_s << uR"(\/)"_s;
    QTest::newRow("lone backslash at the end") << uR"(abc\)"_s << uR"(abc\)"_s;
    // The pair of backslashes is taken as one unit, so the n after it is text. A separate earlier
    // pass for \n would make a line feed of it.
    QTest::newRow("double backslash then n") << uR"(\\n)"_s << uR"(\n)"_s;
}

void TestServiceReply::decodeEscapes()
{
    QFETCH(QString, literal);
    QFETCH(QString, expected);
    QCOMPARE(ServiceReply::DecodeEscapes(literal), expected);
}

void TestServiceReply::readReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("failure");

    const QByteArray json = "application/json; charset=UTF-8";
    const QString none = u"the reply held no translation"_s;
    QTest::newRow("one sentence") << QByteArray(R"({"sentences":[{"trans":"Hallo","orig":"Hello"}]})") << json
                                  << u"Hallo"_s << QString();
    // Only the trans members count, in the order of the array; orig is passed over, and the entry
    // with just translit adds nothing.
    QTest::newRow("several sentences, joined in order")
        << QByteArray(R"({"sentences":[{"trans":"Eins. ","orig":"One. "},{"trans":"Zwei.","orig":"Two."},)"
                      R"({"translit":"x"}],"src":"en"})")
        << json << u"Eins. Zwei."_s << QString();
    QTest::newRow("a key inside a translation is text")
        << QByteArray(R"({"sentences":[{"trans":"a \"trans\":\"x\" b","orig":"o"}]})") << json
        << u"a \"trans\":\"x\" b"_s << QString();
    QTest::newRow("error object") << QByteArray(R"({"error":{"code":403,"message":"denied"}})") << json
                                  << QString()
                                  << u"the service answered with an error instead of a translation"_s;
    // Only an error member of the outermost object marks a failure; here it sits inside x, and
    // "error" is otherwise a mere value.
    QTest::newRow("an error member deeper down is no error")
        << QByteArray(R"({"sentences":[{"trans":"Fehler","orig":"error"}],"x":{"error":1}})") << json
        << u"Fehler"_s << QString();
    // The body alone would yield /login by the colon rule, so the content type has to rule it out.
    QTest::newRow("web page by its type")
        << QByteArray(R"(a:b:"/login")") << QByteArray("text/html") << QString()
        << u"the service answered with a web page instead of a translation"_s;
    // The type claims JSON here, so the page has to be known by its first character after white
    // space. Otherwise /login, the first literal, would pass for the translation.
    QTest::newRow("web page by its start")
        << QByteArray("\n  <html><a href=\"/login\">x</a></html>") << json << QString()
        << u"the service answered with a web page instead of a translation"_s;
    QTest::newRow("no string literal") << QByteArray("{sentences:[{trans:x}]}") << json << QString() << none;
    QTest::newRow("empty literal") << QByteArray(R"(a:b:"")") << json << QString() << none;
    QTest::newRow("empty body") << QByteArray() << json << QString() << u"the service sent an empty reply"_s;
    const QString damaged = u"the reply was cut short or damaged"_s;
    QTest::newRow("cut by its Content-Length") << QByteArray(R"({"sen)") << json << QString() << damaged;
    QTest::newRow("cut inside the translation")
        << QByteArray(R"({"sentences":[{"trans":"HAL)") << json << QString() << damaged;
    QTest::newRow("cut after the translation")
        << QByteArray(R"({"sentences":[{"trans":"HALLO","orig":"hello"})") << json << QString() << damaged;
    // Without the bracket check the key would be read as a bare literal and returned as the
    // translation.
    QTest::newRow("a key alone") << QByteArray(R"({"translatedText")") << json << QString() << damaged;
    // Three brackets open and three close, so counting would not notice; the kinds have to match
    // in order.
    QTest::newRow("brackets closed out of order")
        << QByteArray(R"({"sentences":[{"trans":"Hallo"]}})") << json << QString() << damaged;
    QTest::newRow("unterminated literal after the cuts")
        << QByteArray(R"(a:b:"Hallo We)") << json << QString() << damaged;
    QTest::newRow("the service's escapes in a whole reply")
        << QByteArray(R"({"sentences":[{"trans":"Gr\u00fc\x26 \"Gott\"\\","orig":"x"}]})") << json
        << u"Gr\\u00fc& \"Gott\"\\"_s << QString();
    QTest::newRow("brackets inside the translation are text")
        << QByteArray(R"({"sentences":[{"trans":"a ] { b","orig":"x"}]})") << json << u"a ] { b"_s
        << QString();
}

void TestServiceReply::readReply()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, translation);
    QFETCH(QString, failure);
    const ServiceReply::TReading reading = ServiceReply::ReadReply(body, contentType);
    QCOMPARE(reading.Translation, translation);
    QCOMPARE(reading.Failure, failure);
}

void TestServiceReply::structureCloses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closes");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("bare literal") << uR"("Hallo")"_s << true;
    QTest::newRow("nested") << uR"({"a":[{"b":"c"},[]]})"_s << true;
    QTest::newRow("hex and unicode escapes") << uR"(["\x26\u00fc\""])"_s << true;
    QTest::newRow("unterminated literal") << uR"(["abc)"_s << false;
    QTest::newRow("literal ends in a backslash") << uR"(["abc\)"_s << false;
    QTest::newRow("escaped quote does not end it") << uR"(["abc\"])"_s << false;
    QTest::newRow("an object left open") << uR"({"a":1)"_s << false;
    QTest::newRow("a close without an open") << uR"("a"])"_s << false;
    QTest::newRow("crossed") << uR"([{"a":1]})"_s << false;
}

void TestServiceReply::structureCloses()
{
    QFETCH(QString, text);
    QFETCH(bool, closes);
    QCOMPARE(ServiceReply::StructureCloses(text), closes);
}

void TestServiceReply::hostileBodies_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("invalid UTF-8") << QByteArray("a:b:\"\xff\xfe\xc3\x28\xe2\x82\"");
    // The length is given since the data starts with a NUL, which would otherwise end it at once.
    QTest::newRow("binary with NULs") << QByteArray("\x00\x01\"\x00\x02\\", 6);
    QTest::newRow("escape cut at the end") << QByteArray("a:b:\"\\");
    QTest::newRow("only backslashes") << QByteArray(100000, '\\');
    QTest::newRow("only quotes") << QByteArray(100001, '"');
    QTest::newRow("only colons") << QByteArray(100000, ':');
    QTest::newRow("huge literal") << (QByteArray("a:b:\"") + QByteArray(8 * 1024 * 1024, 'x'));
    QTest::newRow("surrogate halves") << QByteArray("a:b:\"\xed\xa0\x80\xed\xb0\x80\"");
}

void TestServiceReply::hostileBodies()
{
    QFETCH(QByteArray, body);
    const QString result = ServiceReply::ExtractTranslation(body);
    // One side counts UTF-16 units, the other bytes. UTF-8 spends at least one byte on each unit,
    // and decoding escapes only shortens, so a longer result would hold text that was not in the
    // body.
    QVERIFY(result.size() <= body.size());
    QVERIFY(ServiceReply::ReadReply(body).Translation.size() <= body.size());
}

QTEST_GUILESS_MAIN(TestServiceReply)
#include "tst_ServiceReply.moc"
