/*
 * Checks the translation engines at three levels: a controller inside the test process, the
 * settings written to and read back from the store, and quillory-cli run as a child process. Tests
 * that need the web service to be absent point it at a port that has just been closed, so the
 * refused connection sets off the fallback to Apertium. Much of the expected text is real Apertium
 * output, so the language pairs used must be installed, and the pair from en to gl must not be.
 * Each test starts from an empty settings folder, which the child processes see too through the
 * environment.
 */
#include "apertium/ApertiumBackend.h"
#include "apertium/ApertiumPipeline.h"
#include "document/DocumentTranslation.h"
#include "document/HtmlDocument.h"
#include "engine/TranslationController.h"
#include "options/Options.h"
#include "options/Registry.h"
#include "support/CliRun.h"
#include "support/JobOutcome.h"
#include "support/LibreTranslateStandIn.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An address where nothing listens.
QString ClosedAddress()
{
    // Port 0 lets the system pick a free port, and its number is read while the server still
    // listens. The server is destroyed on return, which closes the port, so a later connection is
    // refused at once instead of waiting for a time-out.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return u"http://127.0.0.1:%1"_s.arg(server.serverPort());
}

// quillory-cli with no network at all: the web service's address leads
// nowhere.
struct TOfflineRun
{
    // The exit codes the tests expect here are 0 for a run that did its work, 2 for a pair refused
    // before translating, and 3 for text that could not be translated or whose language was not
    // found.
    int Status = -1;
    QString Out;
    QString Err;
};

// Starts from the test process's own environment, so the XDG_CONFIG_HOME that init sets reaches
// the program and it reads the test's empty settings. An address given with --service wins over
// the dead one set here, which cliRefusedKey relies on.
TOfflineRun RunOffline(const QStringList &args, const QByteArray &input)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLORY_SERVICE"_s, ClosedAddress());
    const TCliRun run = RunCli(args, input, env);
    return {run.ExitCode, QString::fromUtf8(run.Out), QString::fromUtf8(run.Err)};
}

} // namespace

// The engines behind the controller, the settings that choose them, and
// quillory-cli's flags for them.
class TestEngines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and again before each row of a data-driven
    // one, so no row sees settings stored by another.
    void init();

    void jobThroughApertium();
    void pipelinePreparedAhead();
    void htmlDocumentThroughApertium();
    void documentRunsTranslatedApart_data();
    void documentRunsTranslatedApart();
    void offlineFallback_data();
    void offlineFallback();
    void detectedSourceFallback_data();
    void detectedSourceFallback();
    void settingsStored();
    void keyMakesTheFileTheUsers();

    void cliOfflineTranslation();
    void cliDocumentFallbackSaid_data();
    void cliDocumentFallbackSaid();
    void cliMissingPairRefusedAtOnce();
    void cliRefusedKey();
    void cliListsTheEnginesPairs();
    void apertiumDetectsTheSource_data();
    void apertiumDetectsTheSource();
    void cliDetect_data();
    void cliDetect();

private:
    // Held as a member so that the folder outlives init and stays on disk while the test runs. It
    // is deleted when the next init replaces it, or with the test object.
    std::unique_ptr<QTemporaryDir> FConfig;
};

// The variable has to be set before a test creates its first controller, options or child process,
// since those are what look for the settings. Assigning the new folder deletes the previous one
// along with whatever was stored in it.
void TestEngines::init()
{
    FConfig = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig->path()));
}

