/*
 * Checks URL building, the cutting of text into requests, the HTTP client and the handling of bad
 * replies against a fake service that records what it receives. The text goes from the controller
 * through a plan of request texts to the service, whose pseudo-translation comes back in the job
 * outcome. Tests therefore compare both ends: the recorded requests and the joined result. A fresh
 * service and controller are made before each test row, and requests run one at a time so that
 * their recorded order can be compared.
 */
#include "engine/TranslationController.h"
#include "http/HttpClient.h"
#include "http/ServiceReply.h"
#include "servers/TranslationEngine.h"
#include "support/JobOutcome.h"
#include "support/ReferenceEngine.h"
#include "support/TestService.h"

#include <QNetworkProxyFactory>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

using TMode = TTestService::TMode;

// Planned text ends each line in CR LF whatever break the source had, so expected requests are
// built with this.
static QString WithCrLf(const QString &line)
{
    return line + u"\r\n"_s;
}

// Qt Test runs the private slots as tests in the order declared. A slot with the suffix _data
// fills the table for the slot of the same name, which then runs once for each row; init runs
// before each of those runs.
class TestTranslationEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void urlEncodeUtf8_data();
    void urlEncodeUtf8();
    void firstSpacePos_data();
    void firstSpacePos();
    void measureMode();

    void requestOnTheWire();
    void repliesComeAfterGetReturns();
    void abortedRequestIsNotAnswered();
    void connectionReusedUntilDisconnect();

    void translateText_data();
    void translateText();
    void groupsAtTheLimit();
    void longPiece();
    void matchesTheStepByStepRules();

    void failures_data();
    void failures();
    void oversizedReplies_data();
    void oversizedReplies();
    void damagedReplies_data();
    void damagedReplies();
    void unreachableService();
    void proxyFromTheEnvironmentIgnored();

private:
    // Declared before the controller, so that on destruction the controller goes first and never
    // outlives the service it talks to.
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<TTranslationController> FController;

    // The reference belongs to the current controller and must not be kept across init, which
    // replaces that controller.
    const TTranslationEngine &Engine() const { return FController->Engine(); }
    // Length of the measured URL of a text with no characters to encode.
    qsizetype BaseLength() const { return Engine().TranslatePiece(u"x"_s, {}, {}).size() - 1; }
    TServiceSettings Settings(int timeoutMs = 5000) const;
    std::optional<TJobOutcome> Translate(const QString &text)
    {
        return RunJob(FController->TranslateText(text, u"en"_s, u"de"_s));
    }
};

// Reads the address from FService, so the service must exist before this is called.
TServiceSettings TestTranslationEngine::Settings(int timeoutMs) const
{
    TServiceSettings settings;
    settings.Address = FService->Address();
    settings.TimeoutMs = timeoutMs;
    settings.Parallel = 1; // one request after another, as these tests follow them
    return settings;
}

void TestTranslationEngine::init()
{
    // The old controller goes before the service it was using is replaced. The new service must
    // then be in place before Settings asks for its address.
    FController.reset();
    FService = std::make_unique<TTestService>();
    FController = std::make_unique<TTranslationController>();
    FController->ApplySettings(Settings());
}

void TestTranslationEngine::urlEncodeUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // The tilde is encoded although URL rules would let it stand, while hyphen, dot and underscore
    // stay bare. The space becomes %20, not a plus sign.
    QTest::newRow("unreserved and space") << u"a b-c.d_e~"_s << QByteArray("a%20b-c.d_e%7E");
    QTest::newRow("CR LF") << u"\r\n"_s << QByteArray("%0D%0A");
    QTest::newRow("two-byte UTF-8") << u"ü é"_s << QByteArray("%C3%BC%20%C3%A9");
    QTest::newRow("query characters") << u"&=?+#%/"_s << QByteArray("%26%3D%3F%2B%23%25%2F");
    QTest::newRow("three-byte UTF-8") << u"世"_s << QByteArray("%E4%B8%96");
    QTest::newRow("surrogate pair") << u"😀"_s << QByteArray("%F0%9F%98%80");
    // Half of a surrogate pair has no UTF-8 form, so each one becomes a question mark, which is
    // itself encoded as %3F. The letter between them is untouched.
    QTest::newRow("lone surrogates") << (QString(QChar(0xD800)) + u'a' + QChar(0xDC00))
                                     << QByteArray("%3Fa%3F");
    QTest::newRow("NUL and DEL") << QString(QChar(0)) + QChar(0x7F) << QByteArray("%00%7F");
}

