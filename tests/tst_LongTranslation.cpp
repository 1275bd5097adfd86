/*
 * Runs whole translation jobs from TTranslationController over HTTP against a local TTestService
 * and compares the text, the counters and the requests the service saw. Each test gets a fresh
 * service and controller from init, may change the settings through Configure, and then scripts
 * how the service replies. Texts are often built from lines just over half the request limit, so
 * that each line becomes a request of its own and can be followed by its letter. The echoing
 * service answers in capitals, which makes translated and untouched parts easy to tell apart in
 * the result.
 */
#include "engine/TranslationController.h"
#include "servers/TranslationEngine.h"
#include "support/JobOutcome.h"
#include "support/MixedText.h"
#include "support/ReferenceEngine.h"
#include "support/TestService.h"
#include "util/TextLines.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The text as the translation gives it back: every line ends with CR LF.
QString WithCrLf(const QString &text)
{
    // Even a last line without a line break gets one: "a\nb" becomes "a\r\nb\r\n".
    QString out;
    for (const QStringView line : SplitTextLines(text))
        out += line + u"\r\n"_s;
    return out;
}

// Where two long texts first differ, for a message that fits a screen.
QByteArray FirstDifference(const QString &actual, const QString &expected)
{
    // Stops at the end of the shorter text when one is the beginning of the other, so i is then
    // that text's length. For "abc" and "abd" it is 2.
    qsizetype i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    // Shows up to 80 characters of each text, starting 40 before the difference or at the start of
    // the text when i is below 40. The two excerpts go into one arg call, which fills both places
    // in a single pass; with separate calls, a "%5" inside the first excerpt would be taken for a
    // placeholder.
    return (
        u"at %1 of %2/%3: \"%4\" instead of \"%5\""_s.arg(i)
            .arg(actual.size())
            .arg(expected.size())
            .arg(actual.mid(qMax<qsizetype>(0, i - 40), 80), expected.mid(qMax<qsizetype>(0, i - 40), 80)))
        .toUtf8();
}

} // namespace

using TMode = TTestService::TMode;

// Long translations against the loopback service: what fails and why, the
// parts that come back kept in place, retries, several requests at a time,
// and stopping in the middle.
class TestLongTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void failureReasons_data();
    void failureReasons();
    void sentencesJoined();
    void failedPartKeptInPlace();
    void refusedThenAnswered();
    void retriesRunOut();
    void retryDelay_data();
    void retryDelay();
    void stopKeepsWhatCameBack();
    void severalRequestsInFlight();
    void fewerInFlightAfter429();
    void parallelSameAsSequential();
    void serviceGoneEndsEarly();
    void unsendableLineIsAFailedPart();
    void overLongWordNeverSent();
    void endsRestored_data();
    void endsRestored();
    void textComesBackWhole_data();
    void textComesBackWhole();

private:
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<TTranslationController> FController;

    // A call sets all three values anew, so an argument left out goes back to its default and does
    // not keep what an earlier call set.
    void Configure(int parallel, int retries = 3, int timeoutMs = 5000);
    // Two such lines cannot share a request. With a limit of 2000 each has 1010 letters, and two
    // have 2020 before anything else is added to the URL.
    QString HalfLine(QChar letter) const { return QString(FController->MaxUrlLen() / 2 + 10, letter); }
    // Every line repeats its own letter, beginning with "a", so the result shows which line ended
    // up where. Counts up to 26 stay within the alphabet, where each letter has a capital to be
    // translated to.
    QString Lines(int count) const
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += HalfLine(QChar(u'a' + i)) + u'\n';
        return text;
    }
    // The outcome is empty when RunJob has none to give, so the callers check it with QVERIFY
    // before they read it.
    std::optional<TJobOutcome> Translate(const QString &text)
    {
        return RunJob(FController->TranslateText(text, u"en"_s, u"de"_s));
    }
};

void TestLongTranslation::init()
{
    // The old controller goes before the service it was pointed at is replaced. Configure comes
    // last because it needs both new objects: it takes the address from the one and hands it to
    // the other.
    FController.reset();
    FService = std::make_unique<TTestService>();
    FController = std::make_unique<TTranslationController>();
    Configure(1);
}

