/*
 * Runs quillory-cli as a child process and checks its exit status, standard output and standard
 * error, and what reached the service it was pointed at. Most tests go through Run(), with
 * ServiceArgs() aiming the program at a loopback service that answers in upper case, so a
 * translated line can be told from one handed back. That service is made anew by init() before a
 * test or data row runs, so its recorded requests belong to that run, while the temporary folder
 * is shared. Statuses recur throughout: 0 for success, 2 for arguments or input refused, 3 for
 * parts left untranslated, 4 for output that could not be written, 130 after an interrupt. Three
 * tests drive a QProcess themselves, because they need a signal, a terminal or a redirected
 * output.
 */
#include "support/CliRun.h"
#include "support/LibreTranslateStandIn.h"
#include "support/MixedText.h"
#include "support/PassOnErrors.h"
#include "support/TestService.h"
#include "util/TextLines.h"
#include "util/Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace Qt::StringLiterals;

// quillory-cli as scripts use it: a real process against the loopback service.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void translatesStandardInput();
    void translatesFiles();
    void translatesRtfFiles();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row, so renaming one of the two means renaming both.
    void badArguments_data();
    void badArguments();
    void failedRequests();
    void damagedReplies_data();
    void damagedReplies();
    void apiKey_data();
    void apiKey();
    void badKeyFiles_data();
    void badKeyFiles();
    void verbose();
    void retriesAndJobs();
    void unsendableLineFails();
    void interruptKeepsWhatCameBack();
    void progressOnATerminal();
    void helpAndVersion();
    void exitStatusesAsReadme();
    void textComesBackWhole_data();
    void textComesBackWhole();
    void serviceFromTheEnvironment();
    void serviceFromTheStore();
    void listLanguages_data();
    void listLanguages();
    void engineWithoutItsServer_data();
    void engineWithoutItsServer();
    void apertiumLinesAndQuietEnd_data();
    void apertiumLinesAndQuietEnd();
    void inputAndOutput_data();
    void inputAndOutput();
    void detectedOffline_data();
    void detectedOffline();

private:
    using TRun = TCliRun;
    // The default environment is read at each call, so a test that needs a variable set or removed
    // must build its own copy and pass it. This process's environment is left alone and nothing
    // carries over to the next test.
    static TRun Run(const QStringList &args, const QByteArray &input = {},
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        return RunCli(args, input, env, 60000);
    }
    // Exactly two entries, the option and its value. badArguments() relies on that count when it
    // takes either both or neither.
    QStringList ServiceArgs() const { return {u"--service"_s, FService->Address()}; }

    // Replaced by init() for each run, so modes, delays and recorded requests set in one test do
    // not reach the next.
    std::unique_ptr<TTestService> FService;
    // Lives as long as the test object, so files from earlier tests and rows are still there.
    // Opening with WriteOnly empties a file whose name is used again.
    QTemporaryDir FDir;
};

// Qt Test calls this before each test function and each data row. The new service is built before
// the old one is destroyed, so for a moment both exist.
void TestCli::init()
{
    // A failed check here keeps the test from running. The tests that start a process themselves
    // take the program's path from this variable, and an empty path would show up there only as a
    // process that did not start.
    QVERIFY(!qEnvironmentVariable("QUILLORY_CLI").isEmpty());
    FService = std::make_unique<TTestService>();
}

// The input mixes CR LF and LF. The request carries CR LF after each line, and the output has LF
// alone, whichever the line came with.
void TestCli::translatesStandardInput()
{
    const TRun run = Run(
        ServiceArgs() + QStringList {u"--from"_s, u"auto"_s, u"--to"_s, u"de"_s}, "Hello\r\nworld\nüber\n");
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QByteArray("HELLO\nWORLD\nÜBER\n"));
    QCOMPARE(run.Err, QByteArray());
    // One entry means that the three lines went out together in a single request.
    QCOMPARE(FService->RequestTexts(), QStringList {u"Hello\r\nworld\r\nüber\r\n"_s});
    // The code "auto" goes to the service as it stands; with a service that answers, the program
    // does not put a detected language in its place.
    QCOMPARE(FService->Requests().first().Sl, u"auto"_s);
}

// The first file has no line break at its end, the second has one. Both give exactly one output
// line, so the end of one file does not run into the start of the next. The name with a space also
// has to arrive as one argument.
void TestCli::translatesFiles()
{
    const QString one = FDir.filePath(u"one.txt"_s);
    const QString two = FDir.filePath(u"two words.txt"_s);
    QFile f1(one), f2(two);
    QVERIFY(f1.open(QIODevice::WriteOnly) && f1.write("first") == 5);
    QVERIFY(f2.open(QIODevice::WriteOnly) && f2.write("second\n") == 7);
    // QFile buffers its writes. Without closing first, the child process could find the files
    // empty.
    f1.close();
    f2.close();
    const TRun run = Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"fr"_s, one, two});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QByteArray("FIRST\nSECOND\n"));
}