void TestTranslationEngine::urlEncodeUtf8()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(TTranslationEngine::UrlEncodeUtf8(text), expected);
    // The length is worked out separately from the encoding, so the same rows hold both to one
    // answer. For "ü é" that is 6 + 3 + 6 = 15.
    QCOMPARE(TTranslationEngine::EncodedLength(text), expected.size());
}

void TestTranslationEngine::firstSpacePos_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("expected");

    // Positions count from one, which leaves zero free to mean that there is no space. In "ab cd
    // ef" the first space is at index 2, so the answer is 3.
    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("leading") << u" a"_s << qsizetype(1);
    QTest::newRow("middle") << u"ab cd ef"_s << qsizetype(3);
    // Only U+0020 counts as a space here; the tab, the line breaks and the no-break space are
    // passed over.
    QTest::newRow("tab and breaks do not count") << u"a\tb\r\nc\u00A0d"_s << qsizetype(0);
}

void TestTranslationEngine::firstSpacePos()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, expected);
    QCOMPARE(TTranslationEngine::FirstSpacePos(text), expected);
}

void TestTranslationEngine::measureMode()
{
    // Empty languages still leave their parameter names in the URL. This form, without language
    // codes, is the one BaseLength measures.
    QVERIFY(Engine()
                .TranslatePiece(u"Hello"_s, {}, {})
                .endsWith(u"/translate_a/t?client=t&text=Hello&sl=&tl="_s));
    QCOMPARE(Engine().TranslatePiece(u"Hello"_s, u"en"_s, {}),
        FService->Address() + u"/translate_a/t?client=t&text=Hello&sl=en&tl="_s);
    // Text made up of white space alone gives an empty URL, with or without languages. Spaces
    // around a real character are kept and encoded, as the " a " case below shows.
    QCOMPARE(Engine().TranslatePiece(u"  "_s, u"en"_s, u"de"_s), QString());
    QCOMPARE(Engine().TranslatePiece(u" \t\r\n"_s, {}, {}), QString());
    QCOMPARE(Engine().TranslatePiece(u" a "_s, {}, {}),
        FService->Address() + u"/translate_a/t?client=t&text=%20a%20&sl=&tl="_s);
    QCOMPARE(FController->MaxUrlLen(), 2000);
    QCOMPARE(FController->ServiceAddress(), FService->Address());

    // Planning and measuring send nothing.
    QCOMPARE(Engine().PlanText(u"one\ntwo"_s).RequestTexts(), QStringList {u"one\r\ntwo\r\n"_s});
    QVERIFY(FService->Requests().isEmpty());

    // An engine that was given no settings falls back to the public address. Building the URL
    // sends nothing, so this check needs no network.
    TTranslationEngine defaults;
    QCOMPARE(defaults.TranslatePiece(u"Hi"_s, u"en"_s, {}),
        u"https://translate.googleapis.com/translate_a/t?client=t&text=Hi&sl=en&tl="_s);
}

