#include "browser/BrowserChanges.h"
#include "browser/BrowserEntries.h"
#include "browser/BrowserFiles.h"
#include "look/LanguagePicker.h"
#include "options/Registry.h"
#include "pages/options/OptionsPage.h"
#include "panes/DocumentPane.h"
#include "support/TestService.h"
#include "support/WindowControls.h"
#include "window/FmTrans.h"
#include "window/InstanceRequests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The browser rows of the Options page, the renewal of the menu entries at
// start, and the browser extension's requests in the window.
class TestBrowserOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void addAndRemove();
    void menuAddWithOnlyOptionsEntryLeft();
    void entriesRenewedAtStart();
    void translateRequest();
    void optionsRequest();
    void changeWhileAnotherCopyHoldsTheLock_data();
    void changeWhileAnotherCopyHoldsTheLock();
    void firefoxSaysWhatWasDone_data();
    void firefoxSaysWhatWasDone();

private:
    std::unique_ptr<TFmTrans> OpenOptions();
    // Clicks an Add or Remove and waits until its change has finished.
    void ClickAndWait(const std::unique_ptr<TFmTrans> &w, const char *button);
    void MakeFirefoxProfile();
    QStringList MenuExtKeys() const;

    std::unique_ptr<QTemporaryDir> FConfig;
    std::unique_ptr<TTestService> FService;
};

void TestBrowserOptions::initTestCase()
{
    SetUpWindowTests();
}

void TestBrowserOptions::init()
{
    SetUpWindowTest(FConfig, FService);
    // Chromium is the browser here: its folder is there, nothing on the path.
    QVERIFY(QDir(FConfig->path()).mkpath(u"home"_s));
    QVERIFY(QDir(FConfig->path()).mkpath(u"bin"_s));
    QVERIFY(QDir(FConfig->path()).mkpath(u"chromium"_s));
    qputenv("HOME", QFile::encodeName(FConfig->filePath(u"home"_s)));
    qputenv("PATH", QFile::encodeName(FConfig->filePath(u"bin"_s)));
}

void TestBrowserOptions::cleanup()
{
    TRegistry::SetLockWait(10000);
    FService.reset();
    FConfig.reset();
}

std::unique_ptr<TFmTrans> TestBrowserOptions::OpenOptions()
{
    auto w = std::make_unique<TFmTrans>();
    Ctl<TQuSpeedButton>(w, "btnOption")->Click();
    Ctl<TOptionsPage>(w, "qupnlOption")->SetProgramFolder(qEnvironmentVariable("QUILLORY_PROGRAM_FOLDER"));
    // The renewal at start is done before the test changes anything.
    const bool settled = QTest::qWaitFor([&w] {
        const auto *changes = w->findChild<TBrowserChanges *>();
        return w->StartFinished() && changes && !changes->Busy();
    });
    if (!settled)
        QTest::qFail("the window's start did not finish", __FILE__, __LINE__);
    return w;
}

void TestBrowserOptions::ClickAndWait(const std::unique_ptr<TFmTrans> &w, const char *button)
{
    QSignalSpy done(Ctl<TOptionsPage>(w, "qupnlOption"), &TOptionsPage::browserChangeFinished);
    Ctl<TQuSpeedButton>(w, button)->Click();
    QVERIFY(done.wait(20000));
}

// Firefox with one profile that profiles.ini lists.
void TestBrowserOptions::MakeFirefoxProfile()
{
    const QString firefox = FConfig->filePath(u"home/.mozilla/firefox"_s);
    QVERIFY(QDir().mkpath(firefox + u"/p1"_s));
    QFile ini(firefox + u"/profiles.ini"_s);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Profile0]\nName=default\nIsRelative=1\nPath=p1\n");
}

QStringList TestBrowserOptions::MenuExtKeys() const
{
    TRegistry reg;
    QStringList names;
    if (reg.OpenKey(BrowserMenuKeyPath, false))
        reg.GetKeyNames(names);
    names.sort();
    return names;
}

void TestBrowserOptions::addAndRemove()
{
    const auto w = OpenOptions();
    QCOMPARE(Ctl<QLabel>(w, "lblIEBtn")->text(), u"Translate button for web browsers"_s);
    QCOMPARE(Ctl<QLabel>(w, "lblIEMenu")->text(), u"Translate context menu for web browsers"_s);
    const auto enabled = [&w] {
        QList<bool> state;
        for (const char *name : {"btnIEAdd", "btnIEDel", "btnIEAdd2", "btnIEDel2"})
            state.append(Ctl<TQuSpeedButton>(w, name)->isEnabled());
        return state;
    };
    QCOMPARE(enabled(), (QList<bool> {true, false, true, false}));
    QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(), QString());

    ClickAndWait(w, "btnIEAdd");
    QCOMPARE(enabled(), (QList<bool> {false, true, true, false}));
    QVERIFY(ToolbarEntryExists());
    QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(),
        u"Set up for: Chromium. Chromium takes the extension when it is next started."_s);

    ClickAndWait(w, "btnIEAdd2");
    QCOMPARE(enabled(), (QList<bool> {false, true, false, true}));
    QCOMPARE(MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Translate by Quillory"_s}));

    ClickAndWait(w, "btnIEDel");
    ClickAndWait(w, "btnIEDel2");
    QCOMPARE(enabled(), (QList<bool> {true, false, true, false}));
    QCOMPARE(MenuExtKeys(), QStringList());
    QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(), QString());
    QVERIFY(!QFileInfo::exists(TBrowserPlaces::ForUser().ChromiumHostManifest()));
}