// A text too long for one request is cut into pieces and put together again. The blank lines
// between sentences are part of the comparison, so a piece that lost or gained a line break at its
// edge would show.
void TestEngines::jobThroughApertium()
{
    TTranslationController controller;
    TServiceSettings settings;
    settings.Engine = TEngineKind::Apertium;
    controller.ApplySettings(settings);
    QCOMPARE(controller.Backend().Kind(), TEngineKind::Apertium);
    // One round is 37 characters, 17 for the first sentence with its two line breaks and 20 for
    // the second with its one, so 2000 rounds make 74,000 characters.
    const QString text = u"The dog is big.\n\nThe house is small.\n"_s.repeated(2000); // several pieces
    TTranslationJob *job = controller.TranslateText(text, u"en"_s, u"es"_s);
    QVERIFY(job);
    QVERIFY(job->Total() > 1);
    const auto outcome = RunJob(job, 120000);
    QVERIFY(outcome);
    QCOMPARE(outcome->FailedCount, 0);
    QCOMPARE(outcome->Result, u"El perro es grande.\n\nLa casa es pequeña.\n"_s.repeated(2000));
    // One pipeline, started once, means that all the pieces went through the same running process.
    // A process for each piece would give the same text but show up in one of these two counts.
    QCOMPARE(controller.Apertium().Pipelines().size(), 1);
    QCOMPARE(controller.Apertium().Pipelines().first()->StartCount(), 1);
}

// Prepare starts the pair's pipeline with Apertium as the engine only; the
// first translation then goes through it.
void TestEngines::pipelinePreparedAhead()
{
    // A controller that has been given no settings uses the web service, so this Prepare has
    // nothing to start.
    TTranslationController controller;
    controller.Prepare(u"en"_s, u"es"_s); // the web service: nothing started
    QVERIFY(controller.Apertium().Pipelines().isEmpty());
    TServiceSettings settings;
    settings.Engine = TEngineKind::Apertium;
    controller.ApplySettings(settings);
    // Neither call names a pair that can be started: the first is not installed, and with auto the
    // source is not known until there is a text. Both must be passed over without leaving a
    // pipeline behind.
    controller.Prepare(u"en"_s, u"gl"_s); // not installed
    controller.Prepare(u"auto"_s, u"es"_s);
    QVERIFY(controller.Apertium().Pipelines().isEmpty());
    controller.Prepare(u"en"_s, u"es"_s);
    QCOMPARE(controller.Apertium().Pipelines().size(), 1);
    // The pointer is kept so that the start count at the end is read from this very pipeline. A
    // translation that started one of its own would be missed if the list were simply asked again.
    TApertiumPipeline *pipeline = controller.Apertium().Pipelines().first();
    QVERIFY(pipeline->IsRunning());
    // The empty text sent to warm it up answers nobody.
    QTRY_VERIFY_WITH_TIMEOUT(!pipeline->Busy(), 60000);
    // Preparing a pair that is already running must change nothing: the count stays at 1 after
    // this call and the translation that follows.
    controller.Prepare(u"en"_s, u"es"_s);
    const auto outcome = RunJob(controller.TranslateText(u"The dog is big."_s, u"en"_s, u"es"_s), 60000);
    QVERIFY(outcome);
    QCOMPARE(outcome->Result, u"El perro es grande."_s);
    QCOMPARE(pipeline->StartCount(), 1);
}

// A document goes through Apertium run by run, as through the web service:
// the text is translated, the markup stays where it was.
void TestEngines::htmlDocumentThroughApertium()
{
    TTranslationController controller;
    TServiceSettings settings;
    settings.Engine = TEngineKind::Apertium;
    controller.ApplySettings(settings);
    // The sentence runs on from the paragraph into the bold element, so the text has two runs with
    // markup between them. The script's content is text to a parser too, but it has to come back
    // untouched.
    THtmlDocument doc(u"<html><head><title>t</title></head><body><p class=\"a\">The dog is big. "
                      "<b>The house is small.</b></p><script>var x = 1;</script></body></html>"_s);
    // The translation works on the document through a pointer, so the document is declared first
    // and is destroyed after it.
    TDocumentTranslation translation(&doc);
    // The spy has to exist before the translation begins, or a finish reported early would go
    // uncounted and the wait would run to its end.
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"es"_s));
    QVERIFY(finished.wait(120000));
    QCOMPARE(translation.FailedCount(), 0);
    QCOMPARE(doc.Body()->InnerHtml(),
        u"<p class=\"a\">El perro es grande. <b>La casa es pequeña.</b></p><script>var x = 1;</script>"_s);
    QCOMPARE(doc.Head()->InnerHtml(), u"<title>t</title>"_s);
}

