#include "panes/DocumentPane.h"
#include "support/WindowControls.h"
#include "window/StartArguments.h"

#include <QDir>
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

private:
    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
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

void TestStartArguments::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("files");
    QTest::newRow("none: shown") << QStringList() << false << 0;
    QTest::newRow("login entry: hidden") << QStringList {u"Start"_s} << true << 0;
    QTest::newRow("any other word: hidden") << QStringList {u"--tray"_s} << true << 0;
    QTest::newRow("missing file: hidden") << QStringList {u"@/nothing.txt"_s} << true << 0;
    QTest::newRow("folder: hidden") << QStringList {u"@/folder"_s} << true << 0;
    QTest::newRow("file: shown") << QStringList {u"@/letter.txt"_s} << false << 1;
    QTest::newRow("files and a word")
        << QStringList {u"Start"_s, u"@/letter.txt"_s, u"@/letter.txt"_s} << false << 2;
}

void TestStartArguments::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, hidden);
    QFETCH(int, files);
    args.replaceInStrings(u"@"_s, FFiles.path());
    const TStartArguments start = ParseStartArguments(args);
    QCOMPARE(start.Hidden, hidden);
    QCOMPARE(start.Files.size(), files);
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

QTEST_MAIN(TestStartArguments)
#include "tst_StartArguments.moc"
