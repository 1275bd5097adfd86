#include "browser/BrowserAdditions.h"
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "options/Registry.h"
#include "options/Settings.h"
#include "support/DevTools.h"
#include "support/PassOnErrors.h"
#include "support/TestService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The real Chromium, headless, with a throw-away user folder, takes the
// extension the way the Options page installs it (the per-user
// external-extension entry and the host manifest), and the extension's
// service worker is read and driven through the remote-debugging protocol.
class TestBrowserChromium : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void extensionFollowsTheAdditions();
    void translateRequestReachesQuillory();

private:
    // unpacked: the extension's folder is loaded on the command line, which
    // is quicker than the install of the package at start.
    void StartChromium(bool unpacked = false);
    // Attaches to the extension's service worker; false when it is not up.
    bool ConnectToWorker(int timeoutMs = 90000);
    // What the extension shows: the button's state and its menu entries.
    QJsonObject Shown();
    // Shown() until it is as wanted or the time is up (by the clock: each
    // look may take a while); the last look.
    QJsonObject ShownWithin(const QJsonObject &wanted, int timeoutMs);
    int LangIndex(const QString &code) const;

    QString FProgram;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<QProcess> FChromium;
    std::unique_ptr<TDevTools> FDevTools;
    quint16 FPort = 0;
    QString FId;
    QByteArray FChromiumErrors;
};

namespace {

// What Chromium may take on a loaded machine (builds and other tests beside
// it) to bring up its worker, reach the host, or let the host start Quillory.
constexpr int LoadedMachineMs = 90000;

const QString ShownScript = u"(async () => ({enabled: await chrome.action.isEnabled(),"
                            " connected: quillory.connected, menus: quillory.menus,"
                            " probe: await chrome.contextMenus.update('quillory-translate', {})"
                            ".then(() => true, () => false)}))()"_s;

} // namespace

void TestBrowserChromium::initTestCase()
{
    if (QStandardPaths::findExecutable(u"chromium"_s).isEmpty())
        QSKIP("needs Chromium");
    FProgram = qEnvironmentVariable("QUILLORY_PROGRAM_FOLDER");
    QVERIFY(!FProgram.isEmpty());
    FId = FindExtensionFiles(FProgram).chromiumId;
    QVERIFY(!FId.isEmpty());
}

void TestBrowserChromium::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    for (const QString &folder : {u"home"_s, u"config/chromium"_s, u"run"_s})
        QVERIFY(QDir(FDir->path()).mkpath(folder));
    qputenv("HOME", QFile::encodeName(FDir->path() + u"/home"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->path() + u"/config"_s));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir->path() + u"/run"_s));
    FService = std::make_unique<TTestService>();
    FChromiumErrors.clear();
}

void TestBrowserChromium::cleanup()
{
    FDevTools.reset();
    if (FChromium) {
        FChromium->terminate();
        if (!FChromium->waitForFinished(10000)) {
            FChromium->kill();
            FChromium->waitForFinished(5000);
        }
        FChromiumErrors += PassOnErrors(*FChromium);
    }
    // A Quillory that the host started is ended by the process number the
    // host gave.
    static const QRegularExpression started(u"started .*quillory \\(process (\\d+)\\)"_s);
    const auto match = started.match(QString::fromUtf8(FChromiumErrors));
    if (match.hasMatch()) {
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        if (pid > 1)
            ::kill(pid, SIGTERM);
    }
    FChromium.reset();
    FService.reset();
    FDir.reset();
}

int TestBrowserChromium::LangIndex(const QString &code) const
{
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(*LoadLanguageData(u"0409"_s)));
    for (qsizetype i = 0; i < langs.size(); ++i)
        if (langs[i].Code == code)
            return int(i);
    return -1;
}

void TestBrowserChromium::StartChromium(bool unpacked)
{
    const QString userData = FDir->path() + u"/config/chromium"_s;
    FChromium = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUILLORY_SERVICE"_s, FService->Address());
    env.insert(u"LANG"_s, u"C"_s);
    env.remove(u"LC_ALL"_s);
    // The Quillory that the host starts shows on the test's X server, or
    // offscreen without one.
    if (env.value(u"DISPLAY"_s).isEmpty())
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    else
        env.remove(u"QT_QPA_PLATFORM"_s);
    FChromium->setProcessEnvironment(env);
    FChromium->start(u"chromium"_s,
        {u"--headless=new"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--disable-quic"_s, u"--no-first-run"_s,
            u"--disable-background-networking"_s, u"--disable-component-update"_s, u"--disable-sync"_s,
            u"--user-data-dir="_s + userData, u"--remote-debugging-port=0"_s,
            unpacked ? u"--load-extension="_s + FProgram + u"/browser/extension"_s : u"--no-pings"_s,
            u"about:blank"_s});
    QVERIFY(FChromium->waitForStarted());
    // The browser writes the port it took into its user folder.
    QFile portFile(userData + u"/DevToolsActivePort"_s);
    QTRY_VERIFY_WITH_TIMEOUT(portFile.exists() && portFile.size() > 0, LoadedMachineMs);
    QVERIFY(portFile.open(QIODevice::ReadOnly));
    FPort = quint16(portFile.readLine().trimmed().toUInt());
    QVERIFY(FPort > 0);
}