void TestTranslationEngine::requestOnTheWire()
{
    QString text;
    // Covers each ASCII character except NUL, which ends a text when it is planned. The characters
    // added after the loop take two, three and four bytes in UTF-8.
    for (char16_t c = 1; c < 0x80; ++c)
        text += QChar(c);
    text += u"ü世😀~"_s;
    const std::unique_ptr<THttpClient> http = MakeHttpClient();
    THttpClient &client = *http;
    // The signal carries three values in order: the id that Get returned, the reply body, and a
    // failure text that is empty on success.
    QSignalSpy replies(&client, &THttpClient::replyFinished);
    const quint64 first = client.Get(Engine().TranslatePiece(text, u"en"_s, u"zh-CN"_s));
    QVERIFY(replies.wait());
    QCOMPARE(replies.first().at(0).value<quint64>(), first);
    QCOMPARE(replies.first().at(1).toByteArray(),
        TTestService::ReplyBody(TTestService::PseudoTranslate(text), text));
    QCOMPARE(replies.first().at(2).toString(), QString());

    const auto requests = FService->Requests();
    QCOMPARE(requests.size(), 1);
    const TTestService::TRequest &r = requests.first();
    QCOMPARE(r.Method, QByteArray("GET"));
    // Every byte goes as encoded; some clients write the unreserved "~" bare.
    const QByteArray onTheWire = TTranslationEngine::UrlEncodeUtf8(text).replace("%7E", "~");
    // A percent sign in the text travels as %25, so replacing %7E can touch nothing but encoded
    // tildes. Both sides are brought to the bare form before they are compared.
    QCOMPARE(QByteArray(r.Target).replace("%7E", "~"),
        "/translate_a/t?client=t&text=" + onTheWire + "&sl=en&tl=zh-CN");
    // Besides the three, only what HTTP/1.1 itself needs, and the language
    // header and connection wish that some clients always add.
    QList<QByteArray> names;
    for (const auto &[name, value] : r.Headers)
        names.append(name.toLower());
    // Header order is not part of the check, so the names are sorted. removeOne takes out a single
    // entry, so a header sent twice would still show up as a mismatch.
    std::sort(names.begin(), names.end());
    names.removeOne("accept-language");
    names.removeOne("connection");
    QCOMPARE(names, (QList<QByteArray> {"accept", "accept-encoding", "host", "user-agent"}));
    QCOMPARE(r.Text, text);
    QCOMPARE(r.Header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(r.Header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"));
    QCOMPARE(r.Header("Accept-Encoding"), QByteArray("deflate, gzip, identity"));

    // The service set a cookie; it is not sent back.
    const quint64 second = client.Get(Engine().TranslatePiece(u"again"_s, u"en"_s, u"de"_s));
    QVERIFY(second != first);
    QVERIFY(replies.wait());
    QCOMPARE(FService->Requests().last().Header("Cookie"), QByteArray());
}

void TestTranslationEngine::repliesComeAfterGetReturns()
{
    // Even a request that fails at once is answered from the event loop, not
    // from inside Get.
    const std::unique_ptr<THttpClient> http = MakeHttpClient();
    THttpClient &client = *http;
    QSignalSpy replies(&client, &THttpClient::replyFinished);
    // The space makes the address invalid, yet Get still hands out an id. The failure arrives
    // under that id with an empty body.
    const quint64 bad = client.Get(u"http://127.0.0.1:1/a b"_s);
    const quint64 good = client.Get(Engine().TranslatePiece(u"good"_s, u"en"_s, u"de"_s));
    // No event loop has run since the two calls, so a reply counted here would have been emitted
    // from inside Get. QTRY_COMPARE then runs the loop until both have come.
    QCOMPARE(replies.size(), 0);
    QTRY_COMPARE(replies.size(), 2);
    QCOMPARE(replies.at(0).at(0).value<quint64>(), bad);
    QCOMPARE(replies.at(0).at(1).toByteArray(), QByteArray());
    QCOMPARE(replies.at(0).at(2).toString(), u"the request address is not valid"_s);
    QCOMPARE(replies.at(1).at(0).value<quint64>(), good);
    QCOMPARE(ServiceReply::ExtractTranslation(replies.at(1).at(1).toByteArray()), u"GOOD"_s);
}

void TestTranslationEngine::abortedRequestIsNotAnswered()
{
    FService->SetMode(TMode::Slow);
    FService->SetSlowMs(200);
    const std::unique_ptr<THttpClient> http = MakeHttpClient();
    THttpClient &client = *http;
    QSignalSpy replies(&client, &THttpClient::replyFinished);
    const quint64 dropped = client.Get(Engine().TranslatePiece(u"dropped"_s, u"en"_s, u"de"_s));
    const quint64 kept = client.Get(Engine().TranslatePiece(u"kept"_s, u"en"_s, u"de"_s));
    // Waiting until the service has seen both requests makes sure the abort hits one already under
    // way, not one still queued in the client.
    QTRY_COMPARE(FService->Requests().size(), 2);
    client.Abort(dropped);
    // Aborting an id that is already gone must do no harm, neither to the client nor to the other
    // request.
    client.Abort(dropped);
    QVERIFY(replies.wait());
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().at(0).value<quint64>(), kept);
    // The wait is twice the service's delay of 200 ms, so a late answer to the dropped request
    // would still be caught.
    QVERIFY(!replies.wait(400));
}

void TestTranslationEngine::connectionReusedUntilDisconnect()
{
    const std::unique_ptr<THttpClient> http = MakeHttpClient();
    THttpClient &client = *http;
    QSignalSpy replies(&client, &THttpClient::replyFinished);
    for (const QString &text : {u"one"_s, u"two"_s}) {
        client.Get(Engine().TranslatePiece(text, u"en"_s, u"de"_s));
        // Each reply is awaited before the next Get. Two requests at once could open a second
        // connection and upset the count below.
        QVERIFY(replies.wait());
    }
    QCOMPARE(FService->ConnectionCount(), 1);
    client.Disconnect();
    // A second Disconnect with nothing left to close must be harmless, and the client must still
    // open a new connection for the next Get.
    client.Disconnect();
    client.Get(Engine().TranslatePiece(u"three"_s, u"en"_s, u"de"_s));
    QVERIFY(replies.wait());
    QCOMPARE(ServiceReply::ExtractTranslation(replies.last().at(1).toByteArray()), u"THREE"_s);
    QCOMPARE(FService->ConnectionCount(), 2);
}

void TestTranslationEngine::translateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("three short lines, one request")
        << u"one\ntwo\nthree"_s << QStringList {u"one\r\ntwo\r\nthree\r\n"_s};
    QTest::newRow("lone LF, lone CR, U+2028")
        << u"a\nb\rc\u2028d"_s << QStringList {u"a\r\nb\r\nc\r\nd\r\n"_s};
    // A CR LF directly followed by U+2028 counts as a single break, whereas LF followed by CR
    // counts as two and leaves a blank line between.
    QTest::newRow("CR LF U+2028 is one break") << u"a\r\n\u2028b"_s << QStringList {u"a\r\nb\r\n"_s};
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList {u"a\r\n\r\nb\r\n"_s};
    QTest::newRow("final break adds no line") << u"a\r\n"_s << QStringList {u"a\r\n"_s};
    // Three breaks end three lines, of which two are blank. The blank ones are sent along in the
    // same request because the group holds some real text.
    QTest::newRow("blank lines ride along") << u"a\n\n\n"_s << QStringList {u"a\r\n\r\n\r\n"_s};
    // The rest after the NUL is dropped altogether: it is neither sent nor part of the result.
    QTest::newRow("NUL ends the text") << (u"a\nb"_s + QChar(0) + u"c\nd"_s) << QStringList {u"a\r\nb\r\n"_s};
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("only blank lines") << u"\n \n\t\n"_s << QStringList();
    QTest::newRow("spaces kept") << u"  indented \n"_s << QStringList {u"  indented \r\n"_s};
}