void TestEngines::documentRunsTranslatedApart_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::newRow("apertium") << false;
    QTest::newRow("fallback for the web service") << true;
}

// Each run of a document comes back as it does alone: run into each other,
// "Open" and "file" would come back as "Lima abierta", the noun first.
void TestEngines::documentRunsTranslatedApart()
{
    QFETCH(bool, fallback);
    TTranslationController controller;
    TServiceSettings settings;
    // Only the address changes for the fallback row. The engine stays the web service and the
    // fallback stays at its default, which is on.
    if (fallback)
        settings.Address = ClosedAddress();
    else
        settings.Engine = TEngineKind::Apertium;
    controller.ApplySettings(settings);
    const QStringList runs {u"Open"_s, u"file"_s, u"The dog is"_s, u"big"_s};
    TTranslationController apertium;
    TServiceSettings apertiumSettings;
    apertiumSettings.Engine = TEngineKind::Apertium;
    apertium.ApplySettings(apertiumSettings);
    QStringList alone;
    for (const QString &run : runs) {
        const auto outcome = RunJob(apertium.TranslateText(run, u"en"_s, u"es"_s), 120000);
        QVERIFY(outcome);
        // An empty result would become an empty expectation below, and a document that had lost
        // the run would then match it.
        QVERIFY(!outcome->Result.isEmpty());
        alone.append(outcome->Result);
    }
    // A text's lines, too, come back each as it does alone.
    const auto together = RunJob(apertium.TranslateText(runs.join(u'\n'), u"en"_s, u"es"_s), 120000);
    QVERIFY(together);
    QCOMPARE(together->Result.split(u'\n'), alone);

    THtmlDocument doc(
        u"<html><body><ul><li>Open</li><li>file</li></ul><p>The dog is</p><p>big</p></body></html>"_s);
    TDocumentTranslation translation(&doc);
    QSignalSpy finished(&translation, &TDocumentTranslation::finished);
    QVERIFY(translation.TranslateDocument(&controller, u"en"_s, u"es"_s));
    QVERIFY(finished.wait(120000));
    QCOMPARE(translation.FailedParts(), 0);
    QCOMPARE(doc.Body()->InnerHtml(),
        u"<ul><li>%1</li><li>%2</li></ul><p>%3</p><p>%4</p>"_s.arg(alone[0], alone[1], alone[2], alone[3]));
    // The reason for falling back is filled in only when Apertium stood in for another engine.
    // With Apertium chosen as the engine there is nothing to fall back from, so it stays empty.
    QCOMPARE(!translation.FellBack().isEmpty(), fallback);
}

// The reason is looked for in two places, depending on translated: in the fallback's message when
// Apertium stood in, and in the job's first failure when it did not. The second and third rows
// fail for different causes, the switch and the missing pair, yet both must report the web
// service's own error.
void TestEngines::offlineFallback_data()
{
    QTest::addColumn<QString>("address"); // empty: a port where nothing listens
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("reason");
    const QString refused = u"connection was refused"_s;
    QTest::newRow("installed pair") << QString() << true << u"es"_s << true << refused;
    QTest::newRow("switched off") << QString() << false << u"es"_s << false << refused;
    QTest::newRow("pair not installed") << QString() << true << u"de"_s << false << refused;
    // A connection to a multicast address has no route on any network
    // (ENETUNREACH), whatever the computer is connected to.
    QTest::newRow("no route") << u"http://224.0.0.1:9"_s << true << u"es"_s << true
                              << u"cannot reach the service at 224.0.0.1: "_s;
    // The invalid top-level domain is reserved and never resolves, so this row fails at the name
    // lookup, before any connection. Only the host's name is looked for in the message, not the
    // words around it.
    QTest::newRow("no such host") << u"http://nohost.invalid:9"_s << true << u"es"_s << true
                                  << u"nohost.invalid"_s;
}