// An RTF file and a UTF-16 text file in one run: each is decoded in its own way before the two are
// joined. The expected output has "GRÜSSE" for "Grüße", because upper case turns ß into two
// letters.
void TestCli::translatesRtfFiles()
{
    const TRun run = Run(ServiceArgs()
        + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s,
            QStringLiteral(QUILLORY_TEST_DATA) + u"/rtf/codepage.rtf"_s,
            QStringLiteral(QUILLORY_TEST_DATA) + u"/text/utf16be.txt"_s});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(run.Out),
        u"CAFÉ NAÏVE: 5 € AND “QUOTES”\nSECOND PARAGRAPH\nGRÜSSE\nZWEITE ZEILE 😀\n"_s);
    // The files are one text.
    QCOMPARE(FService->RequestTexts(),
        QStringList {u"Café naïve: 5 € and “quotes”\r\nSecond paragraph\r\nGrüße\r\nzweite Zeile 😀\r\n"_s});
}

// Each row holds one fault among arguments that would otherwise do. Rows about the service bring
// their own --service; the others get the loopback address from badArguments().
void TestCli::badArguments_data()
{
    QTest::addColumn<QStringList>("args");

    QTest::newRow("unknown option") << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--frob"_s};
    QTest::newRow("missing --to") << QStringList {u"--from"_s, u"en"_s};
    QTest::newRow("missing --from") << QStringList {u"--to"_s, u"de"_s};
    QTest::newRow("empty code") << QStringList {u"--from"_s, u""_s, u"--to"_s, u"de"_s};
    QTest::newRow("auto as destination") << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"auto"_s};
    // Put into the query unescaped, this code would end the tl value and start a second client
    // key, so it has to be refused as a language code.
    QTest::newRow("code that would add a query key")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de&client=x"_s};
    QTest::newRow("unreadable file") << QStringList {
        u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"/nonexistent/x.txt"_s};
    QTest::newRow("service with a path")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"http://h/x"_s};
    QTest::newRow("service with an empty port")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"http://127.0.0.1:"_s};
    QTest::newRow("service with a port not a number")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"http://127.0.0.1:8o"_s};
    // 65536 is one above the highest port number, 65535.
    QTest::newRow("service with a port out of range")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"http://h:65536"_s};
    QTest::newRow("service with an empty port after an address in brackets")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"http://[::1]:"_s};
    QTest::newRow("service without scheme")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--service"_s, u"example.com"_s};
    QTest::newRow("bad time-out") << QStringList {
        u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--timeout"_s, u"-5"_s};
    QTest::newRow("no jobs") << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s, u"0"_s};
    // Together with the row before, this fixes that 0 and 7 are both outside the range; other
    // tests here run with 1.
    QTest::newRow("too many jobs") << QStringList {
        u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s, u"7"_s};
    QTest::newRow("negative retries")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--retries"_s, u"-1"_s};
    QTest::newRow("retries not a number")
        << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--retries"_s, u"x"_s};
}

void TestCli::badArguments()
{
    QFETCH(QStringList, args);
    // mid(0, 2) gives the whole pair and mid(0, 0) an empty list. A row with its own --service
    // therefore keeps it as the only one, and the loopback address cannot take the place of the
    // value under test.
    const TRun run = Run(args + ServiceArgs().mid(0, args.contains(u"--service"_s) ? 0 : 2), "text");
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Out, QByteArray());
    QVERIFY(run.Err.startsWith("quillory-cli: "));
    // One line break in all: the message is a single line, with no usage text after it.
    QCOMPARE(run.Err.count('\n'), 1);
    // The arguments are refused before anything is sent, even though there is text on standard
    // input.
    QVERIFY(FService->Requests().isEmpty());
}

// The service answers 404. The exit status tells a script that the output is not a full
// translation, while the untranslated text still comes out, with the line break that the input
// lacked.
void TestCli::failedRequests()
{
    FService->SetMode(TTestService::TMode::NotFound);
    const TRun run = Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "Hello");
    QCOMPARE(run.ExitCode, 3);
    // The text is kept as it was.
    QCOMPARE(run.Out, QByteArray("Hello\n"));
    QCOMPARE(run.Err,
        QByteArray(
            "quillory-cli: 1 of 1 parts could not be translated: the service answered 404 Not Found.\n"));
}

// The body column counts only in Custom mode; the other modes make their damaged reply themselves
// and leave it empty.
void TestCli::damagedReplies_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("why");

    QTest::newRow("cut by its Content-Length") << TTestService::TMode::CutByLength << QByteArray()
                                               << QByteArray("the reply was cut short or damaged");
    // The JSON stops inside a string. The letters "HAL" that did arrive must not be printed as a
    // translation.
    QTest::newRow("unterminated literal")
        << TTestService::TMode::Custom << QByteArray(R"({"sentences":[{"trans":"HAL)")
        << QByteArray("the reply was cut short or damaged");
    QTest::newRow("a key alone") << TTestService::TMode::Custom << QByteArray(R"({"translatedText")")
                                 << QByteArray("the reply was cut short or damaged");
    QTest::newRow("a header line of 1 MB") << TTestService::TMode::LongHeader << QByteArray()
                                           << QByteArray("the service's reply header is too long");
}

// A reply that did not come whole never stands in for the text.
void TestCli::damagedReplies()
{
    QFETCH(TTestService::TMode, mode);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, why);
    // Only Custom rows bring a body, so only they go through SetCustomBody().
    if (mode == TTestService::TMode::Custom)
        FService->SetCustomBody(body);
    else
        FService->SetMode(mode);
    const TRun run = Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "Hello");
    QCOMPARE(run.ExitCode, 3);
    QCOMPARE(run.Out, QByteArray("Hello\n"));
    // The whole of standard error is compared, so each kind of damage gives its own reason and
    // nothing besides it.
    QCOMPARE(run.Err, "quillory-cli: 1 of 1 parts could not be translated: " + why + ".\n");
}