void TestTranslationEngine::translateText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, requests);
    QCOMPARE(Engine().PlanText(text).RequestTexts(), requests);
    const auto done = Translate(text);
    QVERIFY(done);
    QCOMPARE(FService->RequestTexts(), requests);
    // The requests hold the whole normalised text, line breaks included, so translating them
    // joined gives the expected result. For rows without requests this is the translation of an
    // empty string.
    QCOMPARE(done->Result, TTestService::PseudoTranslate(requests.join(QString())));
    QCOMPARE(done->Total, requests.size());
    QCOMPARE(done->RequestCount, requests.size());
    QCOMPARE(done->FailedCount, 0);
    QCOMPARE(done->FirstFailure, QString());
    for (const auto &r : FService->Requests()) {
        QCOMPARE(r.Sl, u"en"_s);
        QCOMPARE(r.Tl, u"de"_s);
    }
}

void TestTranslationEngine::groupsAtTheLimit()
{
    // A line "w1 w2" with its CR LF encodes to its letters + 3 (the space) + 6.
    const qsizetype room = FController->MaxUrlLen() - BaseLength();
    auto line = [](qsizetype encoded) {
        // For an encoded length of 109 this gives 100 letters: 50 of "a", a space and 50 of "b".
        // With 3 for the space and 6 for the CR LF added in planning, that makes 109 again.
        const qsizetype letters = encoded - 9;
        QString text(letters / 2, u'a');
        text += u' ';
        text += QString(letters - letters / 2, u'b');
        return text;
    };

    // Measured at 1999: one request.
    const QString fits = line(room - 1);
    QVERIFY(Translate(fits));
    QCOMPARE(FService->RequestTexts(), QStringList {WithCrLf(fits)});

    // Measured at exactly 2000: too long, so cut at its space.
    FService->ClearRequests();
    const QString tooLong = line(room);
    QVERIFY(Translate(tooLong));
    const qsizetype space = tooLong.indexOf(u' ');
    // The space stays at the end of the first piece and the CR LF goes with the last, so the
    // pieces joined give back the whole line.
    QCOMPARE(
        FService->RequestTexts(), (QStringList {tooLong.left(space + 1), WithCrLf(tooLong.mid(space + 1))}));

    // Two lines that fit only one at a time go in two requests.
    FService->ClearRequests();
    // Two such lines need about 20 characters more than the room there is, while one alone fits
    // easily.
    const QString half = line(room / 2 + 10);
    QVERIFY(Translate(half + u'\n' + half));
    QCOMPARE(FService->RequestTexts(), (QStringList {WithCrLf(half), WithCrLf(half)}));
}