void TestEngines::offlineFallback()
{
    QFETCH(QString, address);
    QFETCH(bool, fallback);
    QFETCH(QString, to);
    QFETCH(bool, translated);
    QFETCH(QString, reason);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = address.isEmpty() ? ClosedAddress() : address;
    settings.OfflineFallback = fallback;
    controller.ApplySettings(settings);
    TTranslationJob *job = controller.TranslateText(u"The dog is big.\nThe house.\n"_s, u"en"_s, to);
    QVERIFY(job);
    QString fellBack;
    // Connected before RunJob lets the job proceed, so the signal is caught whenever it comes. If
    // it never comes, fellBack stays empty, and the failing rows check that.
    connect(job, &TTranslationJob::fellBack, this, [&fellBack](const QString &why) { fellBack = why; });
    const auto outcome = RunJob(job, 120000);
    QVERIFY(outcome);
    if (translated) {
        // The web engine's groups end their lines with CR LF.
        QCOMPARE(outcome->Result, u"El perro es grande.\r\nLa casa.\r\n"_s);
        QCOMPARE(outcome->FailedCount, 0);
        QVERIFY2(fellBack.contains(reason), qPrintable(fellBack));
    } else {
        // A piece that could not be translated comes back as its source text, so nothing is lost.
        // It still passes through the web engine's grouping, which is why a line sent with LF
        // returns with CR LF.
        QCOMPARE(outcome->Result, u"The dog is big.\r\nThe house.\r\n"_s);
        QVERIFY(outcome->FailedCount > 0);
        QVERIFY2(outcome->FirstFailure.contains(reason), qPrintable(outcome->FirstFailure));
        QCOMPARE(fellBack, QString());
    }
}

// The rows cover three outcomes. With tried false no detection is made at all. With tried true and
// detected empty, the text was examined but its language has no pair into the destination, and
// other names that language, as de for the German text. Otherwise detected is the source that
// Apertium then translates from.
void TestEngines::detectedSourceFallback_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("tried"); // whether Apertium has a pair into to
    QTest::addColumn<QString>("detected"); // empty: none that Apertium translates into to
    QTest::addColumn<bool>("sure");
    QTest::addColumn<QString>("other");
    const QString english = u"The children walked to the old library after school every Tuesday."_s;
    QTest::newRow("English into Spanish") << english << u"es"_s << true << u"en"_s << true << QString();
    QTest::newRow("Catalan into Spanish")
        << u"Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda."_s << u"es"_s << true
        << u"ca"_s << true << QString();
    QTest::newRow("Spanish into Catalan")
        << u"Los niños caminaban hacia la vieja biblioteca todos los martes por la tarde."_s << u"ca"_s
        << true << u"es"_s << true << QString();
    QTest::newRow("French into Spanish")
        << u"Les enfants marchaient vers la vieille bibliothèque chaque mardi après l'école."_s << u"es"_s
        << true << u"fr"_s << true << QString();
    QTest::newRow("Portuguese into Spanish")
        << u"As crianças caminhavam até a velha biblioteca todas as terças-feiras à tarde."_s << u"es"_s
        << true << u"pt"_s << true << QString();
    // A detection that is not sure still leads to a translation; sure is only reported and does
    // not hold the fallback back.
    QTest::newRow("short English, a guess")
        << u"The old house."_s << u"es"_s << true << u"en"_s << false << QString();
    QTest::newRow("German: no pair into Spanish")
        << u"Die Kinder gingen jeden Dienstag nach der Schule in die alte Bibliothek."_s << u"es"_s << true
        << QString() << false << u"de"_s;
    QTest::newRow("no pair into German") << english << u"de"_s << false << QString() << false << QString();
}