// The server takes the key "right". Where two sources are given, the environment holds "wrong", so
// being accepted proves that the flag or the file went first.
void TestCli::apiKey_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("keyFile"); // written to a file that @KEYFILE names
    QTest::addColumn<QString>("environment"); // QUILLORY_API_KEY; not set when empty
    QTest::addColumn<bool>("accepted");

    QTest::newRow("flag") << QStringList {u"--api-key"_s, u"right"_s} << QByteArray() << QString() << true;
    QTest::newRow("environment") << QStringList() << QByteArray() << u"right"_s << true;
    QTest::newRow("file with a line break")
        << QStringList {u"--api-key-file"_s, u"@KEYFILE"_s} << QByteArray("right\n") << QString() << true;
    // Both characters of the line end have to go: "right" with a CR left on it would be another
    // key and would be refused.
    QTest::newRow("file with CR LF") << QStringList {u"--api-key-file"_s, u"@KEYFILE"_s}
                                     << QByteArray("right\r\n") << QString() << true;
    QTest::newRow("file without a line break")
        << QStringList {u"--api-key-file"_s, u"@KEYFILE"_s} << QByteArray("right") << QString() << true;
    QTest::newRow("file before the environment")
        << QStringList {u"--api-key-file"_s, u"@KEYFILE"_s} << QByteArray("right\n") << u"wrong"_s << true;
    QTest::newRow("flag before the environment")
        << QStringList {u"--api-key"_s, u"right"_s} << QByteArray() << u"wrong"_s << true;
    QTest::newRow("wrong key") << QStringList() << QByteArray() << u"wrong"_s << false;
    QTest::newRow("no key") << QStringList() << QByteArray() << QString() << false;
}

// The key without the process list: from the environment or a file. A
// refused key is said in one sentence with the server's words.
void TestCli::apiKey()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, keyFile);
    QFETCH(QString, environment);
    QFETCH(bool, accepted);
    TLibreTranslateStandIn server;
    // From here on the server refuses a request whose key is missing or different, which is what
    // the last two rows look for.
    server.SetApiKey(u"right"_s);
    const QString keyFileName = FDir.filePath(u"key"_s);
    QFile file(keyFileName);
    // Written for each row, also for those that do not name it; they simply leave an empty file
    // unused.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(keyFile);
    file.close();
    // The path is known only now that the test runs, so the rows carry a placeholder.
    args.replaceInStrings(u"@KEYFILE"_s, keyFileName);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A key in the environment of whoever runs the tests would otherwise decide the rows that
    // expect none.
    env.remove(u"QUILLORY_API_KEY"_s);
    // An empty column means that the variable is absent, which is not the same as present with an
    // empty value.
    if (!environment.isEmpty())
        env.insert(u"QUILLORY_API_KEY"_s, environment);
    // A store of its own, without a key.
    QTemporaryDir config;
    env.insert(u"XDG_CONFIG_HOME"_s, config.path());
    const TRun run = Run(QStringList {u"--engine"_s, u"libretranslate"_s, u"--service"_s, server.Address(),
                             u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}
            + args,
        "Hello\n", env);
    if (accepted) {
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QByteArray("HELLO\n"));
        QCOMPARE(run.Err, QByteArray());
    } else {
        QCOMPARE(run.ExitCode, 3);
        QCOMPARE(run.Out, QByteArray("Hello\n"));
        // The server's words end in a full stop of their own.
        QCOMPARE(run.Err,
            QByteArray(
                "quillory-cli: 1 of 1 parts could not be translated: the service answered 403 FORBIDDEN: "
                "Invalid API key.\n"));
    }
}

// The program has to name the file and the exact reason. The rows go from a file that cannot be
// opened, through one that opens but fails on reading, to one that reads well but holds no usable
// key.
void TestCli::badKeyFiles_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("said"); // after "quillory-cli: "; @ stands for the folder

    QTest::newRow("missing") << QStringList {u"--api-key-file"_s, u"@/none"_s}
                             << QByteArray("cannot read the key file @/none: No such file or directory");
    // The placeholder alone turns into the path of the folder itself.
    QTest::newRow("a folder") << QStringList {u"--api-key-file"_s, u"@"_s}
                              << QByteArray("cannot read the key file @: is a directory");
    QTest::newRow("unreadable") << QStringList {u"--api-key-file"_s, u"@/locked"_s}
                                << QByteArray("cannot read the key file @/locked: Permission denied");
    // On Linux this file opens without trouble, but reading it from the start fails because
    // nothing is mapped at address zero. It tests a failed read apart from a failed open.
    QTest::newRow("a read error") << QStringList {u"--api-key-file"_s,
        u"/proc/self/mem"_s} << QByteArray("cannot read the key file /proc/self/mem: Input/output error");
    QTest::newRow("over the bound") << QStringList {u"--api-key-file"_s, u"@/large"_s}
                                    << QByteArray(
                                           "the key file @/large is over 4096 bytes: it should hold the "
                                           "key alone");
    // The device never reports an end, so this row finishes only if reading stops at the bound
    // rather than at the end of the file.
    QTest::newRow("an endless stream")
        << QStringList {u"--api-key-file"_s, u"/dev/zero"_s}
        << QByteArray("the key file /dev/zero is over 4096 bytes: it should hold "
                      "the key alone");
    QTest::newRow("only a line break")
        << QStringList {u"--api-key-file"_s, u"@/empty"_s} << QByteArray("the key file @/empty holds no key");
    // The file named here holds no key and would be refused for that as well. The expected message
    // shows that the clash of the two options is reported first.
    QTest::newRow("flag and file") << QStringList {u"--api-key"_s, u"k"_s, u"--api-key-file"_s, u"@/empty"_s}
                                   << QByteArray("--api-key and --api-key-file go one at a time");
}