void TestTranslationEngine::longPiece()
{
    auto translateLongPiece = [this](const QString &text) {
        return RunJob(FController->TranslatePlan(Engine().PlanLongPiece(text), u"en"_s, u"de"_s));
    };

    // One word that does not fit is passed through untranslated, unsent.
    const QString word(3000, u'w');
    const TTranslationPlan alone = Engine().PlanLongPiece(word);
    // A slot is one stretch of the result. Send tells whether its text goes to the service or is
    // copied as it stands.
    QCOMPARE(alone.Slots.size(), 1);
    QVERIFY(!alone.Slots.first().Send);
    QCOMPARE(alone.Slots.first().Text, word);
    const auto passed = translateLongPiece(word);
    QVERIFY(passed);
    QCOMPARE(passed->Result, word);
    // Total counts the requests to be sent, so a plan made up of literal text alone has a total of
    // zero.
    QCOMPARE(passed->Total, 0);
    const auto mixed = Translate(u"ab\n"_s + word);
    QVERIFY(mixed);
    QCOMPARE(mixed->Result, u"AB\r\n"_s + word + u"\r\n"_s);
    // The requests were not cleared since the start of the test, so this also proves that the word
    // on its own sent nothing.
    QCOMPARE(FService->RequestTexts(), QStringList {u"ab\r\n"_s});

    // "aaa bbb" too long as a whole: the last word never joins the piece.
    FService->ClearRequests();
    // Joined, these come to 1200 + 3 + 1200 = 2403 encoded characters, beyond the limit of 2000,
    // while either one fits with the rest of the URL.
    const QString a(1200, u'a'), b(1200, u'b');
    const auto two = translateLongPiece(a + u' ' + b);
    QVERIFY(two);
    QCOMPARE(two->Result, a.toUpper() + u' ' + b.toUpper());
    QCOMPARE(FService->RequestTexts(), (QStringList {a + u' ', b}));

    // A first word too long on its own is never sent: it stays as it is.
    FService->ClearRequests();
    const QString big(2500, u'c');
    const auto bigFirst = translateLongPiece(big + u" d e"_s);
    QVERIFY(bigFirst);
    // The space after the oversized word stays with the literal, so the request starts at "d" and
    // the result still has its space.
    QCOMPARE(FService->RequestTexts(), (QStringList {u"d e"_s}));
    QCOMPARE(bigFirst->Result, big + u" D E"_s);

    // A literal after a request keeps its place in the result.
    FService->ClearRequests();
    const auto tail = translateLongPiece(u"x "_s + word);
    QVERIFY(tail);
    QCOMPARE(tail->Result, u"X "_s + word);
    QCOMPARE(FService->RequestTexts(), QStringList {u"x "_s});
}