// With the source to be detected and the web service out of reach, the
// text's language is told on this computer among those that Apertium
// translates into the destination, and Apertium translates from it.
void TestEngines::detectedSourceFallback()
{
    QFETCH(QString, text);
    QFETCH(QString, to);
    QFETCH(bool, tried);
    QFETCH(QString, detected);
    QFETCH(bool, sure);
    QFETCH(QString, other);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = ClosedAddress();
    controller.ApplySettings(settings);
    TTranslationJob *job = controller.TranslateText(text, u"auto"_s, to);
    QVERIFY(job);
    QSignalSpy fellBack(job, &TTranslationJob::fellBack);
    std::optional<TDetection> found;
    // The detection is read when the job finishes, because here it is made only after the web
    // service has failed and is not yet there when TranslateText returns.
    connect(job, &TTranslationJob::finished, this, [job, &found] { found = job->Detected(); });
    const auto outcome = RunJob(job, 120000);
    QVERIFY(outcome);
    // From here on found may be dereferenced: it holds a value exactly when tried is true, and the
    // branch below returns when it is not.
    QCOMPARE(found.has_value(), tried);
    if (!tried) {
        QCOMPARE(fellBack.count(), 0);
        QVERIFY(outcome->FailedCount > 0);
        return;
    }
    QCOMPARE(found->Code, detected);
    QCOMPARE(found->Sure, sure);
    QCOMPARE(found->Other, other);
    if (detected.isEmpty()) {
        QCOMPARE(fellBack.count(), 0);
        QVERIFY(outcome->FailedCount > 0);
        // Trimmed because the web engine's grouping may add a line end that the text did not have.
        // The words themselves must be the source's, unchanged.
        QCOMPARE(outcome->Result.trimmed(), text);
        QVERIFY2(
            outcome->FirstFailure.contains(u"connection was refused"_s), qPrintable(outcome->FirstFailure));
        return;
    }
    QCOMPARE(fellBack.count(), 1);
    QCOMPARE(outcome->FailedCount, 0);
    // As Apertium translates the text from the language it was found to be in.
    TTranslationController apertium;
    TServiceSettings apertiumSettings;
    apertiumSettings.Engine = TEngineKind::Apertium;
    apertium.ApplySettings(apertiumSettings);
    const auto direct = RunJob(apertium.TranslateText(text, detected, to), 120000);
    QVERIFY(direct);
    QCOMPARE(direct->FailedCount, 0);
    // Guards the comparison that follows. If Apertium handed the text back as it was, an
    // untranslated fallback would equal it and pass.
    QVERIFY(direct->Result.trimmed() != text);
    QCOMPARE(outcome->Result.trimmed(), direct->Result.trimmed());
}

// Walks through the store in order: defaults from an empty folder, a save read back by a second
// TOptions, then values written directly through the registry class. Each Load has to pick up what
// the step before it wrote.
void TestEngines::settingsStored()
{
    TOptions options;
    QVERIFY(options.Load());
    QCOMPARE(options.service.Engine, TEngineKind::Web);
    QVERIFY(options.service.OfflineFallback);
    QVERIFY(!options.service.MarkUnknown);
    QCOMPARE(options.service.EngineAddress(), TServiceSettings::DefaultAddress);

    options.service.Engine = TEngineKind::Apy;
    options.service.OfflineFallback = false;
    QVERIFY(options.SaveEngine());
    TOptions again;
    QVERIFY(again.Load());
    QCOMPARE(again.service.Engine, TEngineKind::Apy);
    QVERIFY(!again.service.OfflineFallback);
    // No address was set, so EngineAddress gives the default that belongs to the chosen engine.
    // After the switch to Apy it is this local one, no longer the web service's.
    QCOMPARE(again.service.EngineAddress(), u"http://127.0.0.1:2737"_s);

    TRegistry reg;
    QVERIFY(reg.OpenKey(u"Software\\Quillory\\quillory\\Service"_s, false));
    // The engine is stored by name, so these words are part of the file format: changing one would
    // make settings already saved unreadable.
    QCOMPARE(reg.ReadString(u"Engine"_s), u"apy"_s);
    QCOMPARE(reg.ReadBool(u"OfflineFallback"_s), false);
    // Apertium's marks of unknown words are kept where the store asks.
    reg.WriteBool(u"MarkUnknown"_s, true);
    QVERIFY(again.Load());
    QVERIFY(again.service.MarkUnknown);
    // A name that is not known does not make Load fail. The engine goes back to the web service,
    // and the unknown name is kept in serviceEngineError so that it can be reported.
    reg.WriteString(u"Engine"_s, u"carrier pigeon"_s);
    QVERIFY(again.Load());
    QCOMPARE(again.service.Engine, TEngineKind::Web);
    QVERIFY(again.serviceEngineError.contains(u"carrier pigeon"_s));
}