void TestCli::badKeyFiles()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(u"locked"_s, "right\n");
    // Taking away the read permission comes after the write, and leaves the owner with write
    // permission alone.
    QFile::setPermissions(dir.filePath(u"locked"_s), QFileDevice::WriteOwner);
    // One byte over the bound of 4096, the smallest size that has to be refused.
    write(u"large"_s, QByteArray(4097, 'k'));
    write(u"empty"_s, "\n");
    // The same folder goes into the arguments and into the expected message, so the two agree on
    // the path.
    args.replaceInStrings(u"@"_s, dir.path());
    said.replace('@', dir.path().toUtf8());
    // Root is not held back by file permissions. Trying to open the file shows whether the
    // permission counts for this user, and only the row that depends on it is skipped.
    if (said.contains("Permission denied") && QFile(dir.filePath(u"locked"_s)).open(QIODevice::ReadOnly))
        QSKIP("root reads any file");
    const TRun run = Run(ServiceArgs()
            + QStringList {u"--engine"_s, u"libretranslate"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}
            + args,
        "Hello\n");
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(run.Err, "quillory-cli: " + said + '\n');
    // The service address is the loopback one although the engine is another, so a request sent in
    // spite of the bad key would be seen here.
    QVERIFY(FService->Requests().isEmpty());
}

// Counts requests to tell attempts from retries: --retries 0 gives 1 request and --retries 2 gives
// 3, the first attempt and two more.
void TestCli::retriesAndJobs()
{
    FService->SetMode(TTestService::TMode::TooManyRequests);
    // The service asks for a wait of 0 seconds, so the retries do not hold up the test.
    FService->SetRetryAfter("0");
    const QStringList args =
        ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s, u"1"_s};
    const TRun once = Run(args + QStringList {u"--retries"_s, u"0"_s}, "Hello");
    QCOMPARE(once.ExitCode, 3);
    QCOMPARE(once.Err,
        QByteArray("quillory-cli: 1 of 1 parts could not be translated: the service answered 429 Too Many "
                   "Requests.\n"));
    QCOMPARE(FService->Requests().size(), 1);
    // Without this the second count would include the request of the first run and come to 4.
    FService->ClearRequests();
    QCOMPARE(Run(args + QStringList {u"--retries"_s, u"2"_s}, "Hello").ExitCode, 3);
    QCOMPARE(FService->Requests().size(), 3);
}

// The 2100 letters have no space to split at, so that line cannot be sent. It comes back as it was
// while "Hi" is still translated, hence 1 of 2 parts.
void TestCli::unsendableLineFails()
{
    const QByteArray run(2100, 'z');
    const TRun result =
        Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "Hi\n" + run);
    QCOMPARE(result.ExitCode, 3);
    QCOMPARE(result.Out, "HI\n" + run + '\n');
    QCOMPARE(result.Err,
        QByteArray(
            "quillory-cli: 1 of 2 parts could not be translated: a line without spaces is too long for one "
            "request.\n"));
}

void TestCli::interruptKeepsWhatCameBack()
{
    // Each answer is held back for 300 ms, which leaves time to send the signal while a request is
    // still open.
    FService->SetDelayMs(300);
    QByteArray input;
    // Eight lines of 1100 characters, a to h, each needing a request of its own, so the number of
    // requests tells how many lines were sent.
    for (char c = 'a'; c < 'a' + 8; ++c)
        input += QByteArray(1100, c) + '\n';
    QProcess process;
    process.start(qEnvironmentVariable("QUILLORY_CLI"),
        ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s, u"1"_s});
    QVERIFY(process.waitForStarted());
    process.write(input);
    // Ends the program's standard input; it would otherwise go on waiting for more text.
    process.closeWriteChannel();
    // With one job, the second request goes out only after the first is answered. At this point
    // one line is back, one is on its way and six have not been sent.
    QTRY_COMPARE(FService->Requests().size(), 2);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    // The program handles the signal and exits by itself; being killed by it would count as a
    // crash here.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus the number of SIGINT, 2, as shells report it.
    QCOMPARE(process.exitCode(), 130);
    // The request on its way when the signal came is kept; the rest is as it was.
    const int sent = int(FService->Requests().size());
    // Nothing further was sent after the signal.
    QCOMPARE(sent, 2);
    QByteArray expected;
    // Lines below the count are expected in upper case, which in ASCII is 32 lower. With 2 sent, a
    // and b become A and B, and c to h stay as they were.
    for (char c = 'a'; c < 'a' + 8; ++c)
        expected += QByteArray(1100, c - 'a' < sent ? char(c - 32) : c) + '\n';
    QCOMPARE(process.readAllStandardOutput(), expected);
    QCOMPARE(PassOnErrors(process), QByteArray("quillory-cli: interrupted\n"));
}