// Returns at least the length asked for, in UTF-16 units, and may run past it by the last piece
// added. Out of 100 picks about 55 add a word or symbol, 30 a space, 8 an LF, 3 a CR LF and 4 a
// run of up to 299 letters, which makes pieces near the limit more likely.
static QString RandomText(QRandomGenerator &rng, qsizetype length)
{
    static const QList<QString> pieces = {u"a"_s, u"word"_s, u"Ünïcödé"_s, u"Съешь"_s, u"中文字"_s, u"😀"_s,
        u"&amp;"_s, u"~"_s, u"\t"_s, u"x"_s, u"longerwordhere"_s};
    QString text;
    while (text.size() < length) {
        const quint32 pick = rng.bounded(100);
        if (pick < 55)
            text += pieces[rng.bounded(qsizetype(pieces.size()))];
        else if (pick < 85)
            text += u' ';
        else if (pick < 93)
            text += u'\n';
        else if (pick < 96)
            text += u"\r\n"_s;
        else
            text += QString(qsizetype(rng.bounded(300)), u'z');
    }
    return text;
}

void TestTranslationEngine::matchesTheStepByStepRules()
{
    // The fixed seed gives the same 40 texts on each run, so a failing round can be repeated.
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 40; ++round) {
        const QString text = RandomText(rng, qsizetype(rng.bounded(12000)));
        // The reference run gets the same pseudo-translation as the service uses, so requests and
        // results can both be compared directly. The plan is checked before anything is sent,
        // which tells a planning error from a sending error.
        const TReferenceRun expected = ReferenceTranslateText(Engine(), text, &TTestService::PseudoTranslate);
        QCOMPARE(Engine().PlanText(text).RequestTexts(), expected.Requests);
        FService->ClearRequests();
        const auto done = Translate(text);
        QVERIFY(done);
        QCOMPARE(FService->RequestTexts(), expected.Requests);
        QCOMPARE(done->Result, expected.Result);

        // And a long piece on its own, without line breaks.
        QString line = text;
        // Each break character is replaced by itself, so a CR LF turns into two spaces and the
        // length stays the same.
        line.replace(u'\n', u' ').replace(u'\r', u' ');
        const TReferenceRun expectedLong =
            ReferenceTranslateLongPiece(Engine(), line, &TTestService::PseudoTranslate);
        TTranslationPlan plan = Engine().PlanLongPiece(line);
        QCOMPARE(plan.RequestTexts(), expectedLong.Requests);
        FService->ClearRequests();
        // The plan is given away here, so its request texts have to be compared before this call.
        const auto doneLong = RunJob(FController->TranslatePlan(std::move(plan), u"en"_s, u"de"_s));
        QVERIFY(doneLong);
        QCOMPARE(FService->RequestTexts(), expectedLong.Requests);
        QCOMPARE(doneLong->Result, expectedLong.Result);
    }
}

