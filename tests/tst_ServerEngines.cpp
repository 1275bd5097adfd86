#include "engine/TranslationController.h"
#include "http/HttpClient.h"
#include "servers/ServerBackends.h"
#include "support/ApyServer.h"
#include "support/JobOutcome.h"
#include "support/LibreTranslateStandIn.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What pieceFinished reported for one request. An empty Failure stands for success; the failure
// tests here also expect an empty Translation.
struct TAnswer
{
    QString Translation;
    QString Failure;
};

// Runs the event loop until pieceFinished arrives for this request, and returns nullopt on a
// timeout, so that silence differs from a reported failure. Callers pass Translate() as an
// argument, so the request starts before the slot is connected: a backend that emitted from inside
// Translate() would go unheard and the wait would time out. Signals with another id are ignored.
std::optional<TAnswer> Wait(TTranslationBackend *backend, quint64 request, int timeoutMs = 60000)
{
    std::optional<TAnswer> answer;
    const auto connection = QObject::connect(backend, &TTranslationBackend::pieceFinished, backend,
        [&](quint64 id, const QString &translation, const QString &failure) {
            if (id == request)
                answer = TAnswer {translation, failure};
        });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, timeoutMs);
    // The lambda holds a reference to the local answer, and the backend outlives this call, so a
    // later signal would write to a dead variable if the connection stayed.
    QObject::disconnect(connection);
    return answer;
}

// Returns the pairs of the first pairsListed signal, or nullopt when none comes within a minute;
// in that case failure is left untouched. QSignalSpy::wait() counts only signals that arrive after
// it is called, so the backend must answer from the event loop and not from inside ListPairs().
std::optional<QList<TEnginePair>> ListPairs(TTranslationBackend *backend, QString *failure)
{
    QSignalSpy listed(backend, &TTranslationBackend::pairsListed);
    backend->ListPairs();
    if (!listed.wait(60000))
        return std::nullopt;
    *failure = listed.first().at(1).toString();
    return listed.first().at(0).value<QList<TEnginePair>>();
}

} // namespace

// The engines that are servers: the real apertium-apy on loopback, and a
// stand-in of LibreTranslate's documented API.
class TestServerEngines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void apyTranslates();
    void apyListsItsPairs();
    void apyRefusesAMissingPair();
    void apyMarksUnknownWordsOnlyWhenAsked_data();
    void apyMarksUnknownWordsOnlyWhenAsked();
    void apyStartsWhereTheLocaleIsNotUtf8();
    void apyDetectsOnThisComputer();
    void libreTranslateTranslates();
    void libreTranslateListsLanguages();
    void libreTranslateRefusedKey();
    void wrongAddressGivesTheReason_data();
    void wrongAddressGivesTheReason();

private:
    // Shared by the tests and kept until the test object is destroyed; its address is read anew
    // for each backend.
    std::unique_ptr<TApyServer> FApy;
};

void TestServerEngines::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, and ListPairs() takes the list back out with
    // value(), which needs the type known to Qt.
    qRegisterMetaType<QList<TEnginePair>>();
    FApy = std::make_unique<TApyServer>();
    // A failure in initTestCase() makes Qt Test skip the test functions, so they need not check
    // that the server is up.
    QVERIFY2(FApy->WaitReady(), "apertium-apy did not start");
}

