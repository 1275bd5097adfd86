/*
 * Checks the handling of start arguments at three levels: the parser and the help text called
 * directly, a window opened from what was parsed, and the built program run as a process of its
 * own. The first test step writes one letter and one folder into a temporary folder that all tests
 * share and only read afterwards. The tables refer to that folder with a placeholder, which the
 * test replaces before parsing. Settings and service are made anew for each test and dropped after
 * it.
 */
#include "panes/DocumentPane.h"
#include "support/WindowControls.h"
#include "util/Product.h"
#include "window/StartArguments.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// The desktop program's command line: files given (as the desktop entry's
// %F passes them) open into the source pane with the window shown; any
// other argument starts it hidden.
class TestStartArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void parse_data();
    void parse();
    void fileOpensIntoSourcePane();
    void helpAndVersion_data();
    void helpAndVersion();
    void programAnswersHelpAndVersion_data();
    void programAnswersHelpAndVersion();

private:
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
    // Held by value, so it lasts as long as the test object and is removed with it.
    QTemporaryDir FFiles;
};

void TestStartArguments::initTestCase()
{
    SetUpWindowTests();
    QVERIFY(FFiles.isValid());
    QFile file(FFiles.filePath(u"letter.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Dear Sir,\nthank you.\n");
    file.close();
    // The letter and this folder are the only entries; any other name below FFiles counts as a
    // missing file.
    QVERIFY(QDir(FFiles.path()).mkdir(u"folder"_s));
}

void TestStartArguments::init()
{
    SetUpWindowTest(FConfig, FService, false);
}

void TestStartArguments::cleanup()
{
    FService.reset();
    FConfig.reset();
}

// Hidden is expected when there are arguments but no existing file among them; a single file is
// enough to show the window.
void TestStartArguments::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("files");
    QTest::newRow("none: shown") << QStringList() << false << 0;
    QTest::newRow("login entry: hidden") << QStringList {u"Start"_s} << true << 0;
    QTest::newRow("any other word: hidden") << QStringList {u"--tray"_s} << true << 0;
    QTest::newRow("missing file: hidden") << QStringList {u"@/nothing.txt"_s} << true << 0;
    // A folder exists but cannot be opened into the pane, so it counts like any other word.
    QTest::newRow("folder: hidden") << QStringList {u"@/folder"_s} << true << 0;
    QTest::newRow("file: shown") << QStringList {u"@/letter.txt"_s} << false << 1;
    // The word does not hide the window once there are files, and the same file given twice is
    // listed twice.
    QTest::newRow("files and a word")
        << QStringList {u"Start"_s, u"@/letter.txt"_s, u"@/letter.txt"_s} << false << 2;
}

void TestStartArguments::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, hidden);
    QFETCH(int, files);
    // "@/letter.txt" becomes the letter's full path; the temporary folder's name is known only at
    // run time.
    args.replaceInStrings(u"@"_s, FFiles.path());
    const TStartArguments start = ParseStartArguments(args);
    QCOMPARE(start.Hidden, hidden);
    QCOMPARE(start.Files.size(), files);
    // With 0 files expected this loop checks nothing; the size above has already settled it.
    for (const QString &file : start.Files)
        QCOMPARE(file, FFiles.filePath(u"letter.txt"_s));
}

void TestStartArguments::fileOpensIntoSourcePane()
{
    const TStartArguments start = ParseStartArguments({FFiles.filePath(u"letter.txt"_s)});
    auto window = std::make_unique<TFmTrans>(start.Hidden);
    QVERIFY(window->ShowMainForm());
    QVERIFY(window->OpenSourceFile(start.Files.constFirst()));
    QCOMPARE(Ctl<TQuWebBrowser>(window, "quwbSrc")->GetText(), u"Dear Sir,\nthank you.\n"_s);
}

void TestStartArguments::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("starts"); // how the text starts; empty when the program starts
    const QString usage = u"Usage: quillory [FILE...]\n"_s;
    const QString version = ProductName + u' ' + ProductVersion + u'\n';
    QTest::newRow("--help") << QStringList {u"--help"_s} << usage;
    QTest::newRow("-h") << QStringList {u"-h"_s} << usage;
    QTest::newRow("--version") << QStringList {u"--version"_s} << version;
    QTest::newRow("-v") << QStringList {u"-v"_s} << version;
    // The option is found at any place, not only as the first argument.
    QTest::newRow("beside a word") << QStringList {u"Start"_s, u"--version"_s} << version;
    QTest::newRow("none: starts") << QStringList() << QString();
    QTest::newRow("login entry: starts") << QStringList {u"Start"_s} << QString();
    QTest::newRow("another option: starts hidden") << QStringList {u"--tray"_s} << QString();
    // After "--" everything is a file name, even "--help", so there is no text to print and the
    // program starts.
    QTest::newRow("a file after --") << QStringList {u"--"_s, u"--help"_s} << QString();
}

void TestStartArguments::helpAndVersion()
{
    QFETCH(QStringList, args);
    QFETCH(QString, starts);
    const std::optional<QString> text = StartArgumentsText(args);
    // No text at all, rather than an empty one, is what lets the program go on and start.
    QCOMPARE(text.has_value(), !starts.isEmpty());
    if (text)
        QVERIFY2(text->startsWith(starts), qPrintable(*text));
}

void TestStartArguments::programAnswersHelpAndVersion_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QByteArray>("starts");
    QTest::newRow("--help") << u"--help"_s << QByteArray("Usage: quillory [FILE...]\n");
    // Adjacent literals are joined by the compiler, so the expected line has the version built in.
    QTest::newRow("--version") << u"--version"_s << QByteArray("Quillory " QUILLORY_VERSION "\n");
}

// The real program, without any display or running Quillory to reach: it
// answers and ends at once, where a start would fail without the display.
void TestStartArguments::programAnswersHelpAndVersion()
{
    QFETCH(QString, arg);
    QFETCH(QByteArray, starts);
    // The path to the program comes from the environment of the test run; without it there is
    // nothing to start.
    const QString program = qEnvironmentVariable("QUILLORY_GUI");
    QVERIFY(!program.isEmpty());
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well, since it could name a platform that needs no display, and then
    // a start would succeed.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        env.remove(name);
    // An empty runtime folder, so that no running instance is found there.
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    QProcess process;
    process.setProcessEnvironment(env);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, {arg});
    // A program that cannot be started does not emit finished, so that case fails here after the
    // minute.
    QVERIFY(finished.wait(60000));
    // The exit code means something only after a normal exit, not after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    QVERIFY2(out.startsWith(starts), out.constData());
    // The answer goes to standard output alone; even a warning would fail the test.
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

QTEST_MAIN(TestStartArguments)
#include "tst_StartArguments.moc"
