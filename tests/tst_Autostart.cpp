/*
 * Checks how commands to run at login are stored as desktop entry files, read back and handed to
 * programs. A fresh temporary folder becomes XDG_CONFIG_HOME before each test and each data row,
 * and the calls under test must follow that variable. Tables supply the refused names, the command
 * conversions, the escapes and the launchers. The launcher test ties it all together: it writes an
 * entry for a small script, lets a launcher or generator read it, and compares the resulting
 * arguments with those meant.
 */
#include "platform/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The XDG autostart entries that keep the programs started at login, on a
// throw-away config folder, read back by the real launchers.
class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void entries();
    void entryNames_data();
    void entryNames();
    void entryFile();
    void commands_data();
    void commands();
    void escapes_data();
    void escapes();
    void autostartLaunchers_data();
    void autostartLaunchers();

private:
    std::unique_ptr<QTemporaryDir> FDir;
};

void TestAutostart::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir->path()));
}

// Destroying the QTemporaryDir deletes it with its contents, so entries from one row can't be seen
// by the next; entryNames() relies on this when it expects Names() to be empty.
void TestAutostart::cleanup()
{
    FDir.reset();
}

void TestAutostart::entries()
{
    TXdgAutostart autostart;
    QVERIFY(autostart.IsAvailable());
    QCOMPARE(TXdgAutostart::Folder(), FDir->path() + u"/autostart"_s);
    QVERIFY(!autostart.Exists(u"Quillory"_s));
    QCOMPARE(autostart.ReadCommand(u"Quillory"_s), std::nullopt);
    QVERIFY(!autostart.Remove(u"Quillory"_s));
    QVERIFY(autostart.Names().isEmpty());

    QVERIFY(autostart.WriteCommand(u"Quillory"_s, u"\"/opt/q/quillory\" Start"_s));
    QVERIFY(autostart.WriteCommand(u"Another"_s, u"/usr/bin/other"_s));
    QVERIFY(autostart.Exists(u"QUILLORY"_s));
    QCOMPARE(autostart.ReadCommand(u"quillory"_s), u"\"/opt/q/quillory\" Start"_s);
    QCOMPARE(autostart.ReadCommand(u"Another"_s), u"\"/usr/bin/other\""_s);
    QCOMPARE(autostart.Names(), (QStringList {u"Another"_s, u"Quillory"_s}));

    // Rewriting under another case keeps the one file.
    QVERIFY(autostart.WriteCommand(u"QUILLORY"_s, u"\"/opt/q/quillory\""_s));
    QCOMPARE(autostart.Names(), (QStringList {u"Another"_s, u"Quillory"_s}));
    QCOMPARE(autostart.ReadCommand(u"Quillory"_s), u"\"/opt/q/quillory\""_s);
    // The mask 0x0FFF drops Qt's owner bits, 0x4000 and 0x2000 here, and leaves user, group and
    // other: 0x0400, 0x0200, 0x0040 and 0x0004, which is mode 0644.
    QCOMPARE(int(QFile::permissions(TXdgAutostart::EntryPath(u"Quillory"_s)) & 0x0FFF),
        int(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup
            | QFileDevice::ReadOther));

    QVERIFY(autostart.Remove(u"quillory"_s));
    QVERIFY(!autostart.Exists(u"Quillory"_s));
    QCOMPARE(autostart.Names(), QStringList {u"Another"_s});
}

void TestAutostart::entryNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("a path") << u"../escape"_s;
    // QString keeps all three characters, while a path passed to the system as a C string would
    // end at the NUL and name just "a".
    QTest::newRow("a NUL") << (u"a"_s + QChar(0) + u"b"_s);
}

// A name that is no file name of its own is never written or read.
void TestAutostart::entryNames()
{
    QFETCH(QString, name);
    TXdgAutostart autostart;
    QCOMPARE(TXdgAutostart::EntryPath(name), QString());
    QString error;
    QVERIFY(!autostart.WriteCommand(name, u"/bin/true"_s, &error));
    QVERIFY(error.contains(u"autostart entry"_s));
    QVERIFY(!autostart.Exists(name));
    QCOMPARE(autostart.ReadCommand(name), std::nullopt);
    QVERIFY(!autostart.Remove(name));
    QVERIFY(autostart.Names().isEmpty());
    // Joined to the autostart folder, "../escape" would give escape.desktop one level up, directly
    // in FDir.
    QVERIFY(!QFile::exists(FDir->path() + u"/escape.desktop"_s));
}