void TestCli::progressOnATerminal()
{
    // Eight lines, each too long to share a request with the next.
    QFile file(FDir.filePath(u"long.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (char c = 'a'; c < 'a' + 8; ++c)
        file.write(QByteArray(1100, c) + '\n');
    file.close();
    const QStringList args = ServiceArgs()
        + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s, u"1"_s, file.fileName()};

    // On a terminal (script(1) gives it one) the progress is shown on
    // standard error, and the translation still comes out whole.
    QString command = u"'%1'"_s.arg(qEnvironmentVariable("QUILLORY_CLI"));
    for (const QString &arg : args)
        command += u" '"_s + arg + u'\'';
    QProcess terminal;
    // With -e, script ends with the status of the command, so the exit code checked below is that
    // of quillory-cli. -q leaves out the lines script adds itself, and the recording goes to
    // /dev/null.
    terminal.start(u"script"_s, {u"-qec"_s, command, u"/dev/null"_s});
    QVERIFY(terminal.waitForStarted());
    QVERIFY(terminal.waitForFinished(60000));
    QCOMPARE(terminal.exitCode(), 0);
    // The terminal joins both output streams, so progress and translation are looked for in the
    // same bytes.
    const QByteArray screen = terminal.readAllStandardOutput();
    // The carriage return puts the cursor back at the start of the line, so each count overwrites
    // the one before.
    QVERIFY2(screen.contains("\rquillory-cli: 1 of 8"), screen.left(200).constData());
    QVERIFY(screen.contains("quillory-cli: 7 of 8"));
    // H is the last of the eight lines, and its 1100 letters have to stand together with no
    // progress text among them.
    QVERIFY(screen.contains(QByteArray(1100, 'H')));

    // Into a pipe, nothing but the translation.
    const TRun piped = Run(args);
    QCOMPARE(piped.ExitCode, 0);
    QCOMPARE(piped.Err, QByteArray());
}

void TestCli::verbose()
{
    const TRun run =
        Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--verbose"_s}, "Hi");
    QCOMPARE(run.ExitCode, 0);
    // The length is worked out because the address varies. The path and query come to 49
    // characters, so an address of 22 characters makes 71. The %0D%0A is the line end added to
    // "Hi", which came without one.
    const QByteArray urlLength = QByteArray::number(
        FService->Address().size() + qsizetype(strlen("/translate_a/t?client=t&text=Hi%0D%0A&sl=en&tl=de")));
    const QByteArray expected = "request 1: URL of " + urlLength + " characters, ok";
    QVERIFY2(run.Err.contains(expected), run.Err.constData());
}

void TestCli::helpAndVersion()
{
    const TRun help = Run({u"--help"_s});
    QCOMPARE(help.ExitCode, 0);
    QVERIFY(help.Out.contains("--from"));
    QVERIFY(help.Out.contains("--timeout"));
    QVERIFY(help.Out.contains("QUILLORY_SERVICE"));
    QVERIFY(help.Out.contains("QUILLORY_TIMEOUT_MS"));
    QVERIFY(help.Out.contains("QUILLORY_API_KEY"));
    QVERIFY(help.Out.contains("--api-key-file"));
    const TRun version = Run({u"--version"_s});
    QCOMPARE(version.ExitCode, 0);
    // The version is a string literal that the compiler joins to the one before it, so the macro
    // has to expand to a quoted string.
    QVERIFY(version.Out.startsWith("quillory-cli " QUILLORY_VERSION));
}

// First the address comes from the environment alone, then a flag competes with it.
void TestCli::serviceFromTheEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLORY_SERVICE"_s, FService->Address());
    env.insert(u"QUILLORY_TIMEOUT_MS"_s, u"5000"_s);
    const TRun run = Run({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "env", env);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QByteArray("ENV\n"));

    // The flag wins over the environment.
    env.insert(u"QUILLORY_SERVICE"_s, u"http://127.0.0.1:1"_s);
    const TRun flagged =
        Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "flag", env);
    QCOMPARE(flagged.ExitCode, 0);
    QCOMPARE(flagged.Out, QByteArray("FLAG\n"));
}

// The settings are read from a registry-style text file below the configuration folder. The first
// run shows that a usable address is taken from it, the second that an unusable one stops the
// program.
void TestCli::serviceFromTheStore()
{
    QTemporaryDir config;
    // QFile does not create missing folders, so opening the store would fail without this.
    QDir().mkpath(config.filePath(u"Quillory"_s));
    QFile store(config.filePath(u"Quillory/user.reg"_s));
    QVERIFY(store.open(QIODevice::WriteOnly));
    // A damaged value of the window's costs nothing here but a word.
    store.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory]\n\"LastSrc\"=hex(4):03\n"
                "\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory\\Service]\n\"Address\"=\""
        + FService->Address().toUtf8() + "\"\n\"TimeoutMs\"=dword:00001388\n");
    store.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, config.path());
    // Inherited values of these two variables could decide in place of the store.
    env.remove(u"QUILLORY_SERVICE"_s);
    env.remove(u"QUILLORY_TIMEOUT_MS"_s);
    const TRun run = Run({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "stored", env);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QByteArray("STORED\n"));
    // The damaged value gets one remark and the status stays 0, so a script goes on working.
    QCOMPARE(run.Err, QByteArray("quillory-cli: settings of the wrong type ignored: LastSrc\n"));

    // A stored address that cannot be used is refused, not replaced by the
    // default service.
    QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillory\\quillory\\Service]\n"
                "\"Address\"=\"gopher://old\"\n");
    store.close();
    const TRun refused = Run({u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, "stored", env);
    QCOMPARE(refused.ExitCode, 2);
    QVERIFY2(refused.Err.contains("Service\\Address: invalid service address \"gopher://old\""),
        refused.Err.constData());
}