// The translate entry deleted by hand while the program runs: the page
// offers Add, which renews both.
void TestBrowserOptions::menuAddWithOnlyOptionsEntryLeft()
{
    const auto w = OpenOptions();
    ClickAndWait(w, "btnIEAdd2");
    {
        TRegistry reg;
        QVERIFY(reg.DeleteKey(BrowserMenuKeyPath + u"\\Translate by Quillory"_s));
    }
    Ctl<TQuSpeedButton>(w, "btnText")->Click();
    Ctl<TQuSpeedButton>(w, "btnOption")->Click();
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnIEAdd2")->isEnabled());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnIEDel2")->isEnabled());
    ClickAndWait(w, "btnIEAdd2");
    QCOMPARE(MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Translate by Quillory"_s}));
}

// Entries that are there when the program starts carry its captions after.
void TestBrowserOptions::entriesRenewedAtStart()
{
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(BrowserMenuKeyPath + u"\\Optionen von Quillory"_s, true));
        reg.WriteString(QString(), u"/old/place/quillory-browser-host"_s);
        reg.WriteString(IEMenuOptionMarker, QString());
    }
    TFmTrans w;
    // Once the window is up.
    QTRY_VERIFY(w.StartFinished());
    // The renewal is done on the thread of changes.
    QTRY_COMPARE(MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Translate by Quillory"_s}));
    TRegistry reg;
    QVERIFY(reg.OpenKey(BrowserMenuKeyPath + u"\\Translate by Quillory"_s, false));
    QCOMPARE(
        reg.ReadString(QString()), QDir(QCoreApplication::applicationDirPath()).filePath(BrowserHostProgram));
}

void TestBrowserOptions::translateRequest()
{
    TFmTrans w;
    Ctl<TLangComboBox>(w, "cbbSrc")->setCurrentIndex(LangIndex(w, u"en"_s));
    Ctl<TLangComboBox>(w, "cbbDst")->setCurrentIndex(LangIndex(w, u"de"_s));
    Ctl<TQuSpeedButton>(w, "btnOption")->Click();
    DispatchInstanceRequest(w,
        QJsonObject {
            {u"action"_s, u"translate-text"_s}, {u"text"_s, u"from the page"_s}, {u"html"_s, false}});
    QVERIFY(w.isVisible());
    QVERIFY(Ctl<TTextPage>(w, nullptr)->isVisible());
    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText(), u"FROM THE PAGE\n"_s);

    // A whole page arrives as a document.
    DispatchInstanceRequest(w,
        QJsonObject {{u"action"_s, u"translate-text"_s},
            {u"text"_s, u"<html><body><p>A page</p></body></html>"_s}, {u"html"_s, true}});
    QVERIFY(Ctl<TTextPage>(w, nullptr)->HtmlSource());
    QTRY_COMPARE(Ctl<TQuWebBrowser>(w, "quwbDst")->GetText().trimmed(), u"A PAGE"_s);
}

void TestBrowserOptions::optionsRequest()
{
    TFmTrans w;
    DispatchInstanceRequest(w, QJsonObject {{u"action"_s, u"options"_s}});
    QVERIFY(w.isVisible());
    QVERIFY(Ctl<TOptionsPage>(w, "qupnlOption")->isVisible());
    QVERIFY(!Ctl<TTextPage>(w, nullptr)->isVisible());
}

void TestBrowserOptions::changeWhileAnotherCopyHoldsTheLock_data()
{
    QTest::addColumn<QString>("remove"); // the Remove button clicked while the lock is held
    QTest::addColumn<QString>("other"); // the other addition's Remove, clicked before
    QTest::addColumn<QString>("store"); // the file whose lock another copy holds
    QTest::addColumn<bool>("released"); // the lock goes while the change waits for it

    QTest::newRow("menu, lock released") << u"btnIEDel2"_s << u"btnIEDel"_s << u"user.reg"_s << true;
    QTest::newRow("menu, lock kept") << u"btnIEDel2"_s << u"btnIEDel"_s << u"user.reg"_s << false;
    QTest::newRow("button, lock released") << u"btnIEDel"_s << u"btnIEDel2"_s << u"machine.reg"_s << true;
    QTest::newRow("button, lock kept") << u"btnIEDel"_s << u"btnIEDel2"_s << u"machine.reg"_s << false;
}