void TestServerEngines::apyTranslates()
{
    TApyBackend backend(FApy->Address(), MakeHttpClient());
    backend.SetTimeoutMs(60000);
    // The line breaks at both ends, the two spaces before the last one and the bare & must come
    // back unchanged, although both lines travel in a single request.
    const QString text = u"\nThe dog is big.\nThe house & the cat?  \n"_s;
    const auto plan = backend.PlanText(text);
    QCOMPARE(plan.RequestCount(), 1);
    const auto answer = Wait(&backend, backend.Translate(text, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Failure, QString());
    QCOMPARE(answer->Translation, u"\nEl perro es grande.\nLa casa & el gato?  \n"_s);
}

void TestServerEngines::apyListsItsPairs()
{
    TApyBackend backend(FApy->Address(), MakeHttpClient());
    QString failure;
    const auto pairs = ListPairs(&backend, &failure);
    QVERIFY(pairs);
    QCOMPARE(failure, QString());
    QVERIFY(pairs->contains(TEnginePair {u"en"_s, u"es"_s}));
    QVERIFY(pairs->contains(TEnginePair {u"es"_s, u"pt"_s}));
    QVERIFY(pairs->contains(TEnginePair {u"fr"_s, u"es"_s}));
    QVERIFY(!pairs->contains(TEnginePair {u"en"_s, u"ja"_s}));
    // Even with its pairs listed, the backend itself refuses "auto" as a source; a non-empty
    // string is the reason for refusing. Detection is added by the controller, as
    // apyDetectsOnThisComputer() shows.
    QCOMPARE(backend.RefusePair(u"auto"_s, u"es"_s).isEmpty(), false);
}

void TestServerEngines::apyRefusesAMissingPair()
{
    TApyBackend backend(FApy->Address(), MakeHttpClient());
    // This backend has not listed its pairs, so the refusal is expected as the outcome of the
    // request itself.
    const auto answer = Wait(&backend, backend.Translate(u"Hello"_s, u"en"_s, u"ja"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, QString());
    QVERIFY2(answer->Failure.contains(u"That pair is not installed"_s), qPrintable(answer->Failure));
}

void TestServerEngines::apyMarksUnknownWordsOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("mark");
    QTest::addColumn<QString>("translation");
    QTest::newRow("left out") << false << u"El blorf es grande."_s;
    // Apertium puts a * before a word it does not know; without marking, the word comes through
    // bare.
    QTest::newRow("kept") << true << u"El *blorf es grande."_s;
}

void TestServerEngines::apyMarksUnknownWordsOnlyWhenAsked()
{
    QFETCH(bool, mark);
    QFETCH(QString, translation);
    TApyBackend backend(FApy->Address(), MakeHttpClient(), nullptr, mark);
    backend.SetTimeoutMs(60000);
    const auto answer = Wait(&backend, backend.Translate(u"The blorf is big."_s, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Failure, QString());
    QCOMPARE(answer->Translation, translation);
}

void TestServerEngines::apyStartsWhereTheLocaleIsNotUtf8()
{
    // As on a system without a UTF-8 locale: the server gets one of its own.
    const auto restore = [](const char *name, const std::optional<QByteArray> &value) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    };
    // Keeps "unset" apart from "set but empty", so that restore() can remove a variable that was
    // not there before.
    const auto saved = [](const char *name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto lcAll = saved("LC_ALL");
    const auto lang = saved("LANG");
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    // Only the constructor runs under the C locale. The variables are put back before the first
    // check, because a failing QVERIFY2 returns at once and would leave the changed locale to the
    // tests that follow.
    TApyServer server;
    restore("LC_ALL", lcAll);
    restore("LANG", lang);
    QVERIFY2(server.WaitReady(), "apertium-apy did not start");
    TApyBackend backend(server.Address(), MakeHttpClient());
    backend.SetTimeoutMs(60000);
    const auto answer = Wait(&backend, backend.Translate(u"The house."_s, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, u"La casa."_s);
}

// An Apertium server cannot detect: once its pairs were listed, a source to
// be detected is told on this computer among those it translates from, and
// the destination follows the language found.
void TestServerEngines::apyDetectsOnThisComputer()
{
    TTranslationController controller;
    TServiceSettings settings;
    settings.Engine = TEngineKind::Apy;
    settings.Address = FApy->Address();
    controller.ApplySettings(settings);
    QVERIFY(!controller.DetectsBeforeSending());
    // Before the pairs are known there is no set of languages to detect among, so "auto" is
    // refused; the same kind of request is accepted once pairsListed has arrived.
    QVERIFY(!controller.RefusePair(u"auto"_s, u"es"_s).isEmpty());
    QSignalSpy listed(&controller.Backend(), &TTranslationBackend::pairsListed);
    controller.Backend().ListPairs();
    QVERIFY(listed.wait(30000));
    QVERIFY(controller.DetectsBeforeSending());
    QVERIFY(controller.DetectionLanguages().contains(u"ca"_s));
    QVERIFY(controller.RefusePair(u"auto"_s, u"fr"_s).isEmpty());
    TTranslationJob *job = controller.TranslateText(
        u"Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda."_s, u"auto"_s, u"fr"_s);
    QVERIFY(job);
    // The language is already known when TranslateText() returns, before the job is run. The text
    // is Catalan, and the job must have moved away from the requested "fr" to another destination.
    QVERIFY(job->Detected());
    QCOMPARE(job->Detected()->Code, u"ca"_s);
    QVERIFY(job->Destination() != u"fr"_s);
    const auto outcome = RunJob(job, 60000);
    QVERIFY(outcome);
    QCOMPARE(outcome->FailedCount, 0);
}

void TestServerEngines::libreTranslateTranslates()
{
    TLibreTranslateStandIn server;
    TLibreTranslateBackend backend(server.Address(), u"secret"_s, MakeHttpClient());
    // The blanks around the text are kept out of the request and put back around the answer: "
    // good day\n" is sent as "good day", returns as "GOOD DAY" and ends up as "  GOOD DAY\n". The
    // code zh-CN goes out as zh.
    const auto answer = Wait(&backend, backend.Translate(u"  good day\n"_s, u"zh-CN"_s, u"en"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Failure, QString());
    QCOMPARE(answer->Translation, u"  GOOD DAY\n"_s);
    const QJsonObject request = server.Requests().value(0);
    QCOMPARE(request.value(u"q"_s).toString(), u"good day"_s);
    QCOMPARE(request.value(u"source"_s).toString(), u"zh"_s);
    QCOMPARE(request.value(u"target"_s).toString(), u"en"_s);
    QCOMPARE(request.value(u"format"_s).toString(), u"text"_s);
    QCOMPARE(request.value(u"api_key"_s).toString(), u"secret"_s);
}

void TestServerEngines::libreTranslateListsLanguages()
{
    TLibreTranslateStandIn server;
    TLibreTranslateBackend backend(server.Address(), {}, MakeHttpClient());
    QString failure;
    const auto pairs = ListPairs(&backend, &failure);
    QVERIFY(pairs);
    QCOMPARE(pairs->size(), 6);
    QVERIFY(pairs->contains(TEnginePair {u"de"_s, u"es"_s}));
}

void TestServerEngines::libreTranslateRefusedKey()
{
    TLibreTranslateStandIn server;
    server.SetApiKey(u"right"_s);
    TLibreTranslateBackend backend(server.Address(), u"wrong"_s, MakeHttpClient());
    const auto answer = Wait(&backend, backend.Translate(u"Hello"_s, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, QString());
    // The whole message is compared: the HTTP status with its reason phrase, then the explanation
    // that came with the answer.
    QCOMPARE(answer->Failure, u"the service answered 403 FORBIDDEN: Invalid API key"_s);
}

void TestServerEngines::wrongAddressGivesTheReason_data()
{
    QTest::addColumn<int>("engine");
    // The engine travels as an int, a type the data table knows without registration, and is cast
    // back in the test.
    QTest::newRow("apy") << int(TEngineKind::Apy);
    QTest::newRow("libretranslate") << int(TEngineKind::LibreTranslate);
}

void TestServerEngines::wrongAddressGivesTheReason()
{
    QFETCH(int, engine);
    QTcpServer closed;
    // Port 0 lets the system pick a free port. The address must be built before close(), since
    // serverPort() returns 0 once the server stops listening; after that nothing accepts on the
    // port and the connection is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const QString address = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    std::unique_ptr<TTranslationBackend> backend;
    if (TEngineKind(engine) == TEngineKind::Apy)
        backend = std::make_unique<TApyBackend>(address, MakeHttpClient());
    else
        backend = std::make_unique<TLibreTranslateBackend>(address, QString(), MakeHttpClient());
    const auto answer = Wait(backend.get(), backend->Translate(u"Hello"_s, u"en"_s, u"es"_s));
    QVERIFY(answer);
    QCOMPARE(answer->Translation, QString());
    QVERIFY2(answer->Failure.contains(u"connection was refused"_s), qPrintable(answer->Failure));
}

// No widgets are used, so a QCoreApplication is enough; it supplies the event loop that the waits
// depend on.
QTEST_GUILESS_MAIN(TestServerEngines)
#include "tst_ServerEngines.moc"