// The second line is the first real language after "auto", and its name shows which language the
// list was written in. Polish has no texts of its own and falls back to English.
void TestCli::listLanguages_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QByteArray>("secondLine");
    QTest::newRow("C") << u"C"_s << QByteArray("1\ten\tEnglish");
    QTest::newRow("de_AT") << u"de_AT.UTF-8"_s << QByteArray("1\ten\tEnglisch");
    QTest::newRow("zh_TW") << u"zh_TW.UTF-8"_s << QByteArray("1\ten\t英文");
    QTest::newRow("pl_PL, a language without texts") << u"pl_PL.UTF-8"_s << QByteArray("1\ten\tEnglish");
}

void TestCli::listLanguages()
{
    QFETCH(QString, lang);
    QFETCH(QByteArray, secondLine);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES go before LANG, so either one left in place would hide the value
    // under test.
    env.remove(u"LC_ALL"_s);
    env.remove(u"LC_MESSAGES"_s);
    env.insert(u"LANG"_s, lang);
    const TRun run = Run({u"--list-languages"_s}, {}, env);
    QCOMPARE(run.ExitCode, 0);
    const QList<QByteArray> lines = run.Out.split('\n');
    // Splitting at the line breaks gives one more piece than there are lines: 53 lines and the
    // empty piece after the last break.
    QCOMPARE(lines.size(), 54); // 53 languages and the final line break
    // The columns are number, code and name, parted by tabs. value(1) gives an empty code for a
    // line without tabs, so the comparison fails instead of the test stopping on a bad index.
    QCOMPARE(lines[0].split('\t').value(1), QByteArray("auto"));
    QCOMPARE(lines[1], secondLine);
}

// The address column is what the message has to show. An address without a port is shown with 80,
// the default for http, and not with the engine's own default port.
void TestCli::engineWithoutItsServer_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("service"); // empty: the engine's default
    QTest::addColumn<QString>("address");
    QTest::newRow("apy, its default") << u"apy"_s << QString() << u"http://127.0.0.1:2737"_s;
    QTest::newRow("libretranslate, its default")
        << u"libretranslate"_s << QString() << u"http://127.0.0.1:5000"_s;
    QTest::newRow("apy, no port given") << u"apy"_s << u"http://127.0.0.1"_s << u"http://127.0.0.1:80"_s;
}

// Listing the languages of a server that is not there: the address said
// with its port, and the status of a service setting that cannot be used.
void TestCli::engineWithoutItsServer()
{
    QFETCH(QString, engine);
    QFETCH(QString, service);
    QFETCH(QString, address);
    QStringList args {u"--engine"_s, engine, u"--list-languages"_s};
    if (!service.isEmpty())
        args += QStringList {u"--service"_s, service};
    // A row whose port something else holds, or may not be held here, says
    // nothing about a server that is not there.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, quint16(QUrl(address).port())))
        QSKIP("the port is in use");
    // The probe has to let go of the port before the program runs, or the program would find
    // something listening there.
    probe.close();
    const TRun run = Run(args);
    // Status 2 and not 3: no text was to be translated here.
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Out, QByteArray());
    const QString err = QString::fromUtf8(run.Err);
    QVERIFY2(err.contains(u"could not be listed from "_s + address + u": "_s), qPrintable(err));
}

void TestCli::apertiumLinesAndQuietEnd_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("translation");
    // As one text, Apertium would give "El fin\núnico de la carretera".
    QTest::newRow("words stay on their lines")
        << QByteArray("The only\nend of the road\n") << u"El único\nfin de la carretera\n"_s;
    QTest::newRow("one line") << QByteArray("The house.\n") << u"La casa.\n"_s;
}

// quillory-cli with Apertium: each line on its own line, and the pipeline's
// programs ended before the program, with nothing said about them.
void TestCli::apertiumLinesAndQuietEnd()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, translation);
    const TRun run = Run({u"--engine"_s, u"apertium"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s}, text);
    // Compared before the status, so that when a run fails the test shows what the program said.
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(run.Out), translation);
}