void TestAutostart::entryFile()
{
    TXdgAutostart autostart;
    QVERIFY(autostart.WriteCommand(u"Quillory"_s, u"\"/opt/my apps/quillory\" Start"_s));
    QFile file(TXdgAutostart::Folder() + u"/Quillory.desktop"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
        QByteArray("[Desktop Entry]\nType=Application\nName=Quillory\nExec=\"/opt/my apps/quillory\" Start\n"
                   "Terminal=false\nX-GNOME-Autostart-enabled=true\n"));
    file.close();

    // Written by another tool: other groups and spacing around the sign.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first Exec line belongs to another group, so a reader that ignored group headers would
    // return /wrong.
    file.write("[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nName=Q\nExec = /usr/bin/q --flag\n");
    file.close();
    QCOMPARE(autostart.ReadCommand(u"Quillory"_s), u"\"/usr/bin/q\" --flag"_s);
}

void TestAutostart::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("argv");

    QTest::newRow("quoted program, argument")
        << u"\"/opt/q/quillory\" Start"_s << u"\"/opt/q/quillory\" Start"_s
        << QStringList {u"/opt/q/quillory"_s, u"Start"_s};
    QTest::newRow("bare program") << u"/usr/bin/q"_s << u"\"/usr/bin/q\""_s << QStringList {u"/usr/bin/q"_s};
    QTest::newRow("bare program, argument")
        << u"/usr/bin/q Start"_s << u"\"/usr/bin/q\" Start"_s << QStringList {u"/usr/bin/q"_s, u"Start"_s};
    QTest::newRow("spaces in the path") << u"\"/my apps/q\" Start"_s << u"\"/my apps/q\" Start"_s
                                        << QStringList {u"/my apps/q"_s, u"Start"_s};
    QTest::newRow("shell characters in the path")
        << u"\"/a $b `c` \\d/q\""_s << u"\"/a \\$b \\`c\\` \\\\d/q\""_s << QStringList {u"/a $b `c` \\d/q"_s};
    // A percent sign starts a field code in Exec, so a literal one is doubled: 5% is stored as 5%%
    // and splits back into 5%.
    QTest::newRow("percent signs") << u"\"/100%/q\" 5%"_s << u"\"/100%%/q\" 5%%"_s
                                   << QStringList {u"/100%/q"_s, u"5%"_s};
}

// A command becomes an Exec value that launchers split into the argv meant,
// and reads back as the same command.
void TestAutostart::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, exec);
    QFETCH(QStringList, argv);
    QCOMPARE(TXdgAutostart::ExecFromCommand(command), exec);
    QCOMPARE(TXdgAutostart::ExecArguments(exec), argv);
    const QString back = TXdgAutostart::CommandFromExec(exec);
    // A bare program has gained quotes by now, so back is not compared with command as text; it is
    // converted again and judged by the arguments it yields.
    QCOMPARE(TXdgAutostart::ExecArguments(TXdgAutostart::ExecFromCommand(back)), argv);
}

void TestAutostart::escapes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << u"Quillory"_s << u"Quillory"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"a\\\\b"_s;
    // A raw line break would end the key's line in the entry file, so it is stored as a backslash
    // and n.
    QTest::newRow("line breaks and tabs") << u"a\nb\tc\rd"_s << u"a\\nb\\tc\\rd"_s;
    // Space after the equals sign is ignored by readers, so a leading space must become \s; the
    // one between a and b can stay.
    QTest::newRow("leading space") << u" a b"_s << u"\\sa b"_s;
}

void TestAutostart::escapes()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(TXdgAutostart::EscapeValue(value), escaped);
    QCOMPARE(TXdgAutostart::UnescapeValue(escaped), value);
}

void TestAutostart::autostartLaunchers_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("folderName");

    const QString gio = u"gio"_s;
    const QString dex = u"dex"_s;
    const QString systemd = u"/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"_s;
    const QString spaces = u"my apps, l'été"_s;
    QTest::newRow("gio launch, spaces") << gio << spaces;
    QTest::newRow("dex, spaces") << dex << spaces;
    QTest::newRow("systemd generator, spaces") << systemd << spaces;
    // The escapes of the format for $ " ` and \ are read right by GLib;
    // dex and systemd's generator have their own ideas about them.
    QTest::newRow("gio launch, shell characters") << gio << u"a $HOME \"q\" `x` back\\slash"_s;
}