void TestEngines::keyMakesTheFileTheUsers()
{
    TOptions options;
    // This load mode creates the store, so that the file is already there for its permissions to
    // be changed before the save.
    QVERIFY(options.Load(TOptions::TLoadMode::CreateKey));
    const QString file = TRegistry::StoreFolder() + u"/user.reg"_s;
    QVERIFY(QFile::exists(file));
    // The file is first opened to group and others, so that the later check shows the save taking
    // these rights away and not merely a umask that never granted them.
    QVERIFY(QFile::setPermissions(
        file, QFile::permissions(file) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    options.service.Engine = TEngineKind::LibreTranslate;
    options.service.ApiKey = u"k3y"_s;
    QVERIFY(options.SaveEngine());
    // The mask keeps the four read and write bits of group and others, and the result must be
    // empty. A file at mode 0644 would leave the two read bits and fail, while 0600 leaves none.
    QCOMPARE(QFile::permissions(file)
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    TOptions again;
    QVERIFY(again.Load());
    QCOMPARE(again.service.ApiKey, u"k3y"_s);
}

void TestEngines::cliOfflineTranslation()
{
    const TOfflineRun apertium = RunOffline(
        {u"--engine"_s, u"apertium"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}, "The dog is big.\n");
    QCOMPARE(apertium.Status, 0);
    QCOMPARE(apertium.Out, u"El perro es grande.\n"_s);

    // The web service is not there: Apertium stands in, and says so.
    const TOfflineRun fallback = RunOffline({u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}, "The dog is big.\n");
    QCOMPARE(fallback.Status, 0);
    QCOMPARE(fallback.Out, u"El perro es grande.\n"_s);
    QVERIFY2(
        fallback.Err.contains(u"translating with Apertium on this computer"_s), qPrintable(fallback.Err));

    // With the fallback off, the run fails with status 3 but still prints the source text, so a
    // pipe that reads the output gets the words untranslated and not an empty stream.
    const TOfflineRun none =
        RunOffline({u"--no-fallback"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}, "The dog is big.\n");
    QCOMPARE(none.Status, 3);
    QCOMPARE(none.Out, u"The dog is big.\n"_s);
}

void TestEngines::cliDocumentFallbackSaid_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("said"); // besides the fallback
    QTest::newRow("English") << u"en"_s << QString();
    QTest::newRow("detected")
        << u"auto"_s
        << u"the source language was detected on this computer as en, but the text is too "
           u"short or mixed to be sure"_s;
}

// The document goes in and out through files, so the translation is read from the file named after
// -o. The messages are looked for on standard error, and an unsure detection still ends with
// status 0.
void TestEngines::cliDocumentFallbackSaid()
{
    QFETCH(QString, from);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QFile page(dir.filePath(u"page.html"_s));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>The dog is big.</p></body></html>");
    // Closing writes the buffered markup to disk before the other process opens the file.
    page.close();
    const QString out = dir.filePath(u"out.html"_s);
    const TOfflineRun run =
        RunOffline({u"--from"_s, from, u"--to"_s, u"es"_s, u"--html"_s, page.fileName(), u"-o"_s, out}, {});
    QCOMPARE(run.Status, 0);
    QVERIFY2(run.Err.contains(u"translating with Apertium on this computer"_s), qPrintable(run.Err));
    QVERIFY2(run.Err.contains(said), qPrintable(run.Err));
    QFile translated(out);
    QVERIFY(translated.open(QIODevice::ReadOnly));
    QVERIFY(translated.readAll().contains("<p>El perro es grande.</p>"));
}

void TestEngines::cliMissingPairRefusedAtOnce()
{
    // Status 2 with nothing printed sets this apart from a failed translation, which ends with 3
    // and prints the source. The message names both the pair and the package that would supply it.
    const TOfflineRun run =
        RunOffline({u"--engine"_s, u"apertium"_s, u"--from"_s, u"en"_s, u"--to"_s, u"gl"_s}, "Hello\n");
    QCOMPARE(run.Status, 2);
    QCOMPARE(run.Out, QString());
    QVERIFY2(
        run.Err.contains(u"from en to gl"_s) && run.Err.contains(u"apertium-en-gl"_s), qPrintable(run.Err));

    // A source to be detected is no missing pair: it is told on this
    // computer (apertiumDetectsTheSource).
    const TOfflineRun detect =
        RunOffline({u"--engine"_s, u"apertium"_s, u"--from"_s, u"auto"_s, u"--to"_s, u"es"_s}, "Hello\n");
    // One word is too little to be sure of its language, yet the run succeeds: the guess is used,
    // and the doubt is only mentioned on standard error.
    QCOMPARE(detect.Status, 0);
    QCOMPARE(detect.Out, u"Hola\n"_s);
    QVERIFY2(detect.Err.contains(u"too short or mixed to be sure"_s), qPrintable(detect.Err));
}

void TestEngines::cliRefusedKey()
{
    TLibreTranslateStandIn server;
    server.SetApiKey(u"right"_s);
    const QStringList args {u"--engine"_s, u"libretranslate"_s, u"--service"_s, server.Address(), u"--from"_s,
        u"en"_s, u"--to"_s, u"es"_s};
    const TOfflineRun refused = RunOffline(args + QStringList {u"--api-key"_s, u"wrong"_s}, "Hello\n");
    QCOMPARE(refused.Status, 3);
    QVERIFY2(refused.Err.contains(u"Invalid API key"_s), qPrintable(refused.Err));
    const TOfflineRun accepted = RunOffline(args + QStringList {u"--api-key"_s, u"right"_s}, "Hello\n");
    QCOMPARE(accepted.Status, 0);
    QCOMPARE(accepted.Out, u"HELLO\n"_s);
}

void TestEngines::cliListsTheEnginesPairs()
{
    const TOfflineRun run = RunOffline({u"--engine"_s, u"apertium"_s, u"--list-languages"_s}, {});
    QCOMPARE(run.Status, 0);
    // Skipping empty parts drops the one after the last line break. Each line has four fields
    // split by tabs: the two codes, then the two names in the same order.
    const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains(u"en\tes\tEnglish\tSpanish"_s));
    QVERIFY(lines.contains(u"es\tpt\tSpanish\tPortuguese"_s));
    QVERIFY(!run.Out.contains(u"auto"_s));
}

void TestEngines::apertiumDetectsTheSource_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("detected"); // empty: none of Apertium's languages
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("result");
    QTest::newRow("English into Spanish")
        << u"The dog is big and the house is small, but we like it very much."_s << u"es"_s << u"en"_s
        << u"es"_s << u"El perro es grande y la casa es pequeña, pero nos gusta mucho."_s;
    // Catalan has no pair into French, so the job's destination becomes en. The result is left
    // unset in this row and its wording is not compared; the destination and the absence of
    // failures are what count.
    QTest::newRow("Catalan into French: the destination follows")
        << u"Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda."_s << u"fr"_s << u"ca"_s
        << u"en"_s << QString();
    QTest::newRow("German: none of them")
        << u"Die Kinder gingen jeden Dienstag nach der Schule in die alte Bibliothek."_s << u"es"_s
        << QString() << u"es"_s << QString();
}