bool TestBrowserChromium::ConnectToWorker(int timeoutMs)
{
    FDevTools.reset();
    const QString workerUrl = u"chrome-extension://%1/background.js"_s.arg(FId);
    // A worker is attached to once it has been up a while: one caught in
    // the middle of the extension's install does not answer.
    QByteArray socketPath;
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    while (socketPath.isEmpty() && !clock.hasExpired(timeoutMs)) {
        const QJsonArray targets = QJsonDocument::fromJson(TDevTools::HttpGet(FPort, "/json/list")).array();
        QByteArray current;
        for (const QJsonValue &target : targets)
            if (target[u"url"_s].toString() == workerUrl
                && target[u"type"_s].toString() == u"service_worker"_s)
                current = QUrl(target[u"webSocketDebuggerUrl"_s].toString()).path().toUtf8();
        if (!current.isEmpty() && current == seen)
            socketPath = current;
        seen = current;
        if (socketPath.isEmpty())
            QTest::qWait(1000);
    }
    if (socketPath.isEmpty())
        return false;
    auto devTools = std::make_unique<TDevTools>();
    QString error;
    if (!devTools->Connect(FPort, socketPath, &error))
        return false;
    FDevTools = std::move(devTools);
    return true;
}

// The worker is started anew when the browser installs the package; a
// worker that does not answer is looked up again at the next call.
QJsonObject TestBrowserChromium::Shown()
{
    if (!FDevTools && !ConnectToWorker(3000))
        return QJsonObject {{u"error"_s, u"no service worker"_s}};
    QString error;
    const auto value = FDevTools->Evaluate(ShownScript, &error, 5000);
    if (!value) {
        FDevTools.reset();
        return QJsonObject {{u"error"_s, error}};
    }
    return value->toObject();
}

QJsonObject TestBrowserChromium::ShownWithin(const QJsonObject &wanted, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QJsonObject shown = Shown();
    while (shown != wanted && !clock.hasExpired(timeoutMs)) {
        QTest::qWait(100);
        shown = Shown();
    }
    return shown;
}

// The state query reaches the host, and the button and menu entries follow
// the additions as they are added and removed.
void TestBrowserChromium::extensionFollowsTheAdditions()
{
    QVERIFY(AddBrowserButton(FProgram).chromium);
    AddBrowserMenu(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram);
    StartChromium();
    QVERIFY2(ConnectToWorker(), "the extension's service worker did not come up");

    const QJsonObject menus {{u"quillory-translate"_s, u"Translate by Quillory"_s},
        {u"quillory-options"_s, u"Options of Quillory"_s}};
    const auto shown = [](bool enabled, const QJsonObject &menus) {
        return QJsonObject {{u"enabled"_s, enabled}, {u"connected"_s, true}, {u"menus"_s, menus},
            {u"probe"_s, !menus.isEmpty()}};
    };
    QCOMPARE(ShownWithin(shown(true, menus), LoadedMachineMs), shown(true, menus));

    RemoveBrowserButton(FProgram);
    QCOMPARE(ShownWithin(shown(false, menus), LoadedMachineMs), shown(false, menus));

    // With nothing left the files go; the running host still says so.
    RemoveBrowserMenu(FProgram);
    QVERIFY(!QFileInfo::exists(FDir->path() + u"/config/chromium/External Extensions/"_s + FId + u".json"_s));
    QCOMPARE(ShownWithin(shown(false, QJsonObject()), LoadedMachineMs), shown(false, QJsonObject()));

    AddBrowserMenu(u"Optionen von Quillory"_s, u"Mit Quillory übersetzen"_s, FProgram);
    const QJsonObject german {{u"quillory-translate"_s, u"Mit Quillory übersetzen"_s},
        {u"quillory-options"_s, u"Optionen von Quillory"_s}};
    QCOMPARE(ShownWithin(shown(false, german), LoadedMachineMs), shown(false, german));
    AddBrowserButton(FProgram);
    QCOMPARE(ShownWithin(shown(true, german), LoadedMachineMs), shown(true, german));
}

// A request from the service worker goes through the host, which starts
// Quillory; Quillory translates the text against the loopback service.
void TestBrowserChromium::translateRequestReachesQuillory()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(SettingsKeyPath, true));
        reg.WriteInteger(u"LastSrc"_s, LangIndex(u"en"_s));
        reg.WriteInteger(u"LastDst"_s, LangIndex(u"de"_s));
        reg.WriteBool(u"CopyBack"_s, false);
    }
    QVERIFY(AddBrowserButton(FProgram).chromium);
    StartChromium(true);
    QVERIFY2(ConnectToWorker(), "the extension's service worker did not come up");
    QCOMPARE(ShownWithin(QJsonObject {{u"enabled"_s, true}, {u"connected"_s, true},
                             {u"menus"_s, QJsonObject()}, {u"probe"_s, false}},
                 LoadedMachineMs)
                 .value(u"enabled"_s),
        QJsonValue(true));

    QString error;
    QVERIFY(FDevTools);
    const auto reply = FDevTools->Evaluate(u"quillory.translate('hello browser', false)"_s, &error, 30000);
    QVERIFY2(reply, qPrintable(error));
    FChromiumErrors += PassOnErrors(*FChromium);
    QCOMPARE(reply->toObject().value(u"ok"_s), QJsonValue(true));
    QTRY_VERIFY_WITH_TIMEOUT(!FService->RequestTexts().isEmpty(), LoadedMachineMs);
    QCOMPARE(FService->RequestTexts().first().trimmed(), u"hello browser"_s);
    QCOMPARE(FService->Requests().first().Sl, u"en"_s);
    QCOMPARE(FService->Requests().first().Tl, u"de"_s);
}

QTEST_GUILESS_MAIN(TestBrowserChromium)
#include "tst_BrowserChromium.moc"