void TestTranslationEngine::failures_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<bool>("translated");

    QTest::newRow("normal") << TMode::Normal << true;
    QTest::newRow("gzip") << TMode::Gzip << true;
    QTest::newRow("raw deflate") << TMode::RawDeflate << true;
    QTest::newRow("zlib deflate") << TMode::ZlibDeflate << true;
    QTest::newRow("empty body") << TMode::EmptyBody << false;
    QTest::newRow("404") << TMode::NotFound << false;
    QTest::newRow("500 with a body") << TMode::ServerError << false;
    QTest::newRow("302 not followed") << TMode::Redirect << false;
    QTest::newRow("no double quote") << TMode::NoQuote << false;
    QTest::newRow("dropped mid-body") << TMode::DropMidBody << false;
    QTest::newRow("slower than the time-out") << TMode::Slow << false;
}

void TestTranslationEngine::failures()
{
    QFETCH(TMode, mode);
    QFETCH(bool, translated);

    FController->ApplySettings(Settings(300));
    FService->SetMode(mode);
    // Ten times the time-out set above, so the slow row fails by time-out and not by a close race.
    FService->SetSlowMs(3000);

    const auto done = Translate(u"first line\nsecond"_s);
    // A failed request still ends the job with an outcome; the failure shows in its counts and
    // text.
    QVERIFY(done);
    // A part that fails keeps its source text.
    QCOMPARE(done->Result, translated ? u"FIRST LINE\r\nSECOND\r\n"_s : u"first line\r\nsecond\r\n"_s);
    // Both lines travel in one request, so a single failure leaves both untranslated.
    QCOMPARE(done->RequestCount, 1);
    QCOMPARE(done->FailedCount, translated ? 0 : 1);
    QCOMPARE(done->FirstFailure.isEmpty(), translated);
    QCOMPARE(FService->Requests().size(), 1); // nothing retried, no redirect followed

    // The controller is still good for the next job.
    FService->SetMode(TMode::Normal);
    const auto next = Translate(u"next"_s);
    QVERIFY(next);
    QCOMPARE(next->Result, u"NEXT\r\n"_s);
}

void TestTranslationEngine::oversizedReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QString>("failure");

    // The translated text alone already has as many characters as the limit allows bytes, and the
    // rest of the reply pushes the body over it.
    const QByteArray huge = TTestService::ReplyBody(QString(THttpClient::MaxBodySize, u'a'), u"x"_s);
    QTest::newRow("too large as sent") << huge << QByteArray() << u"the reply was larger than 32 MB"_s;
    // A long run of one letter compresses to a small fraction of its size, so the limit is not
    // reached by the bytes received but while they are inflated. The 15 + 16 asks zlib for its
    // largest window with a gzip wrapper.
    QTest::newRow("too large once inflated") << TTestService::Compress(huge, 15 + 16, 9) << QByteArray("gzip")
                                             << u"the reply was larger than 32 MB"_s;
}

void TestTranslationEngine::oversizedReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, coding);
    QFETCH(QString, failure);
    // Setting a custom body is enough to have the service send it; no separate call to SetMode is
    // needed.
    FService->SetCustomBody(body, coding);
    const auto done = Translate(u"x"_s);
    QVERIFY(done);
    QCOMPARE(done->Result, u"x\r\n"_s); // kept as it was
    QCOMPARE(done->FailedCount, 1);
    QCOMPARE(done->FirstFailure, failure);
}