// With Apertium as the engine, a source to be detected is told on this
// computer among the languages its pairs translate from, before anything is
// sent; a language that does not reach the destination takes the
// translation into one it reaches; none of them sends nothing.
void TestEngines::apertiumDetectsTheSource()
{
    QFETCH(QString, text);
    QFETCH(QString, to);
    QFETCH(QString, detected);
    QFETCH(QString, destination);
    QFETCH(QString, result);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Engine = TEngineKind::Apertium;
    controller.ApplySettings(settings);
    // The order differs from the web service's fallback: the language is settled inside
    // TranslateText, so Detected and Destination can be read before RunJob lets anything be sent.
    // RefusePair must accept auto, since the real source is not known at that point.
    QVERIFY(controller.DetectsBeforeSending());
    QVERIFY(controller.RefusePair(u"auto"_s, to).isEmpty());
    TTranslationJob *job = controller.TranslateText(text, u"auto"_s, to);
    QVERIFY(job);
    QVERIFY(job->Detected());
    QCOMPARE(job->Detected()->Code, detected);
    QCOMPARE(job->Destination(), destination);
    const auto outcome = RunJob(job, 120000);
    QVERIFY(outcome);
    if (detected.isEmpty()) {
        // Nothing was sent, so the text returns exactly as given, without the CR LF line ends that
        // the web engine's grouping would bring. The cause is still given as a failure.
        QCOMPARE(outcome->RequestCount, 0);
        QCOMPARE(outcome->Result, text);
        QVERIFY(!outcome->FirstFailure.isEmpty());
        return;
    }
    QCOMPARE(outcome->FailedCount, 0);
    if (!result.isEmpty())
        QCOMPARE(outcome->Result, result);
}

