/*
 * Checks how hotkeys become GNOME accelerators, how GSettings list text is parsed and written, and
 * how the two keybindings are added and removed. The text checks call static functions alone,
 * while the others run the real gsettings program as a child process. initTestCase must come
 * first, since it points the settings at a temporary directory and finds out whether GNOME's
 * schema is installed; tests that need the schema skip without it. The settings file is shared by
 * the tests, so those that change the list reset it at their end.
 */
#include "platform/gui/GnomeKeybindings.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString MediaKeys = u"org.gnome.settings-daemon.plugins.media-keys"_s;
const QString CustomKeybinding = u"org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"_s;

// Gives the trimmed output of one gsettings run. A successful set prints nothing and so gives an
// empty string, which "(failed)" keeps apart from a failure.
QString Gsettings(const QStringList &arguments)
{
    QProcess gsettings;
    // The spy is connected before the start so that the end of a quick run is not missed. A
    // program that cannot be started never emits finished, so that case waits the full 10 seconds
    // and then gives "(failed)".
    QSignalSpy finished(&gsettings, &QProcess::finished);
    gsettings.start(u"gsettings"_s, arguments);
    if (!finished.wait(10000) || gsettings.exitCode() != 0)
        return u"(failed)"_s;
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

} // namespace

// GNOME's custom keybindings for the two hotkeys, written through gsettings
// into a settings file of the test's own (GSettings' keyfile backend).
class TestGnomeKeybindings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void accelerator_data();
    void accelerator();
    void parseList_data();
    void parseList();
    void formatListReadBack_data();
    void formatListReadBack();
    void gnomeSession_data();
    void gnomeSession();
    void addAndRemoveKeepOthers_data();
    void addAndRemoveKeepOthers();
    void noGsettings();

private:
    // Holds the settings file, and also serves noGsettings as a PATH without programs.
    QTemporaryDir FConfig;
    bool FSchema = false;
};

void TestGnomeKeybindings::initTestCase()
{
    QVERIFY(FConfig.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig.path()));
    // Child processes inherit both variables, so they must be set before the first gsettings run;
    // otherwise the tests would write to the user's real settings.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    // Compares whole lines, so the longer name of the custom-keybinding schema does not count as a
    // match. After a failed run the only line is "(failed)" and FSchema stays false.
    FSchema = Gsettings({u"list-schemas"_s}).split(u'\n').contains(MediaKeys);
}

void TestGnomeKeybindings::accelerator_data()
{
    QTest::addColumn<QString>("hotkey");
    QTest::addColumn<QString>("accelerator");
    QTest::newRow("ctrl shift function key") << u"Ctrl + Shift + F9"_s << u"<Control><Shift>F9"_s;
    QTest::newRow("letter in lower case") << u"Ctrl + Alt + T"_s << u"<Control><Alt>t"_s;
    QTest::newRow("digit") << u"Alt + 5"_s << u"<Alt>5"_s;
    QTest::newRow("bare function key") << u"F12"_s << u"F12"_s;
    QTest::newRow("no hotkey") << u"None"_s << QString();
}

void TestGnomeKeybindings::accelerator()
{
    QFETCH(QString, hotkey);
    QFETCH(QString, accelerator);
    QCOMPARE(TGnomeKeybindings::Accelerator(hotkey), accelerator);
}

void TestGnomeKeybindings::parseList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("list");
    // gsettings prints an empty list of strings with its type in front, as there is no element to
    // tell it from.
    QTest::newRow("empty, typed") << u"@as []"_s << QStringList();
    QTest::newRow("empty") << u"[]"_s << QStringList();
    QTest::newRow("two") << u"['/a/', '/b/']"_s << QStringList {u"/a/"_s, u"/b/"_s};
    // GVariant text puts a string holding a single quote into double quotes, so both forms have to
    // be understood.
    QTest::newRow("double quotes") << u"[\"/it's/\"]"_s << QStringList {u"/it's/"_s};
    QTest::newRow("escaped quote") << u"['/it\\'s/']"_s << QStringList {u"/it's/"_s};
}

void TestGnomeKeybindings::parseList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, list);
    QCOMPARE(TGnomeKeybindings::ParseList(text), list);
}

void TestGnomeKeybindings::formatListReadBack_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::newRow("empty") << QStringList();
    QTest::newRow("one") << QStringList {u"/org/x/custom0/"_s};
    QTest::newRow("quote and backslash") << QStringList {u"/a'b\\c/"_s, u"/d/"_s};
}

// What is written reads back the same, through GSettings itself.
void TestGnomeKeybindings::formatListReadBack()
{
    QFETCH(QStringList, list);
    QCOMPARE(TGnomeKeybindings::ParseList(TGnomeKeybindings::FormatList(list)), list);
    // The comparison above needs no schema and has already run; only the trip through gsettings is
    // skipped.
    if (!FSchema)
        QSKIP("needs the schemas of GNOME's settings daemon");
    QCOMPARE(Gsettings({u"set"_s, MediaKeys, u"custom-keybindings"_s, TGnomeKeybindings::FormatList(list)}),
        QString());
    QCOMPARE(TGnomeKeybindings::ParseList(Gsettings({u"get"_s, MediaKeys, u"custom-keybindings"_s})), list);
    Gsettings({u"reset"_s, MediaKeys, u"custom-keybindings"_s});
}