// The README's table of exit statuses and the one --help prints from the
// program's own codes say the same.
void TestCli::exitStatusesAsReadme()
{
    // The path comes from the build, so the test does not depend on the folder it is started from.
    QFile readme(QStringLiteral(QUILLORY_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QStringList documented;
    bool inTable = false;
    // Collects the rows between the heading and the first line that does not start with a bar. The
    // rule of dashes below the heading meets none of the branches and is passed over.
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        if (line == u"| status | meaning |")
            inTable = true;
        else if (inTable && !line.startsWith(u'|'))
            break;
        else if (inTable && !line.startsWith(u"|---"))
            documented.append(line.mid(2, line.size() - 4).remove(u'`').replace(u" | "_s, u"  "_s));
    }
    const TRun help = Run({u"--help"_s});
    QCOMPARE(help.ExitCode, 0);
    const QString out = QString::fromUtf8(help.Out);
    const qsizetype start = out.indexOf(u"\nExit statuses:\n"_s);
    QVERIFY(start >= 0);
    QStringList printed;
    // Each status, its meaning after the padding, continued on no other line.
    static const QRegularExpression row(u"^  (\\d+) +(.+)$"_s);
    // The text starts at the line break before the heading, so the first two pieces are an empty
    // one and the heading itself. The rows begin at the third, and the first line of another shape
    // ends them.
    for (const QString &line : out.mid(start).split(u'\n').mid(2)) {
        const QRegularExpressionMatch match = row.match(line);
        if (!match.hasMatch())
            break;
        // Two spaces take the place of the padding, whatever its width, so both lists compare as
        // equal text.
        printed.append(match.captured(1) + u"  "_s + match.captured(2));
    }
    // Two empty lists would also be equal, so this catches a heading or pattern that no longer
    // matches.
    QVERIFY(printed.size() >= 8);
    QCOMPARE(printed, documented);
}

// Both rows expect status 3, since some part fails in either mode; what differs is how many, and
// that is checked at the end of the test.
void TestCli::textComesBackWhole_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("echoing") << TTestService::TMode::Normal << 3; // a word too long for any request
    QTest::newRow("public") << TTestService::TMode::Public << 3;
}

void TestCli::textComesBackWhole()
{
    QFETCH(TTestService::TMode, mode);
    QFETCH(int, exitCode);
    FService->SetMode(mode);
    // Long enough to need many requests, so that joining the parts again in the right order is
    // tested too.
    const QString text = MixedText(1024 * 1024);
    const TRun run =
        Run(ServiceArgs() + QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s}, text.toUtf8());
    QCOMPARE(run.ExitCode, exitCode);
    QString expected;
    // The expected text is the input with each line ended by LF, the form in which the program
    // writes it.
    for (const QStringView line : SplitTextLines(text))
        expected += line + u'\n';
    const QString out = QString::fromUtf8(run.Out);
    // Both sides go through the same Unmark(), so translated and untranslated lines compare alike
    // and only a difference in the text itself counts. The message is a fixed one and leaves the
    // long text out.
    QVERIFY2(TTestService::Unmark(out) == TTestService::Unmark(expected), "lines lost, glued or moved");
    // Anchored at both ends, so standard error has to be this one sentence and no more, however
    // many parts failed.
    static const QRegularExpression sentence(
        u"^quillory-cli: (\\d+) of (\\d+) parts could not be translated: [^\\n]+\\.\\n$"_s);
    const QRegularExpressionMatch match = sentence.match(QString::fromUtf8(run.Err));
    QVERIFY2(match.hasMatch(), run.Err.constData());
    // In this mode more than a tenth of the parts have to fail, with the tenth rounded down: of
    // 405 parts, 41 are enough. In the other mode exactly one fails, the word too long for a
    // request.
    if (mode == TTestService::TMode::Public)
        QVERIFY(match.captured(1).toInt() > match.captured(2).toInt() / 10);
    else
        QCOMPARE(match.captured(1), u"1"_s);
}

void TestCli::inputAndOutput_data()
{
    QTest::addColumn<QStringList>("args"); // %0, %1: the files below
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("outputFile"); // standard output goes there when set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // a part of standard error
    QTest::addColumn<QStringList>("requests");

    const QStringList enDe = {u"--from"_s, u"en"_s, u"--to"_s, u"de"_s};
    const QByteArrayList none;
    const QStringList noRequest;
    // The input has no end, so the program has to give up at its limit rather than wait for the
    // last byte.
    QTest::newRow("endless input") << enDe + QStringList {u"/dev/zero"_s} << none << QByteArray() << QString()
                                   << 2 << QByteArray() << QByteArray("over 64 MB") << noRequest;
    // One byte more than 1024 * 1024, the smallest input that goes over a limit of 1 MB.
    QTest::newRow("runaway pipe") << enDe + QStringList {u"--max-input"_s, u"1"_s} << none
                                  << QByteArray(1024 * 1024 + 1, 'a') << QString() << 2 << QByteArray()
                                  << QByteArray("standard input: the input is over 1 MB") << noRequest;
    // Writing to /dev/full fails as on a disk without space. The request is expected as well,
    // because the failure comes only after the text was translated.
    QTest::newRow("full disk") << enDe << none << QByteArray("Hello") << u"/dev/full"_s << 4 << QByteArray()
                               << QByteArray("cannot write the output: No space left on device")
                               << QStringList {u"Hello\r\n"_s};
    QTest::newRow("two files") << enDe + QStringList {u"%0"_s, u"%1"_s} << QByteArrayList {"first", "second"}
                               << QByteArray() << QString() << 0 << QByteArray("FIRST\nSECOND\n")
                               << QByteArray() << QStringList {u"first\r\nsecond\r\n"_s};
    // The length is given because the literal contains NUL bytes and would otherwise end after the
    // H. The zeros come second in each pair, which marks the low byte as first.
    QTest::newRow("UTF-16 without a mark")
        << enDe + QStringList {u"%0"_s} << QByteArrayList {QByteArray("H\0a\0l\0l\0o\0\n\0", 12)}
        << QByteArray() << QString() << 0 << QByteArray("HALLO\n") << QByteArray()
        << QStringList {u"Hallo\r\n"_s};
    // Here the zero comes first in each pair: four bytes for two characters, and no line break at
    // the end.
    QTest::newRow("UTF-16 BE without a mark")
        << enDe + QStringList {u"%0"_s} << QByteArrayList {QByteArray("\0H\0i", 4)} << QByteArray()
        << QString() << 0 << QByteArray("HI\n") << QByteArray() << QStringList {u"Hi\r\n"_s};
    // Input that ends early is still a success: the three bytes before the NUL are translated, the
    // rest is dropped, and standard error names the offset.
    QTest::newRow("NUL") << enDe << none << QByteArray("abc\0def", 7) << QString() << 0 << QByteArray("ABC\n")
                         << QByteArray("standard input: input ends at a NUL byte at offset 3")
                         << QStringList {u"abc\r\n"_s};
    QTest::newRow("folder") << enDe + QStringList {u"%dir"_s} << none << QByteArray() << QString() << 2
                            << QByteArray() << QByteArray(": is a directory") << noRequest;
    // A file name that starts with a dash is taken for an option. The message tells how to pass
    // such a file.
    QTest::newRow("options glued together")
        << enDe + QStringList {u"-dash.txt"_s} << none << QByteArray() << QString() << 2 << QByteArray()
        << QByteArray("-dash.txt: unknown option; for a file starting with '-', use ./ or --") << noRequest;
    QTest::newRow("unknown code") << QStringList {u"--from"_s, u"en"_s, u"--to"_s, u"zz"_s} << none
                                  << QByteArray("Hello") << QString() << 2 << QByteArray()
                                  << QByteArray("unknown language code \"zz\"") << noRequest;
}

