/*
 * Checks what is stored and which files appear when the browser button and menu are added,
 * refreshed and removed. Each test works on fresh folders: the stored entries follow the
 * environment variables set before it, while the browser functions are given the same folders
 * through Places(). A browser is faked by its folder, or by an executable file on the search path.
 * The tests call the functions with a program folder and then read the results back through
 * TRegistry, directory listings and parsed JSON.
 */
#include "browser/BrowserAdditions.h"
#include "browser/BrowserEntries.h"
#include "options/Registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Adding and removing the browser button and menu: the stored entries and
// the browsers' files, with the home and configuration folders in a
// throw-away folder. A browser counts as installed here when its folder is
// there; the search path holds no browser.
class TestBrowserAdditions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void packagesBesideTheProgram();
    void nothingWrittenAtStartWithoutEntries();
    void onlyOptionsEntryAtStart();
    void languageChangedBetweenStarts();
    void programMoved();
    void addReplacesEntriesUnderOtherNames();
    void buttonEntry();
    void removeLeavesNoFileOfOurs();
    void nothingForBrowsersNotInstalled();
    void firefoxProfiles();
    void hostManifests();

private:
    QString Home() const { return FDir->path() + u"/home"_s; }
    QString Config() const { return FDir->path() + u"/config"_s; }
    TBrowserPlaces Places() const { return {Home(), Config()}; }
    void InstallBrowsers();
    // The MenuExt subkeys as (name, default value, markers).
    QStringList MenuExtKeys() const;
    QString DefaultValue(const QString &name) const;
    // Every file below the browsers' folders.
    QStringList BrowserFiles() const;
    static QJsonObject ReadJson(const QString &fileName);

    QString FProgram;
    // Parent of home, config and bin. The path helpers above dereference it, so they can be used
    // just between init() and cleanup().
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestBrowserAdditions::init()
{
    FProgram = qEnvironmentVariable("QUILLORY_PROGRAM_FOLDER");
    // A failure here makes Qt Test skip the test function, before any folder or variable has been
    // set up.
    QVERIFY(!FProgram.isEmpty());
    FDir = std::make_unique<QTemporaryDir>();
    for (const QString &folder : {u"home"_s, u"config"_s, u"bin"_s})
        QDir(FDir->path()).mkpath(folder);
    qputenv("HOME", QFile::encodeName(Home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config()));
    // Replaces the search path instead of extending it, so a browser installed on the machine
    // can't be found there and change the results.
    qputenv("PATH", QFile::encodeName(FDir->path() + u"/bin"_s));
}

void TestBrowserAdditions::cleanup()
{
    FDir.reset();
}

void TestBrowserAdditions::InstallBrowsers()
{
    QDir().mkpath(Config() + u"/chromium"_s);
    QDir().mkpath(Home() + u"/.mozilla/firefox/abcd.default-esr"_s);
    QFile ini(Home() + u"/.mozilla/firefox/profiles.ini"_s);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // IsRelative=1 makes Path count from the folder of profiles.ini, so it names the profile
    // folder made above.
    ini.write("[Profile0]\nName=default-esr\nIsRelative=1\nPath=abcd.default-esr\nDefault=1\n\n"
              "[General]\nStartWithLastProfile=1\nVersion=2\n");
}

// A missing key gives an empty list, and opening with false keeps the look itself from creating
// it. Sorting makes the comparisons independent of the stored order.
QStringList TestBrowserAdditions::MenuExtKeys() const
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    QStringList names;
    if (reg.OpenKey(BrowserMenuKeyPath, false))
        reg.GetKeyNames(names);
    names.sort();
    return names;
}

QString TestBrowserAdditions::DefaultValue(const QString &name) const
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The empty name addresses the key's default value; "(none)" keeps a missing key apart from
    // one whose value is empty.
    return reg.OpenKey(BrowserMenuKeyPath + u'\\' + name, false) ? reg.ReadString(QString()) : u"(none)"_s;
}