void TestTranslationEngine::damagedReplies_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("failure");

    const QString damaged = u"the reply was cut short or damaged"_s;
    QTest::newRow("cut by its Content-Length")
        << TMode::CutByLength << QByteArray() << u"hello\r\n"_s << damaged;
    QTest::newRow("short of its Content-Length")
        << TMode::ShortOfLength << QByteArray() << u"hello\r\n"_s
        << u"the service closed the connection before the reply was complete"_s;
    QTest::newRow("a header line of 1 MB")
        << TMode::LongHeader << QByteArray() << u"hello\r\n"_s << u"the service's reply header is too long"_s;
    // The body stops inside the string. The partial "HAL" must not be taken as a translation, so
    // the source text is kept.
    QTest::newRow("unterminated literal")
        << TMode::Custom << QByteArray(R"({"sentences":[{"trans":"HAL)") << u"hello\r\n"_s << damaged;
    QTest::newRow("unclosed brackets")
        << TMode::Custom << QByteArray(R"({"sentences":[{"trans":"HALLO")") << u"hello\r\n"_s << damaged;
    QTest::newRow("a key alone") << TMode::Custom << QByteArray(R"({"translatedText")") << u"hello\r\n"_s
                                 << damaged;
    QTest::newRow("the service's escapes are read")
        << TMode::Custom << QByteArray(R"({"sentences":[{"trans":"Gr\u00fc\x26 Gott","orig":"x"}]})")
        << u"Gr\\u00fc& Gott\r\n"_s << QString();
}

void TestTranslationEngine::damagedReplies()
{
    QFETCH(TMode, mode);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    QFETCH(QString, failure);
    // A generous time-out, so that the failure reported is the damage itself and not a time-out.
    FController->ApplySettings(Settings(20000));
    if (mode == TMode::Custom)
        FService->SetCustomBody(body);
    else
        FService->SetMode(mode);
    const auto done = Translate(u"hello"_s);
    QVERIFY(done);
    QCOMPARE(done->Result, result); // a part that failed keeps its source text
    QCOMPARE(done->FailedCount, failure.isEmpty() ? 0 : 1);
    QCOMPARE(done->FirstFailure, failure);

    // The controller is still good for the next job.
    FService->SetMode(TMode::Normal);
    const auto next = Translate(u"next"_s);
    QVERIFY(next);
    QCOMPARE(next->Result, u"NEXT\r\n"_s);
}

void TestTranslationEngine::unreachableService()
{
    QTcpServer closed;
    // Listening without a port lets the system choose a free one. Once closed, that port has
    // nothing behind it, so connecting to it fails.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    TServiceSettings settings;
    settings.Address = u"http://127.0.0.1:%1"_s.arg(port);
    FController->ApplySettings(settings);
    const auto done = Translate(u"one\ntwo"_s);
    QVERIFY(done);
    QCOMPARE(done->Result, u"one\r\ntwo\r\n"_s); // kept as it was
    QCOMPARE(done->FailedCount, 1);
    // The wording is not compared, only that some reason is given.
    QVERIFY(!done->FirstFailure.isEmpty());
}

void TestTranslationEngine::proxyFromTheEnvironmentIgnored()
{
    QTcpServer deadProxy;
    QVERIFY(deadProxy.listen(QHostAddress::LocalHost));
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(deadProxy.serverPort());
    // The variables are set before the controller is made, so a client that reads them when it is
    // created would be caught too.
    qputenv("http_proxy", proxy);
    qputenv("HTTP_PROXY", proxy);
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    TTranslationController controller;
    controller.ApplySettings(Settings(2000));
    const auto done = RunJob(controller.TranslateText(u"direct"_s, u"en"_s, u"de"_s));

    // The proxy settings hold for the whole process. They are undone before the checks because a
    // failed QVERIFY returns at once and would leave them in place for later tests.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QVERIFY(done);
    QCOMPARE(done->Result, u"DIRECT\r\n"_s);
    // The fake proxy would hold any connection made to it as pending, so none pending shows that
    // the request went straight to the service.
    QVERIFY(!deadProxy.hasPendingConnections());
}

// Provides a main with an event loop but no GUI, which the signals and sockets need. The moc
// output is included afterwards because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestTranslationEngine)
#include "tst_TranslationEngine.moc"