void TestLongTranslation::Configure(int parallel, int retries, int timeoutMs)
{
    TServiceSettings settings;
    settings.Address = FService->Address();
    settings.TimeoutMs = timeoutMs;
    settings.Parallel = parallel;
    settings.Retries = retries;
    FController->ApplySettings(settings);
}

void TestLongTranslation::failureReasons_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<QString>("reason");

    QTest::newRow("error object") << TMode::ErrorObject
                                  << u"the service answered with an error instead of a translation"_s;
    QTest::newRow("login page") << TMode::HtmlPage
                                << u"the service answered with a web page instead of a translation"_s;
    QTest::newRow("no string literal") << TMode::NoQuote << u"the reply held no translation"_s;
    QTest::newRow("empty body") << TMode::EmptyBody << u"the service sent an empty reply"_s;
    QTest::newRow("500") << TMode::ServerError << u"the service answered 500 Internal Server Error"_s;
    QTest::newRow("429, no retries left")
        << TMode::TooManyRequests << u"the service answered 429 Too Many Requests"_s;
    // The 0.4 s in the message is the 400 ms timeout that failureReasons sets; the two have to be
    // changed together.
    QTest::newRow("never answers") << TMode::Silent << u"the service did not answer within 0.4 s"_s;
    // Bytes keep coming, yet the whole reply takes too long.
    QTest::newRow("trickles") << TMode::Trickle << u"the service did not answer within 0.4 s"_s;
}

void TestLongTranslation::failureReasons()
{
    QFETCH(TMode, mode);
    QFETCH(QString, reason);
    // No retries, so a 429 is reported at once and not asked again, and a short timeout, so the
    // rows that never finish stay quick.
    Configure(1, 0, 400);
    FService->SetMode(mode);
    // The pause of 50 ms is far below the 400 ms limit. A timeout that started again with every
    // byte would not fire, so the trickling row passes only if the limit covers the whole reply.
    FService->SetTrickleMs(50);
    QElapsedTimer clock;
    clock.start();
    const auto done = Translate(u"Hello"_s);
    QVERIFY(done);
    // Well under the default timeout of 5000 ms, so the configured 400 ms must have been in force.
    QVERIFY(clock.elapsed() < 3000);
    // The text is kept as it was.
    QCOMPARE(done->Result, u"Hello\r\n"_s);
    QCOMPARE(done->FailedCount, 1);
    QCOMPARE(done->FirstFailure, reason);
}

void TestLongTranslation::sentencesJoined()
{
    FService->SetMode(TMode::Sentences);
    const auto done = Translate(u"Good morning to you all"_s);
    QVERIFY(done);
    QCOMPARE(done->Result, u"GOOD MORNING TO YOU ALL\r\n"_s);
    QCOMPARE(done->FailedCount, 0);
}

void TestLongTranslation::failedPartKeptInPlace()
{
    // One entry for each request in the order they arrive. With one request at a time, entry 4
    // meets the fifth line, the one made of "e".
    QList<TMode> script(12, TMode::Normal);
    script[4] = TMode::ServerError;
    FService->SetScript(script);
    TTranslationJob *job = FController->TranslateText(Lines(12), u"en"_s, u"de"_s);
    QVERIFY(job);
    int parts = 0, failed = 0;
    // Read while finished is being emitted, so the numbers do not depend on the job still existing
    // when RunJob returns.
    connect(job, &TTranslationJob::finished, this, [&] {
        parts = job->PartCount();
        failed = job->FailedParts();
    });
    const auto done = RunJob(job);
    QVERIFY(done);
    QString expected;
    // The failed line keeps its small letter at its own place. A second try would have met a
    // Normal entry and succeeded, so this also shows that a 500 is not retried although retries
    // are configured.
    for (int i = 0; i < 12; ++i)
        expected += HalfLine(QChar(i == 4 ? u'a' + i : u'A' + i)) + u"\r\n"_s;
    QCOMPARE(done->Result, expected);
    QCOMPARE(parts, 12);
    QCOMPARE(failed, 1);
    QCOMPARE(done->FirstFailure, u"the service answered 500 Internal Server Error"_s);
}

