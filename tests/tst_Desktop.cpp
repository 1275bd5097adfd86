#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "support/PassOnErrors.h"
#include "support/TestService.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The real program on a real X server (the test command starts Xvfb), driven
// from outside with xdotool as a person would: type, click, read the result.
class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void typeAndTranslate();
    void hiddenStartAndOrderlyEnd();
    void secondStartHandsOver();
    void commandLineActions();
    void startsAgainWithoutThreadFaults();
    void signalsQuitFromTheTray_data();
    void signalsQuitFromTheTray();

private:
    QString Xdotool(const QStringList &args, int timeoutMs = 15000);
    void StartQuillory(
        const QStringList &args, QProcess::ProcessChannelMode mode = QProcess::ForwardedErrorChannel);
    int LangIndex(const QString &code) const;

    int Cli(const QStringList &args, QString *errors = nullptr);
    QString VisibleWindow();

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<QTemporaryDir> FRuntime;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<QProcess> FQuillory;
};

void TestDesktop::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (the test command starts one)");
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("needs xdotool");
}

void TestDesktop::init()
{
    FConfig = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig->path()));
    // A runtime folder of its own, so that no other Quillory answers.
    FRuntime = std::make_unique<QTemporaryDir>();
    FService = std::make_unique<TTestService>();
}

void TestDesktop::cleanup()
{
    if (FQuillory && FQuillory->state() != QProcess::NotRunning) {
        FQuillory->kill();
        FQuillory->waitForFinished(5000);
    }
    FQuillory.reset();
    FService.reset();
    FConfig.reset();
    FRuntime.reset();
}

QString TestDesktop::Xdotool(const QStringList &args, int timeoutMs)
{
    QProcess x;
    x.start(u"xdotool"_s, args);
    x.waitForFinished(timeoutMs);
    return QString::fromUtf8(x.readAllStandardOutput()).trimmed();
}

void TestDesktop::StartQuillory(const QStringList &args, QProcess::ProcessChannelMode mode)
{
    FQuillory = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, FConfig->path());
    env.insert(u"XDG_RUNTIME_DIR"_s, FRuntime->path());
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    env.insert(u"QUILLORY_SERVICE"_s, FService->Address());
    env.insert(u"LANG"_s, u"C"_s);
    env.remove(u"LC_ALL"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    FQuillory->setProcessEnvironment(env);
    FQuillory->setProcessChannelMode(mode);
    FQuillory->start(qEnvironmentVariable("QUILLORY_GUI"), args);
    QVERIFY(FQuillory->waitForStarted());
}

int TestDesktop::LangIndex(const QString &code) const
{
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(*LoadLanguageData(u"0409"_s)));
    for (qsizetype i = 0; i < langs.size(); ++i)
        if (langs[i].Code == code)
            return int(i);
    return -1;
}

void TestDesktop::typeAndTranslate()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteInteger(u"LastSrc"_s, LangIndex(u"en"_s));
        reg.WriteInteger(u"LastDst"_s, LangIndex(u"de"_s));
        reg.WriteBool(u"CopyBack"_s, false);
    }
    StartQuillory({});
    const QString window =
        Xdotool({u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"^Quillory$"_s});
    QVERIFY2(!window.isEmpty(), "the window did not appear");
    const QString id = window.split(u'\n').first();

    // Into the source pane, then the Translate button of the 700 x 600 window
    // of a first start.
    Xdotool({u"mousemove"_s, u"--window"_s, id, u"150"_s, u"150"_s});
    Xdotool({u"click"_s, u"1"_s});
    Xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"hello world"_s});
    Xdotool({u"mousemove"_s, u"--window"_s, id, u"360"_s, u"319"_s});
    Xdotool({u"click"_s, u"1"_s});

    QTRY_COMPARE_WITH_TIMEOUT(FService->RequestTexts(), QStringList {u"hello world\r\n"_s}, 10000);
    QCOMPARE(FService->Requests().first().Sl, u"en"_s);
    QCOMPARE(FService->Requests().first().Tl, u"de"_s);
    // The translation is in the destination pane: select it there and copy it.
    QTest::qWait(300);
    Xdotool({u"mousemove"_s, u"--window"_s, id, u"150"_s, u"400"_s});
    Xdotool({u"click"_s, u"1"_s});
    Xdotool({u"key"_s, u"ctrl+a"_s, u"ctrl+c"_s});
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().trimmed(), u"HELLO WORLD"_s, 10000);

    ::kill(pid_t(FQuillory->processId()), SIGTERM);
    QVERIFY(FQuillory->waitForFinished(10000));
    QCOMPARE(FQuillory->exitStatus(), QProcess::NormalExit);
    QCOMPARE(FQuillory->exitCode(), 0);
}