// The same German sentence appears twice with opposite results. By default every language the
// detector knows is a candidate and de is found, while with Apertium only the languages its pairs
// translate from are, so none fits and the status is 3.
void TestEngines::cliDetect_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // code and name; the confidence is checked apart
    QTest::addColumn<bool>("sure");
    QTest::newRow("Catalan") << QStringList()
                             << QByteArray(
                                    "Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda.\n")
                             << 0 << u"ca\tCatalan"_s << true;
    QTest::newRow("German, any engine but Apertium")
        << QStringList()
        << QByteArray("Die Kinder gingen jeden Dienstag nach der Schule in die alte Bibliothek.\n") << 0
        << u"de\tGerman"_s << true;
    QTest::newRow("German, among Apertium's languages")
        << QStringList {u"--engine"_s, u"apertium"_s}
        << QByteArray("Die Kinder gingen jeden Dienstag nach der Schule in die alte Bibliothek.\n") << 3
        << QString() << false;
    QTest::newRow("one word: a guess") << QStringList {u"--engine"_s, u"apertium"_s} << QByteArray("Hola\n")
                                       << 0 << u"es\tSpanish"_s << false;
}

// --detect prints the code, the name and how sure, and says on standard
// error when it is a guess.
void TestEngines::cliDetect()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(bool, sure);
    const TOfflineRun run = RunOffline(args + QStringList {u"--detect"_s}, input);
    QCOMPARE(run.Status, status);
    if (status != 0) {
        QCOMPARE(run.Out, QString());
        QVERIFY(!run.Err.isEmpty());
        return;
    }
    // A line has the code, the name and the confidence between tabs. For Hola the first two are
    // joined again as es, tab, Spanish and compared with out, and the third is read as a number.
    const QStringList fields = run.Out.trimmed().split(u'\t');
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.mid(0, 2).join(u'\t'), out);
    const int confidence = fields.at(2).toInt();
    // The border between sure and a guess is 80, and 80 itself counts as sure. The note on
    // standard error must agree with it, present below the border and absent from it upwards.
    QVERIFY2(sure ? confidence >= 80 : confidence < 80, qPrintable(fields.at(2)));
    QCOMPARE(run.Err.contains(u"a guess"_s), !sure);
}

// These tests need no display: this main creates a core application, whose event loop is enough
// for the sockets, processes and signals used here.
QTEST_GUILESS_MAIN(TestEngines)
#include "tst_Engines.moc"