void TestLongTranslation::refusedThenAnswered()
{
    Configure(4);
    FService->SetScript({TMode::TooManyRequests});
    FService->SetRetryAfter("1");
    TTranslationJob *job = FController->TranslateText(u"Hello"_s, u"en"_s, u"de"_s);
    QVERIFY(job);
    int retries = -1;
    connect(job, &TTranslationJob::finished, this, [&] { retries = job->RetryCount(); });
    QElapsedTimer clock;
    clock.start();
    const auto done = RunJob(job);
    QVERIFY(done);
    // The header asks for one second; 100 ms of slack is left for timers that fire a little early.
    QVERIFY(clock.elapsed() >= 900); // the service's Retry-After
    QCOMPARE(done->Result, u"HELLO\r\n"_s);
    // The job counts the request once and the retry apart from it, while the service saw both,
    // hence 1 here and 2 below.
    QCOMPARE(done->RequestCount, 1);
    QCOMPARE(done->FailedCount, 0);
    QCOMPARE(retries, 1);
    QCOMPARE(FService->Requests().size(), 2);
}

void TestLongTranslation::retriesRunOut()
{
    Configure(1, 2);
    FService->SetMode(TMode::Unavailable);
    FService->SetRetryAfter("0");
    const auto done = Translate(u"Hello"_s);
    QVERIFY(done);
    QCOMPARE(done->FailedCount, 1);
    QCOMPARE(done->FirstFailure, u"the service answered 503 Service Unavailable"_s);
    // The first try and two retries. The Retry-After of 0 set above keeps the test from waiting in
    // between.
    QCOMPARE(FService->Requests().size(), 3);
}

void TestLongTranslation::retryDelay_data()
{
    // Handed on in each row as the moment of the reply, so the time that passes before a row runs
    // does not change the expected delay.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto date = [&](int seconds) { return now.addSecs(seconds).toString(Qt::RFC2822Date).toLatin1(); };
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<QDateTime>("now");

    QTest::newRow("seconds") << QByteArray("5") << 0 << 5000 << 5000 << now;
    QTest::newRow("seconds, capped") << QByteArray("120") << 0 << 30000 << 30000 << now;
    // The written date has whole seconds while now has milliseconds, so up to 999 ms are lost:
    // with now at .600 the delay is 9400 and not 10000.
    QTest::newRow("HTTP date") << date(10) << 0 << 9000 << 10000 << now;
    QTest::newRow("HTTP date, capped") << date(3600) << 0 << 30000 << 30000 << now;
    QTest::newRow("HTTP date past") << date(-10) << 0 << 0 << 0 << now;
    // Without a header the delay lies around 1 s and doubles with each attempt, a quarter more or
    // less: 1000, 2000 and 4000 ms give 750 to 1250, 1500 to 2500 and 3000 to 5000.
    QTest::newRow("none, first") << QByteArray() << 0 << 750 << 1250 << now;
    QTest::newRow("none, second") << QByteArray() << 1 << 1500 << 2500 << now;
    QTest::newRow("none, third") << QByteArray() << 2 << 3000 << 5000 << now;
    // A header that is neither a number nor a date counts as none, so the range is that of a first
    // attempt.
    QTest::newRow("unreadable") << QByteArray("soon") << 0 << 750 << 1250 << now;

    // The date forms as servers send them, 5 s after the moment of the reply.
    const QDateTime sent(QDate(2026, 12, 16), QTime(3, 10), Qt::UTC);
    QTest::newRow("IMF-fixdate") << QByteArray("Wed, 16 Dec 2026 03:10:05 GMT") << 0 << 5000 << 5000 << sent;
    QTest::newRow("RFC 850 date") << QByteArray("Wednesday, 16-Dec-26 03:10:05 GMT") << 0 << 5000 << 5000
                                  << sent;
    QTest::newRow("asctime date") << QByteArray("Wed Dec 16 03:10:05 2026") << 0 << 5000 << 5000 << sent;
    // This form pads a one-digit day with a second space. The date is two weeks before the reply,
    // so reading it properly gives no delay, while failing to read it would give the 750 to 1250
    // of a missing header.
    QTest::newRow("asctime, one-digit day") << QByteArray("Wed Dec  2 03:10:05 2026") << 0 << 0 << 0 << sent;
    QTest::newRow("IMF-fixdate past") << QByteArray("Wed, 16 Dec 2026 03:09:55 GMT") << 0 << 0 << 0 << sent;
}