// Started with an argument (as at login) the window stays hidden; SIGTERM
// ends the program the orderly way, so its settings are saved.
void TestDesktop::hiddenStartAndOrderlyEnd()
{
    StartQuillory({u"Start"_s});
    QTest::qWait(1500);
    QCOMPARE(FQuillory->state(), QProcess::Running);
    QCOMPARE(Xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Quillory$"_s}, 3000), QString());

    ::kill(pid_t(FQuillory->processId()), SIGTERM);
    QVERIFY(FQuillory->waitForFinished(10000));
    QCOMPARE(FQuillory->exitStatus(), QProcess::NormalExit);
    QCOMPARE(FQuillory->exitCode(), 0);
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QVERIFY(reg.ValueExists(u"Watch"_s));
    QCOMPARE(reg.ReadInteger(u"Skin"_s), 0);
}

// quillory-cli with the test's runtime folder: its exit status.
int TestDesktop::Cli(const QStringList &args, QString *errors)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, FRuntime->path());
    cli.setProcessEnvironment(env);
    cli.start(qEnvironmentVariable("QUILLORY_CLI"), args);
    if (!cli.waitForFinished(10000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(PassOnErrors(cli));
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

QString TestDesktop::VisibleWindow()
{
    return Xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Quillory$"_s}, 3000);
}

// Started again, Quillory brings the running one forward and ends.
void TestDesktop::secondStartHandsOver()
{
    StartQuillory({u"Start"_s});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FRuntime->filePath(u"quillory/instance"_s)), 10000);
    QCOMPARE(VisibleWindow(), QString());

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = FQuillory->processEnvironment();
    second.setProcessEnvironment(env);
    second.start(qEnvironmentVariable("QUILLORY_GUI"), QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!VisibleWindow().isEmpty(), 10000);
    QCOMPARE(FQuillory->state(), QProcess::Running);

    // A file given to a further start opens in the running one's source
    // pane, where the translate action finds it.
    QTemporaryDir files;
    const QString letter = files.filePath(u"letter.txt"_s);
    {
        QFile file(letter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("good morning\n");
    }
    QProcess third;
    third.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    third.setProcessEnvironment(env);
    third.start(qEnvironmentVariable("QUILLORY_GUI"), {letter});
    QVERIFY(third.waitForFinished(10000));
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(Cli({u"--translate"_s}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(FService->RequestTexts().join(QString()).contains(u"good morning"_s), 10000);
    QCOMPARE(FQuillory->state(), QProcess::Running);
}

void TestDesktop::commandLineActions()
{
    QString errors;
    QCOMPARE(Cli({u"--show-hide"_s}, &errors), 5);
    QVERIFY2(errors.contains(u"not running"_s), qPrintable(errors));
    QCOMPARE(Cli({u"--translate-selection"_s}), 5);
    QCOMPARE(Cli({u"--replace-selection"_s}), 5);

    StartQuillory({});
    QTRY_VERIFY_WITH_TIMEOUT(!VisibleWindow().isEmpty(), 10000);
    QCOMPARE(Cli({u"--show-hide"_s}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(VisibleWindow(), QString(), 5000);
    QCOMPARE(Cli({u"--show-hide"_s}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!VisibleWindow().isEmpty(), 5000);
    // The translate action with an empty source pane sends nothing.
    QCOMPARE(Cli({u"--translate"_s}), 0);
    QTest::qWait(300);
    QCOMPARE(FService->RequestTexts().size(), 0);
    QCOMPARE(Cli({u"--translate"_s, u"--show-hide"_s}), 2);
    // The selection's actions are taken, whatever the selection holds.
    QCOMPARE(Cli({u"--translate-selection"_s}), 0);
    QCOMPARE(Cli({u"--replace-selection"_s}), 0);
}

// Each start after the first finds what the one before stored; none may use
// an object from a thread it does not belong to.
void TestDesktop::startsAgainWithoutThreadFaults()
{
    for (int start = 1; start <= 3; ++start) {
        StartQuillory({}, QProcess::SeparateChannels);
        QTRY_VERIFY_WITH_TIMEOUT(!VisibleWindow().isEmpty(), 10000);
        // The window answers the channel once its start has gone on.
        QCOMPARE(Cli({u"--show-hide"_s}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(VisibleWindow(), QString(), 5000);
        ::kill(pid_t(FQuillory->processId()), SIGTERM);
        QVERIFY(FQuillory->waitForFinished(10000));
        QCOMPARE(FQuillory->exitCode(), 0);
        const QByteArray errors = PassOnErrors(*FQuillory);
        QVERIFY2(!errors.contains("different thread"), errors.constData());
    }
}

void TestDesktop::signalsQuitFromTheTray_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("twice");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    // As timeout(1) sends it: to the process and then to its group.
    QTest::newRow("SIGTERM twice, 10 ms apart") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
}

// With the close button set to go to the tray, and a tray there, the
// system's request to end still ends the program, and saves its settings.
void TestDesktop::signalsQuitFromTheTray()
{
    QFETCH(int, signal);
    QFETCH(bool, twice);
    if (QStandardPaths::findExecutable(u"trayer"_s).isEmpty())
        QSKIP("needs trayer");
    QProcess trayer;
    trayer.start(u"trayer"_s,
        {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"pixel"_s, u"--width"_s,
            u"100"_s, u"--height"_s, u"24"_s});
    QVERIFY(trayer.waitForStarted());
    const auto stopTrayer = qScopeGuard([&trayer] {
        trayer.terminate();
        if (!trayer.waitForFinished(5000))
            trayer.kill();
    });
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteBool(u"MinClose"_s, true);
    }
    StartQuillory({});
    const QString window =
        Xdotool({u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"^Quillory$"_s});
    QVERIFY2(!window.isEmpty(), "the window did not appear");
    // Somewhere else than at the first start: where it is goes into the settings.
    Xdotool({u"windowmove"_s, window.split(u'\n').first(), u"123"_s, u"77"_s});
    QTest::qWait(500);

    const auto pid = pid_t(FQuillory->processId());
    ::kill(pid, signal);
    if (twice) {
        QTest::qWait(10);
        ::kill(pid, signal);
    }
    QVERIFY(FQuillory->waitForFinished(15000));
    QCOMPARE(FQuillory->exitStatus(), QProcess::NormalExit);
    QCOMPARE(FQuillory->exitCode(), 0);
    TRegistry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath + u"\\Window"_s, false));
    QCOMPARE(reg.ReadInteger(u"Left"_s), 123);
    QCOMPARE(reg.ReadInteger(u"Top"_s), 77);
}

int main(int argc, char *argv[])
{
    // Without an X server the test has nothing to drive; it still starts.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Desktop.moc"