// What scripts pass: every input either translated whole or refused with a
// reason and status 2; output that does not arrive is status 4.
void TestCli::inputAndOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, input);
    QFETCH(QString, outputFile);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QStringList, requests);

    // Each file is closed when its turn in the loop ends, so its bytes are written out before the
    // program starts.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString name = FDir.filePath(u"in%1.txt"_s.arg(i));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(files[i]);
        // arg() replaces only the %1 in "%%1" and leaves the first percent sign, so i = 0 gives
        // "%0", the placeholder used in the rows.
        args.replaceInStrings(u"%%1"_s.arg(i), name);
    }
    args.replaceInStrings(u"%dir"_s, FDir.path());

    QProcess process;
    // The redirection has to be set before the process starts. With it, nothing arrives in this
    // process, which is why the full disk row expects empty output.
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(qEnvironmentVariable("QUILLORY_CLI"), ServiceArgs() + args);
    QVERIFY(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray stderrText = PassOnErrors(process);
    // Only a part is looked for, since some messages name a path that differs from run to run. It
    // is checked before the status so that a failure shows what the program said.
    QVERIFY2(stderrText.contains(err), stderrText.constData());
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(process.readAllStandardOutput(), out);
    // Tells text that was refused before sending from text that was sent and then lost on output.
    QCOMPARE(FService->RequestTexts(), requests);
}

// The from column serves twice: it tells the test whether a translation is expected, and it is the
// language given by hand in the second run. An empty one means that the text has to come back
// unchanged.
void TestCli::detectedOffline_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("from"); // what the text is in; empty: no pair of it into Spanish
    QTest::addColumn<QString>("said");
    QTest::newRow("Catalan") << QByteArray(
        "Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda.\n")
                             << 0 << u"ca"_s << u"the source language was detected on this computer: ca"_s;
    QTest::newRow("English, too short to be sure")
        << QByteArray("The old house.\n") << 0 << u"en"_s
        << u"detected on this computer as en, but the text is too short or mixed to be sure"_s;
    QTest::newRow("German")
        << QByteArray("Die Kinder gingen jeden Dienstag nach der Schule in die alte Bibliothek.\n") << 3
        << QString()
        << u"the text seems to be in de, which Apertium on this computer does not translate "
           u"into es"_s;
}

// "--from auto" with the web service out of reach: the language is told on
// this computer and Apertium translates from it, as it does when told.
void TestCli::detectedOffline()
{
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(QString, from);
    QFETCH(QString, said);
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Once it is closed again, that address belongs to
    // nothing and connections to it are refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QStringList offline {u"--service"_s, u"http://127.0.0.1:%1"_s.arg(closed.serverPort())};
    closed.close();
    const TRun run = Run(offline + QStringList {u"--from"_s, u"auto"_s, u"--to"_s, u"es"_s}, text);
    QCOMPARE(run.ExitCode, status);
    QVERIFY2(QString::fromUtf8(run.Err).contains(said), run.Err.constData());
    if (from.isEmpty()) {
        QCOMPARE(run.Out, text);
        return;
    }
    QVERIFY2(run.Err.contains("translating with Apertium on this computer"), run.Err.constData());
    // The same text with the language and engine given by hand. Comparing the two runs avoids
    // writing down a translation that depends on the installed language data.
    const TRun told = Run({u"--engine"_s, u"apertium"_s, u"--from"_s, from, u"--to"_s, u"es"_s}, text);
    QCOMPARE(told.ExitCode, 0);
    // Without this, two runs that both handed the text back untranslated would pass as equal.
    QVERIFY(told.Out != text);
    QCOMPARE(run.Out, told.Out);
}

// A main function without a GUI application, so no display is needed. The moc output has to follow
// in this source file because the class with Q_OBJECT is declared here and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_Cli.moc"
