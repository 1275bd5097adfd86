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
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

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

private:
    std::unique_ptr<TFmTrans> OpenOptions();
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
    FService.reset();
    FConfig.reset();
}

std::unique_ptr<TFmTrans> TestBrowserOptions::OpenOptions()
{
    auto w = std::make_unique<TFmTrans>();
    Ctl<TQuSpeedButton>(w, "btnOption")->Click();
    Ctl<TOptionsPage>(w, "qupnlOption")->SetProgramFolder(qEnvironmentVariable("QUILLORY_PROGRAM_FOLDER"));
    return w;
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

    Ctl<TQuSpeedButton>(w, "btnIEAdd")->Click();
    QCOMPARE(enabled(), (QList<bool> {false, true, true, false}));
    QVERIFY(ToolbarEntryExists());
    QCOMPARE(Ctl<QLabel>(w, "lblBrowsers")->text(),
        u"Set up for: Chromium. Chromium takes the extension when it is next started."_s);

    Ctl<TQuSpeedButton>(w, "btnIEAdd2")->Click();
    QCOMPARE(enabled(), (QList<bool> {false, true, false, true}));
    QCOMPARE(MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Translate by Quillory"_s}));

    Ctl<TQuSpeedButton>(w, "btnIEDel")->Click();
    Ctl<TQuSpeedButton>(w, "btnIEDel2")->Click();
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
    Ctl<TQuSpeedButton>(w, "btnIEAdd2")->Click();
    {
        TRegistry reg;
        QVERIFY(reg.DeleteKey(BrowserMenuKeyPath + u"\\Translate by Quillory"_s));
    }
    Ctl<TQuSpeedButton>(w, "btnText")->Click();
    Ctl<TQuSpeedButton>(w, "btnOption")->Click();
    QVERIFY(Ctl<TQuSpeedButton>(w, "btnIEAdd2")->isEnabled());
    QVERIFY(!Ctl<TQuSpeedButton>(w, "btnIEDel2")->isEnabled());
    Ctl<TQuSpeedButton>(w, "btnIEAdd2")->Click();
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
    QCOMPARE(MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Translate by Quillory"_s}));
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

QTEST_MAIN(TestBrowserOptions)
#include "tst_BrowserOptions.moc"