// The entry starts the program with the same argv whatever reads it, also
// for a path with spaces.
void TestAutostart::autostartLaunchers()
{
    QFETCH(QString, launcher);
    QFETCH(QString, folderName);
    const QString folder = FDir->path() + u'/' + folderName;
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + u"/quillory"_s;
    const QString argvFile = FDir->path() + u"/argv.txt"_s;
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Records $0 and the arguments, one per line. The output file lies outside folderName, so the
    // double quotes here need not cope with that row's shell characters.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + QFile::encodeName(argvFile) + "\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    TXdgAutostart autostart;
    QVERIFY(autostart.WriteCommand(u"Quillory"_s, u"\""_s + program + u"\" Start"_s));
    const QString entry = TXdgAutostart::Folder() + u"/Quillory.desktop"_s;
    const QStringList expected {program, u"Start"_s};
    const auto exec = TXdgAutostart::ReadExec(u"Quillory"_s);
    QVERIFY(exec.has_value());
    QCOMPARE(TXdgAutostart::ExecArguments(*exec), expected);

    // The entry itself has been checked by now, so that part runs even where the launcher is
    // absent.
    if (!QFileInfo::exists(launcher) && QStandardPaths::findExecutable(launcher).isEmpty())
        QSKIP("launcher not installed");

    if (launcher.endsWith(u"generator"_s)) {
        // The generator writes a user service whose ExecStart must name the
        // same argv; systemd-analyze would need a running manager, so the
        // line is read with systemd's quoting rules here.
        const QString out = FDir->path() + u"/units"_s;
        QVERIFY(QDir().mkpath(out));
        QProcess gen;
        // A generator takes three output folders, for normal, early and late units; giving one
        // folder for all makes the place of the unit predictable.
        gen.start(launcher, {out, out, out});
        QVERIFY(gen.waitForFinished(30000));
        QFile unit(out + u"/app-Quillory@autostart.service"_s);
        QVERIFY2(unit.open(QIODevice::ReadOnly), qPrintable(QDir(out).entryList().join(u' ')));
        // Hides the outer exec, the entry's value. It stays empty if no ExecStart line turns up,
        // and the comparison of args then fails.
        QString exec;
        for (const QByteArray &line : unit.readAll().split('\n'))
            if (line.startsWith("ExecStart="))
                exec = QString::fromUtf8(line.mid(10));
        // A leading colon is systemd's prefix against environment variable substitution, not part
        // of the path.
        if (exec.startsWith(u':'))
            exec.remove(0, 1);
        QStringList args;
        QString current;
        // inArg is kept apart from current being empty, so that "" counts as an argument while
        // repeated spaces add none.
        bool quoted = false, inArg = false;
        for (qsizetype i = 0; i < exec.size(); ++i) {
            const QChar c = exec[i];
            if (c == u'\\' && i + 1 < exec.size()) {
                // The increment consumes the escaped character: my\sapps gives "my apps", and \"
                // gives a quote that does not toggle quoted.
                const QChar e = exec[++i];
                current += e == u's' ? u' ' : e;
                inArg = true;
            } else if (c == u'"') {
                quoted = !quoted;
                inArg = true;
            } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += u'%';
                ++i;
            } else if (c == u' ' && !quoted) {
                if (inArg)
                    args.append(current);
                current.clear();
                inArg = false;
            } else {
                current += c;
                inArg = true;
            }
        }
        // The last argument has no space after it to close it.
        if (inArg)
            args.append(current);
        QCOMPARE(args, expected);
        return;
    }

    QProcess launch;
    if (launcher == u"gio"_s)
        launch.start(launcher, {u"launch"_s, entry});
    else
        launch.start(launcher, {entry});
    QVERIFY(launch.waitForFinished(30000));
    // The launcher may end before the program has run. The shell creates the file before printf
    // fills it, hence the size check, and the short wait lets the remaining lines arrive.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(argvFile) && QFileInfo(argvFile).size() > 0, 10000);
    QTest::qWait(100);
    QFile result(argvFile);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()).split(u'\n', Qt::SkipEmptyParts), expected);
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_Autostart.moc"