// Another copy of the program holds the store's lock while Remove is
// clicked: the window goes on serving events, and the change is done whole
// once the lock is free, or, when it stays held, not at all and said so.
void TestBrowserOptions::changeWhileAnotherCopyHoldsTheLock()
{
    QFETCH(QString, remove);
    QFETCH(QString, other);
    QFETCH(QString, store);
    QFETCH(bool, released);
    const QString helper = qEnvironmentVariable("QUILLORY_STORE_HELPER");
    if (helper.isEmpty())
        QSKIP("QUILLORY_STORE_HELPER names the store helper");
    MakeFirefoxProfile();
    const auto w = OpenOptions();
    ClickAndWait(w, "btnIEAdd");
    ClickAndWait(w, "btnIEAdd2");
    ClickAndWait(w, other.toLatin1().constData());
    const TBrowserPlaces places = TBrowserPlaces::ForUser();
    const QString firefoxExtension =
        FConfig->filePath(u"home/.mozilla/firefox/p1/extensions/"_s) + FirefoxExtensionId + u".xpi"_s;
    const auto files = [&] {
        QStringList present;
        for (const QString &file :
            {places.ChromiumHostManifest(), places.FirefoxHostManifest(), firefoxExtension})
            if (QFileInfo::exists(file))
                present.append(QFileInfo(file).fileName());
        present += QDir(places.ChromiumExternalFolder()).entryList({u"*.json"_s}, QDir::Files);
        return present;
    };
    const QStringList before = files();
    QCOMPARE(before.size(), 4);
    const bool menu = remove == u"btnIEDel2"_s;
    const auto recorded = [menu] { return menu ? !FindMenuExtEntry(false).isEmpty() : ToolbarEntryExists(); };
    QVERIFY(recorded());

    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(helper, {u"hold"_s, store});
    QVERIFY(holder.waitForStarted());
    QSignalSpy held(&holder, &QProcess::readyReadStandardOutput);
    QVERIFY(held.wait(20000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
    if (!released)
        TRegistry::SetLockWait(200);

    auto *page = Ctl<TOptionsPage>(w, "qupnlOption");
    QSignalSpy done(page, &TOptionsPage::browserChangeFinished);
    Ctl<TQuSpeedButton>(w, remove.toLatin1().constData())->Click();
    // The click has returned while the lock is held, and the window serves
    // events meanwhile; the page shows that a change goes on.
    QTimer tick;
    tick.setSingleShot(true);
    QSignalSpy ticked(&tick, &QTimer::timeout);
    tick.start(0);
    QVERIFY(ticked.wait(5000));
    QCOMPARE(holder.state(), QProcess::Running);
    if (released) {
        QCOMPARE(done.size(), 0);
        for (const char *name : {"btnIEAdd", "btnIEDel", "btnIEAdd2", "btnIEDel2"})
            QVERIFY(!Ctl<TQuSpeedButton>(w, name)->isEnabled());
        QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(), u"Changing the browser additions..."_s);
        QVERIFY(recorded());
        QCOMPARE(files(), before);
        holder.closeWriteChannel();
    }
    QVERIFY(done.wait(20000));
    if (!released)
        holder.closeWriteChannel();
    QSignalSpy ended(&holder, &QProcess::finished);
    QVERIFY(holder.state() == QProcess::NotRunning || ended.wait(10000));

    if (released) {
        // Whole: the record and every file of the browsers are gone.
        QVERIFY(!recorded());
        QCOMPARE(MenuExtKeys(), QStringList());
        QCOMPARE(files(), QStringList());
        QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(), QString());
    } else {
        // Not at all, and said so.
        QVERIFY(recorded());
        QCOMPARE(files(), before);
        const QString said = Ctl<QLabel>(w, "lblBrowsers")->text();
        QVERIFY2(said.startsWith(u"Nothing was changed: "_s) && said.contains(u"locked by another copy"_s),
            qPrintable(said));
        QVERIFY(Ctl<TQuSpeedButton>(w, remove.toLatin1().constData())->isEnabled());
    }
}

void TestBrowserOptions::firefoxSaysWhatWasDone_data()
{
    QTest::addColumn<bool>("profile");
    QTest::addColumn<QString>("said");
    QTest::newRow("no profile")
        << false
        << u"Firefox has no profile yet: the extension goes into it when Quillory next "
           "starts after Firefox has made one."_s;
    QTest::newRow("a profile") << true
                               << u"Set up for: Firefox. Firefox asks you to enable the extension when it is "
                                  "next started."_s;
}

// Firefox without a profile has no extension to enable: the page says what
// was done instead.
void TestBrowserOptions::firefoxSaysWhatWasDone()
{
    QFETCH(bool, profile);
    QFETCH(QString, said);
    // Firefox alone: its folder, no Chromium.
    QVERIFY(QDir(FConfig->path()).rmdir(u"chromium"_s));
    QVERIFY(QDir().mkpath(FConfig->filePath(u"home/.mozilla/firefox"_s)));
    if (profile)
        MakeFirefoxProfile();
    const auto w = OpenOptions();
    ClickAndWait(w, "btnIEAdd");
    QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(), said);
}

QTEST_MAIN(TestBrowserOptions)
#include "tst_BrowserOptions.moc"