void TestLongTranslation::retryDelay()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, attempt);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(QDateTime, now);
    // Delays without a usable header may fall anywhere in their range, so one draw would prove
    // little.
    for (int i = 0; i < 20; ++i) {
        const int delay = TTranslationJob::RetryDelayMs(retryAfter, attempt, now);
        QVERIFY2(delay >= low && delay <= high, qPrintable(QString::number(delay)));
    }
}

void TestLongTranslation::stopKeepsWhatCameBack()
{
    FService->SetDelayMs(150);
    const QString text = Lines(6);
    TTranslationJob *job = FController->TranslateText(text, u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy finished(job, &TTranslationJob::finished);
    QSignalSpy progress(job, &TTranslationJob::progress);
    // With one request at a time, two answers mean that the third line is next to go out. The
    // delay of 150 ms leaves time to stop while it is under way.
    QTRY_COMPARE(progress.size(), 2);
    job->Stop();
    QVERIFY(finished.wait());
    QVERIFY(job->IsStopped());
    // Two came back, the third was on its way and is kept, the rest stays as it was.
    QCOMPARE(job->RequestCount(), 3);
    // Parts that were never sent because of the stop do not count as failures.
    QCOMPARE(job->FailedCount(), 0);
    QString expected;
    for (int i = 0; i < 6; ++i)
        expected += HalfLine(QChar(i < 3 ? u'A' + i : u'a' + i)) + u"\r\n"_s;
    QCOMPARE(job->Result(), expected);
    QCOMPARE(FService->Requests().size(), 3);
    QTRY_VERIFY(!FController->Busy());
}

void TestLongTranslation::severalRequestsInFlight()
{
    Configure(4);
    FService->SetDelayMs(400);
    TTranslationJob *job = FController->TranslateText(Lines(8), u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy progress(job, &TTranslationJob::progress);
    // The service holds each answer for 400 ms, so four requests can arrive before the first
    // answer only if they are sent side by side.
    QTRY_COMPARE(FService->Requests().size(), 4);
    QCOMPARE(progress.size(), 0); // all four on their way together
    // Lets the job run to its end, so the service and controller are not torn down around open
    // requests.
    QVERIFY(RunJob(job));
}

void TestLongTranslation::fewerInFlightAfter429()
{
    Configure(4);
    FService->SetDelayMs(200);
    FService->SetScript({TMode::TooManyRequests});
    FService->SetRetryAfter("0");
    TTranslationJob *job = FController->TranslateText(Lines(16), u"en"_s, u"de"_s);
    QVERIFY(job);
    QTRY_COMPARE(FService->Requests().size(), 4);
    QCOMPARE(FService->MaxOpen(), 4);
    // Once the four sent before the 429 are answered, two at a time.
    QTRY_VERIFY(FService->Requests().size() >= 8);
    // Forgets the peak of four from before the 429 took effect; what is measured from here on is
    // the lowered number.
    FService->ResetMaxOpen();
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(done->FailedCount, 0);
    // Sixteen lines and one repeat of the refused request.
    QCOMPARE(FService->Requests().size(), 17);
    QVERIFY(FService->MaxOpen() <= 2);
}

void TestLongTranslation::parallelSameAsSequential()
{
    // A text of random words and line lengths, some lines too long for one
    // request, a few without any space.
    QRandomGenerator random(20261215);
    // Letters outside ASCII and the ampersand have to be percent-encoded in a URL, so a piece may
    // be far longer there than in the text.
    const QStringList words = {u"a"_s, u"tree"_s, u"über"_s, u"日本"_s, u"x&y"_s, u"  "_s, u"longer-word"_s};
    QString text;
    for (int line = 0; line < 120; ++line) {
        const int count = int(random.bounded(line % 17 == 0 ? 900 : 40));
        for (int w = 0; w < count; ++w)
            text += words[random.bounded(int(words.size()))] + (line % 29 == 0 ? u""_s : u" "_s);
        text += u'\n';
    }
    // The expected requests and result are worked out without the network, by applying the
    // service's own pseudo translation to each piece.
    const TReferenceRun reference = ReferenceTranslateText(FController->Engine(), text,
        [](const QString &piece) { return TTestService::PseudoTranslate(piece); });

    QStringList sequentialRequests;
    QString sequential;
    // One at a time has to come first: its result is what the parallel run is compared with.
    for (int parallel : {1, 4}) {
        Configure(parallel);
        FService->ClearRequests();
        const auto done = Translate(text);
        QVERIFY(done);
        QStringList requests = FService->RequestTexts();
        if (parallel == 1) {
            QCOMPARE(requests, reference.Requests);
            sequential = done->Result;
        } else {
            QCOMPARE(done->Result, sequential);
            // Requests sent side by side may arrive in any order, so both lists are sorted and
            // compared by content. Their order in the text is checked through the result.
            std::sort(requests.begin(), requests.end());
            QStringList expected = reference.Requests;
            std::sort(expected.begin(), expected.end());
            QCOMPARE(requests, expected);
        }
        QCOMPARE(done->Result, reference.Result);
    }
}

void TestLongTranslation::serviceGoneEndsEarly()
{
    // Listening and closing again yields a port number that was free a moment ago, so connecting
    // to it is refused at once and does not run into a timeout.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TServiceSettings settings;
    settings.Address = u"http://127.0.0.1:%1"_s.arg(port);
    settings.Parallel = 1;
    FController->ApplySettings(settings);

    TTranslationJob *job = FController->TranslateText(Lines(10), u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy requests(job, &TTranslationJob::requestFinished);
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(requests.size(), 3);
    QCOMPARE(done->RequestCount, 3);
    // Three requests were tried before the job gave up; the seven lines never sent count as failed
    // too.
    QCOMPARE(done->FailedCount, 10);
    QCOMPARE(done->FirstFailure, u"cannot reach the service at 127.0.0.1: the connection was refused"_s);
}

void TestLongTranslation::unsendableLineIsAFailedPart()
{
    const QString run(FController->MaxUrlLen() + 10, u'z');
    TTranslationJob *job = FController->TranslateText(u"Hello\n"_s + run, u"en"_s, u"de"_s);
    QVERIFY(job);
    int parts = 0, failed = 0;
    connect(job, &TTranslationJob::finished, this, [&] {
        parts = job->PartCount();
        failed = job->FailedParts();
    });
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(parts, 2);
    QCOMPARE(failed, 1);
    // FailedCount leaves out a line that could not be sent at all, whereas FailedParts counts it.
    // Whoever reports failures from one of them should know which.
    QCOMPARE(done->FailedCount, 0);
    QVERIFY(done->Result.contains(run));
    QCOMPARE(done->FirstFailure, u"a line without spaces is too long for one request"_s);
}

void TestLongTranslation::overLongWordNeverSent()
{
    const QString word(FController->MaxUrlLen() + 10, u'w');
    const QString text = u"before "_s + word + u" after the word"_s;
    TTranslationJob *job = FController->TranslateText(text, u"en"_s, u"de"_s);
    QVERIFY(job);
    int parts = 0, failed = 0;
    connect(job, &TTranslationJob::finished, this, [&] {
        parts = job->PartCount();
        failed = job->FailedParts();
    });
    const auto done = RunJob(job);
    QVERIFY(done);
    // The word splits the line in two requests. The space after it is not sent, yet it is back in
    // its place in the result below.
    QCOMPARE(FService->RequestTexts(), (QList<QString> {u"before "_s, u"after the word\r\n"_s}));
    // The word stays where it was, untranslated, and counts as a failed part.
    QCOMPARE(done->Result, u"BEFORE "_s + word + u" AFTER THE WORD\r\n"_s);
    QCOMPARE(parts, 3);
    QCOMPARE(failed, 1);
    // The length limit does not include the language codes, so a URL may exceed it by their four
    // letters.
    const qsizetype codes = 4; // "en" and "de"
    for (const TTestService::TRequest &request : FService->Requests())
        QVERIFY(FService->Address().size() + request.Target.size() < FController->MaxUrlLen() + codes);
}

void TestLongTranslation::endsRestored_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString half = HalfLine(u'a');
    const QString halfUp = HalfLine(u'A');
    for (const auto &[name, mode] :
        {std::pair {"echoing", TMode::Normal}, std::pair {"public", TMode::Public}}) {
        // In public mode the service puts a mark before each translation, so the expected text
        // carries one for every request, after any blank lines or indent that were put back.
        const QString mark = mode == TMode::Public ? TTestService::PublicMark() : QString();
        // The two lines are too long to share a request, so the break between them is in neither
        // and must come from the job.
        QTest::addRow("%s: line break between groups", name)
            << mode << half + u'\n' + HalfLine(u'b')
            << mark + halfUp + u"\r\n"_s + mark + HalfLine(u'B') + u"\r\n"_s;
        // Two line breaks before the word and three after it, one of which ends its own line; none
        // may be lost or added.
        QTest::addRow("%s: blank lines at both ends", name)
            << mode << u"\n\nmiddle\n\n\n"_s << u"\r\n\r\n"_s + mark + u"MIDDLE\r\n\r\n\r\n"_s;
        QTest::addRow("%s: indent and trailing spaces", name)
            << mode << u"  indented  "_s << u"  "_s + mark + u"INDENTED  \r\n"_s;
    }
}

void TestLongTranslation::endsRestored()
{
    QFETCH(TMode, mode);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    FService->SetMode(mode);
    const auto done = Translate(text);
    QVERIFY(done);
    QCOMPARE(done->Result, expected);
}

void TestLongTranslation::textComesBackWhole_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::newRow("echoing") << TMode::Normal;
    QTest::newRow("public") << TMode::Public;
}

void TestLongTranslation::textComesBackWhole()
{
    QFETCH(TMode, mode);
    Configure(4);
    FService->SetMode(mode);
    const QString text = MixedText(1024 * 1024);
    TTranslationJob *job = FController->TranslateText(text, u"en"_s, u"de"_s);
    QVERIFY(job);
    int parts = 0, failed = 0;
    connect(job, &TTranslationJob::finished, this, [&] {
        parts = job->PartCount();
        failed = job->FailedParts();
    });
    // A megabyte takes well over a thousand parts, hence four minutes as the limit for this job.
    const auto done = RunJob(job, 240000);
    QVERIFY(done);
    // Every line in its place, no two glued, none lost: translated or kept.
    const QString expected = TTestService::Unmark(WithCrLf(text));
    // Both sides go through Unmark, so that a line compares equal whether it was translated or
    // kept as it was.
    const QString actual = TTestService::Unmark(done->Result);
    QVERIFY2(actual == expected, FirstDifference(actual, expected).constData());
    QCOMPARE(SplitTextLines(done->Result).size(), SplitTextLines(text).size());
    QVERIFY(parts > 1000);
    if (mode == TMode::Public) {
        // Makes sure that the public mode really leaves many parts untranslated; without that, the
        // comparison above would not show that kept parts stay in place.
        QVERIFY(failed > parts / 10);
        QVERIFY(done->Result.contains(TTestService::PublicMark()));
    } else {
        QCOMPARE(failed, 1); // the word too long for any request
    }
}

QTEST_GUILESS_MAIN(TestLongTranslation)
#include "tst_LongTranslation.moc"