QStringList TestBrowserAdditions::BrowserFiles() const
{
    QStringList files;
    for (const QString &root : QStringList {Config() + u"/chromium"_s, Home() + u"/.mozilla"_s}) {
        // Hidden files are included, and a root that does not exist simply yields nothing, so this
        // also works without InstallBrowsers().
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(FDir->path()).relativeFilePath(it.next()));
    }
    // InstallBrowsers() and firefoxProfiles() write this file themselves, so it says nothing about
    // the additions.
    files.removeAll(u"home/.mozilla/firefox/profiles.ini"_s);
    files.sort();
    return files;
}

QJsonObject TestBrowserAdditions::ReadJson(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// ---------------------------------------------------------------- tests

void TestBrowserAdditions::packagesBesideTheProgram()
{
    const TExtensionFiles files = FindExtensionFiles(FProgram);
    QCOMPARE(files.crx, QDir(FProgram).filePath(u"browser/quillory.crx"_s));
    QCOMPARE(files.xpi, QDir(FProgram).filePath(u"browser/quillory.xpi"_s));
    QFile id(FProgram + u"/browser/extension-id"_s);
    QVERIFY(id.open(QIODevice::ReadOnly));
    QCOMPARE(files.chromiumId, QString::fromLatin1(id.readAll().trimmed()));
    QCOMPARE(files.chromiumId.size(), 32);

    // An installation: bin/ beside share/quillory/browser.
    const QString prefix = FDir->path() + u"/usr"_s;
    QVERIFY(QDir().mkpath(prefix + u"/bin"_s));
    QVERIFY(QDir().mkpath(prefix + u"/share/quillory/browser"_s));
    // Just the crx is copied, without extension-id or the xpi, so the id checked below can't come
    // from that file, and the missing xpi must give an empty path.
    QVERIFY(QFile::copy(files.crx, prefix + u"/share/quillory/browser/quillory.crx"_s));
    const TExtensionFiles installed = FindExtensionFiles(prefix + u"/bin"_s);
    // Both sides are made canonical because the path found may go through bin/.. and still mean
    // the same file.
    QCOMPARE(QFileInfo(installed.crx).canonicalFilePath(),
        QFileInfo(prefix + u"/share/quillory/browser/quillory.crx"_s).canonicalFilePath());
    QCOMPARE(installed.chromiumId, files.chromiumId);
    QVERIFY(installed.xpi.isEmpty());
    QVERIFY(FindExtensionFiles(FDir->path()).crx.isEmpty());
    QCOMPARE(CrxExtensionId(files.xpi), QString());
}

void TestBrowserAdditions::nothingWrittenAtStartWithoutEntries()
{
    InstallBrowsers();
    // Both browsers are present here, so the lack of files can't be put down to a missing browser;
    // it must come from the lack of stored entries.
    RefreshBrowserAdditions(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram, Places());
    QVERIFY(!QFileInfo::exists(Config() + u"/Quillory/user.reg"_s));
    QVERIFY(!QFileInfo::exists(Config() + u"/Quillory/machine.reg"_s));
    QCOMPARE(BrowserFiles(), QStringList());
}

// The translate entry deleted by hand: both are made anew.
void TestBrowserAdditions::onlyOptionsEntryAtStart()
{
    InstallBrowsers();
    {
        TRegistry reg;
        QVERIFY(reg.OpenKey(BrowserMenuKeyPath + u"\\Old options"_s, true));
        reg.WriteString(QString(), u"/old/quillory-browser-host"_s);
        // The marker is a value whose presence, not its content, tells which kind of entry this
        // is; the key's name plays no part.
        reg.WriteString(IEMenuOptionMarker, QString());
    }
    QCOMPARE(FindMenuExtEntry(false), QString());
    RefreshBrowserAdditions(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram, Places());
    QCOMPARE(MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Translate by Quillory"_s}));
    QCOMPARE(FindMenuExtEntry(true), u"Options of Quillory"_s);
    QCOMPARE(FindMenuExtEntry(false), u"Translate by Quillory"_s);
    QVERIFY(!BrowserFiles().isEmpty());
}

void TestBrowserAdditions::languageChangedBetweenStarts()
{
    InstallBrowsers();
    AddBrowserMenu(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram, Places());
    RefreshBrowserAdditions(u"Optionen von Quillory"_s, u"Mit Quillory übersetzen"_s, FProgram, Places());
    // Two keys, not four: the entries under the former captions are replaced by those in the new
    // language.
    QCOMPARE(MenuExtKeys(), (QStringList {u"Mit Quillory übersetzen"_s, u"Optionen von Quillory"_s}));
    QCOMPARE(ReadBrowserState().translate, u"Mit Quillory übersetzen"_s);
    QCOMPARE(ReadBrowserState().options, u"Optionen von Quillory"_s);
}

// After a move, the entries, the host manifests and Chromium's entry name
// the new folder.
void TestBrowserAdditions::programMoved()
{
    InstallBrowsers();
    const QString moved = FDir->path() + u"/moved"_s;
    QVERIFY(QDir().mkpath(moved + u"/browser"_s));
    // The refresh looks for the packages in the new folder, so the host and both of them are
    // copied there in the same layout.
    for (const QString &name :
        {u"quillory-browser-host"_s, u"browser/quillory.crx"_s, u"browser/quillory.xpi"_s})
        QVERIFY(QFile::copy(FProgram + u'/' + name, moved + u'/' + name));
    AddBrowserButton(FProgram, Places());
    AddBrowserMenu(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram, Places());

    RefreshBrowserAdditions(u"Options of Quillory"_s, u"Translate by Quillory"_s, moved, Places());
    const QString host = moved + u"/quillory-browser-host"_s;
    QCOMPARE(DefaultValue(u"Options of Quillory"_s), host);
    QCOMPARE(DefaultValue(u"Translate by Quillory"_s), host);
    QCOMPARE(ReadJson(Places().ChromiumHostManifest()).value(u"path"_s).toString(), host);
    QCOMPARE(ReadJson(Places().FirefoxHostManifest()).value(u"path"_s).toString(), host);
    // Chromium's external entry is a file named after the extension id, which is read here from
    // the moved package.
    const QString id = FindExtensionFiles(moved).chromiumId;
    QCOMPARE(ReadJson(Places().ChromiumExternalFolder() + u'/' + id + u".json"_s)
                 .value(u"external_crx"_s)
                 .toString(),
        moved + u"/browser/quillory.crx"_s);
}

void TestBrowserAdditions::addReplacesEntriesUnderOtherNames()
{
    {
        TRegistry reg;
        for (const auto &[name, marker] : {std::pair {u"Traduire avec Quillory"_s, IEMenuTransMarker},
                 std::pair {u"Options de Quillory"_s, IEMenuOptionMarker}}) {
            // One reg opens several keys in turn. The leading backslash starts each path at the
            // root; without it the path would be taken from the key still open.
            QVERIFY(reg.OpenKey(u'\\' + BrowserMenuKeyPath + u'\\' + name, true));
            reg.WriteString(marker, QString());
        }
        // Someone else's entry, without a marker of ours, stays.
        QVERIFY(reg.OpenKey(u'\\' + BrowserMenuKeyPath + u"\\Other tool"_s, true));
        reg.WriteString(QString(), u"/other"_s);
    }
    AddBrowserMenu(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram, Places());
    QCOMPARE(
        MenuExtKeys(), (QStringList {u"Options of Quillory"_s, u"Other tool"_s, u"Translate by Quillory"_s}));
}

void TestBrowserAdditions::buttonEntry()
{
    QVERIFY(!ToolbarEntryExists());
    AddBrowserButton(FProgram, Places());
    QVERIFY(ToolbarEntryExists());
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    QVERIFY(reg.OpenKey(BrowserToolbarKeyPath, false));
    // The entry is a value with a type but no bytes; that it exists is all that counts.
    QCOMPARE(reg.GetDataType(IEBandGuid), REG_BINARY);
    QCOMPARE(reg.DataSize(IEBandGuid), 0);
    QVERIFY(ReadBrowserState().button);
    RemoveBrowserButton(FProgram, Places());
    QVERIFY(!ToolbarEntryExists());
    QVERIFY(!ReadBrowserState().button);
}

void TestBrowserAdditions::removeLeavesNoFileOfOurs()
{
    InstallBrowsers();
    // A file of another extension stays.
    QVERIFY(QDir().mkpath(Config() + u"/chromium/External Extensions"_s));
    QFile other(Config() + u"/chromium/External Extensions/ppppppppppppppppppppppppppppppp.json"_s);
    QVERIFY(other.open(QIODevice::WriteOnly));
    // This file lies in the same folder and has the same keys as our own entry, so removal can't
    // simply clear the folder.
    other.write("{\"external_crx\":\"/opt/other/other.crx\",\"external_version\":\"1\"}");
    other.close();

    const TBrowserSetup setup = AddBrowserButton(FProgram, Places());
    QVERIFY(setup.chromium && setup.firefox);
    QCOMPARE(setup.firefoxProfiles, 1);
    AddBrowserMenu(u"Options of Quillory"_s, u"Translate by Quillory"_s, FProgram, Places());
    // The foreign file, Chromium's host manifest and external entry, Firefox's host manifest, and
    // the xpi in the one profile: 1 + 2 + 2 = 5.
    QCOMPARE(BrowserFiles().size(), 5);

    // The menu still needs the extension.
    RemoveBrowserButton(FProgram, Places());
    QCOMPARE(BrowserFiles().size(), 5);
    // Both additions share the same files; with the menu removed as well, no addition is left and
    // they go.
    RemoveBrowserMenu(FProgram, Places());
    QCOMPARE(BrowserFiles(),
        QStringList {u"config/chromium/External Extensions/ppppppppppppppppppppppppppppppp.json"_s});
    QCOMPARE(MenuExtKeys(), QStringList());
}

void TestBrowserAdditions::nothingForBrowsersNotInstalled()
{
    // Having no browser is no failure: the stored button entry is made, no error is reported, and
    // no browser folder is created.
    const TBrowserSetup setup = AddBrowserButton(FProgram, Places());
    QVERIFY(!setup.chromium);
    QVERIFY(!setup.firefox);
    QVERIFY(setup.errors.isEmpty());
    QVERIFY(ToolbarEntryExists());
    QVERIFY(!QFileInfo::exists(Config() + u"/chromium"_s));
    QVERIFY(!QFileInfo::exists(Home() + u"/.mozilla"_s));

    // Only Chromium, found on the search path.
    QFile chromium(FDir->path() + u"/bin/chromium"_s);
    QVERIFY(chromium.open(QIODevice::WriteOnly));
    chromium.close();
    // An empty file with the execute bit is enough, because the search goes by name and
    // permission.
    QVERIFY(chromium.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const TBrowserSetup chromiumOnly = AddBrowserButton(FProgram, Places());
    QVERIFY(chromiumOnly.chromium);
    QVERIFY(!chromiumOnly.firefox);
    QVERIFY(!QFileInfo::exists(Home() + u"/.mozilla"_s));
    QVERIFY(BrowsersSetUp(Places()).chromium);
    QVERIFY(!BrowsersSetUp(Places()).firefox);
}

void TestBrowserAdditions::firefoxProfiles()
{
    const QString firefox = Home() + u"/.mozilla/firefox"_s;
    const QString elsewhere = FDir->path() + u"/elsewhere/profile"_s;
    for (const QString &folder :
        QStringList {firefox + u"/rel.default"_s, firefox + u"/Profiles/second"_s, elsewhere})
        QVERIFY(QDir().mkpath(folder));
    QFile ini(firefox + u"/profiles.ini"_s);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Covers relative and absolute paths, a nested folder, a profile whose folder is missing, and
    // an Install section that names rel.default a second time.
    ini.write("[Install4F96D1932A9F858E]\nDefault=rel.default\nLocked=1\n\n"
              "[Profile2]\nName=gone\nIsRelative=1\nPath=gone.profile\n\n"
              "[Profile1]\nName=second\nIsRelative=1\nPath=Profiles/second\n\n"
              "[Profile0]\nName=default\nIsRelative=1\nPath=rel.default\nDefault=1\n\n"
              "[Profile3]\nName=absolute\nIsRelative=0\nPath="
        + QFile::encodeName(elsewhere) + "\n\n[General]\nStartWithLastProfile=1\n");
    ini.close();

    const TBrowserSetup setup = AddBrowserMenu(u"O"_s, u"T"_s, FProgram, Places());
    // Four profiles are listed, but gone.profile has no folder and is left out, and rel.default
    // counts once although two sections name it.
    QCOMPARE(setup.firefoxProfiles, 3);
    QFile xpi(FProgram + u"/browser/quillory.xpi"_s);
    QVERIFY(xpi.open(QIODevice::ReadOnly));
    const QByteArray package = xpi.readAll();
    for (const QString &profile :
        QStringList {firefox + u"/rel.default"_s, firefox + u"/Profiles/second"_s, elsewhere}) {
        QFile placed(profile + u"/extensions/"_s + FirefoxExtensionId + u".xpi"_s);
        QVERIFY2(placed.open(QIODevice::ReadOnly), qPrintable(placed.fileName()));
        QCOMPARE(placed.readAll(), package);
    }
    QVERIFY(!QFileInfo::exists(firefox + u"/gone.profile"_s));
    // No button was added in this test, so removing the menu alone is enough to take the files
    // away.
    RemoveBrowserMenu(FProgram, Places());
    QCOMPARE(BrowserFiles(), QStringList());
}

void TestBrowserAdditions::hostManifests()
{
    InstallBrowsers();
    AddBrowserButton(FProgram, Places());
    // The manifests need an absolute path for the host on Linux, whatever form FProgram has.
    const QString host = QDir(FProgram).absoluteFilePath(u"quillory-browser-host"_s);
    const QString id = FindExtensionFiles(FProgram).chromiumId;

    const QJsonObject chromium =
        ReadJson(Config() + u"/chromium/NativeMessagingHosts/"_s + BrowserHostName + u".json"_s);
    QCOMPARE(chromium.value(u"name"_s).toString(), BrowserHostName);
    QCOMPARE(chromium.value(u"path"_s).toString(), host);
    QCOMPARE(chromium.value(u"type"_s).toString(), u"stdio"_s);
    // Chromium names its callers by origin, with the closing slash, and Firefox by extension id;
    // each manifest must lack the other browser's key.
    QCOMPARE(
        chromium.value(u"allowed_origins"_s).toArray(), (QJsonArray {u"chrome-extension://%1/"_s.arg(id)}));
    QVERIFY(!chromium.contains(u"allowed_extensions"_s));

    const QJsonObject firefox =
        ReadJson(Home() + u"/.mozilla/native-messaging-hosts/"_s + BrowserHostName + u".json"_s);
    QCOMPARE(firefox.value(u"name"_s).toString(), BrowserHostName);
    QCOMPARE(firefox.value(u"path"_s).toString(), host);
    QCOMPARE(firefox.value(u"allowed_extensions"_s).toArray(), (QJsonArray {FirefoxExtensionId}));
    QVERIFY(!firefox.contains(u"allowed_origins"_s));

    const QJsonObject external = ReadJson(Config() + u"/chromium/External Extensions/"_s + id + u".json"_s);
    QCOMPARE(external.value(u"external_crx"_s).toString(),
        QDir(FProgram).absoluteFilePath(u"browser/quillory.crx"_s));
    // Chromium wants a version beside external_crx for a local package. The value is not fixed
    // here, so a new version does not break the test.
    QVERIFY(!external.value(u"external_version"_s).toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestBrowserAdditions)
#include "tst_BrowserAdditions.moc"