void TestGnomeKeybindings::gnomeSession_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("gnome");
    // The variable is a list separated by colons, and GNOME may stand anywhere in it.
    QTest::newRow("GNOME") << u"GNOME"_s << true;
    QTest::newRow("Ubuntu's") << u"ubuntu:GNOME"_s << true;
    QTest::newRow("Classic") << u"GNOME-Classic:GNOME"_s << true;
    QTest::newRow("KDE") << u"KDE"_s << false;
    QTest::newRow("none") << QString() << false;
}

void TestGnomeKeybindings::gnomeSession()
{
    QFETCH(QString, desktop);
    QFETCH(bool, gnome);
    const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
    const bool found = TGnomeKeybindings::IsGnomeSession();
    // Put back before the comparison, because a failing QCOMPARE returns from the function at
    // once.
    qputenv("XDG_CURRENT_DESKTOP", before);
    QCOMPARE(found, gnome);
}

void TestGnomeKeybindings::addAndRemoveKeepOthers_data()
{
    QTest::addColumn<QStringList>("others");
    QTest::newRow("no others") << QStringList();
    QTest::newRow("the user's own") << QStringList {
        u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"_s};
}

// Add puts both keybindings in the list after the others, with their
// commands and keys; Remove takes them out and resets them; the others stay.
void TestGnomeKeybindings::addAndRemoveKeepOthers()
{
    QFETCH(QStringList, others);
    if (!FSchema)
        QSKIP("needs the schemas of GNOME's settings daemon");
    Gsettings({u"set"_s, MediaKeys, u"custom-keybindings"_s, TGnomeKeybindings::FormatList(others)});
    TGnomeKeybindings keys;
    // The space in the path makes the stored command need quotes around the program.
    keys.SetCliPath(u"/opt/my programs/quillory-cli"_s);
    QSignalSpy failed(&keys, &TGnomeKeybindings::failed);
    keys.Read();
    QTRY_COMPARE(keys.State(), TGnomeKeybindings::TState::Absent);

    keys.Add(u"Ctrl + Shift + F9"_s, u"Ctrl + Alt + T"_s);
    // Add must leave the old state at once; the QTRY that follows could otherwise pass on a state
    // from before the change.
    QCOMPARE(keys.State(), TGnomeKeybindings::TState::Unknown);
    QTRY_COMPARE(keys.State(), TGnomeKeybindings::TState::Present);
    QVERIFY(!keys.Busy());
    const QString show = TGnomeKeybindings::ShowHidePath();
    const QString trans = TGnomeKeybindings::TranslatePath();
    QCOMPARE(TGnomeKeybindings::ParseList(Gsettings({u"get"_s, MediaKeys, u"custom-keybindings"_s})),
        others + QStringList({show, trans}));
    // The value is '/opt/my programs/quillory-cli' --show-hide, and gsettings adds the outer
    // double quotes because it contains single ones.
    QCOMPARE(Gsettings({u"get"_s, CustomKeybinding + u':' + show, u"command"_s}),
        u"\"'/opt/my programs/quillory-cli' --show-hide\""_s);
    // The schema has no fixed path, so gsettings wants it as schema:path.
    QCOMPARE(Gsettings({u"get"_s, CustomKeybinding + u':' + trans, u"binding"_s}), u"'<Control><Alt>t'"_s);

    // Added again (a Save with other keys): the list keeps one of each.
    keys.Add(u"F8"_s, u"F9"_s);
    QTRY_COMPARE(keys.State(), TGnomeKeybindings::TState::Present);
    QCOMPARE(TGnomeKeybindings::ParseList(Gsettings({u"get"_s, MediaKeys, u"custom-keybindings"_s})),
        others + QStringList({show, trans}));
    QCOMPARE(Gsettings({u"get"_s, CustomKeybinding + u':' + show, u"binding"_s}), u"'F8'"_s);

    keys.Remove();
    QTRY_COMPARE(keys.State(), TGnomeKeybindings::TState::Absent);
    QCOMPARE(TGnomeKeybindings::ParseList(Gsettings({u"get"_s, MediaKeys, u"custom-keybindings"_s})), others);
    // After the reset the key gives its default, an empty string printed as two quotes.
    QCOMPARE(Gsettings({u"get"_s, CustomKeybinding + u':' + show, u"command"_s}), u"''"_s);
    QVERIFY(failed.isEmpty());
    Gsettings({u"reset"_s, MediaKeys, u"custom-keybindings"_s});
}

// Without gsettings there is nothing to offer, and it is said.
void TestGnomeKeybindings::noGsettings()
{
    const QByteArray path = qgetenv("PATH");
    // Read has to look for gsettings while PATH names only the temporary directory. PATH is
    // restored before the wait, so later code finds its programs again.
    qputenv("PATH", QFile::encodeName(FConfig.path()));
    TGnomeKeybindings keys;
    QSignalSpy failed(&keys, &TGnomeKeybindings::failed);
    keys.Read();
    qputenv("PATH", path);
    QTRY_COMPARE(keys.State(), TGnomeKeybindings::TState::Unavailable);
    QCOMPARE(failed.count(), 1);
}

// Runs without a display, but with the event loop that QProcess and the waiting macros need.
QTEST_GUILESS_MAIN(TestGnomeKeybindings)
#include "tst_GnomeKeybindings.moc"
