/*
 * Checks that harmful input, odd output targets and full disks end in the expected status within
 * bounds on time and memory. Each row of hostileCases_data has its files built by Prepare in a new
 * temporary folder; hostileCases then runs the program, reads the measurements and looks at what
 * became of the output. main gives this executable two roles: with SaveToVariable set it performs
 * one save and ends, otherwise it runs the tests, and hostileCases starts it again in the first
 * role for the window rows. fullDiskSettings runs inside the test process and needs root for its
 * small file system.
 */
#include "options/Registry.h"
#include "options/RegistryFile.h"
#include "support/PassOnErrors.h"
#include "support/TestService.h"
#include "text/SourceFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

// Input meant to take the memory, the time or the files of the user: each
// case runs as a program of its own (quillory-cli, or the window's save of a
// pane in this test's own executable), and its status, time and peak memory
// are measured from outside by GNU time.
class TestHostileInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hostileCases_data();
    void hostileCases();
    void fullDiskSettings();

private:
    QString Path(const QString &name) const { return FDir->filePath(name); }
    void Prepare(const QString &what);

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestService> FService;
    // The descriptor bound at {dir}/out, or -1 when the case has no socket. cleanup closes it and
    // sets -1 again, so that no later case closes a number that has been given out anew.
    int FSocket = -1;
};

namespace {

// Set in the environment of this executable run as the window's save.
constexpr char SaveToVariable[] = "QUILLORY_TEST_SAVE_TO";
const QString SavedText = u"Hello\nworld"_s;
// Put into the link's target beforehand; a target that starts with the new content afterwards
// proves that the save went through the link.
const QByteArray OldContent = "old content\n";

// Uses lstat, so a symbolic link is reported as a link and not as the file it leads to. A path
// with nothing there gives false.
bool IsKind(const QString &path, mode_t kind)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// One chunk of a PNG file: its length, type, data and check sum.
QByteArray PngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    // Counts the data alone, while the check sum below covers type and data. It is written highest
    // byte first: the 13 bytes of an IHDR give 00 00 00 0D.
    const quint32 length = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(char((length >> shift) & 0xFF));
    const QByteArray body = type + data;
    chunk += body;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(char((crc >> shift) & 0xFF));
    return chunk;
}

// A whole, valid PNG of side x side black pixels, one bit each: a few
// hundred kilobytes on disk that decode to side * side pixels.
QByteArray HugePng(int side)
{
    QByteArray header;
    for (int shift = 24; shift >= 0; shift -= 8)
        header.append(char((side >> shift) & 0xFF));
    // Doubling the four bytes gives width and height: 30000 is 00 00 75 30, twice. The explicit 5
    // is needed because the literal contains zero bytes, at which a plain conversion would stop.
    header = header + header + QByteArray("\x01\x00\x00\x00\x00", 5); // 1 bit grey
    z_stream stream = {};
    deflateInit(&stream, 9);
    // For a side of 30000 this is 1 + 3750 = 3751 bytes. The same row is fed to deflate again and
    // again, so the roughly 112 MB of raw data never exist in this process.
    const QByteArray row(1 + (side + 7) / 8, '\0'); // filter byte, then the bits
    QByteArray packed;
    QByteArray buffer(1 << 16, '\0');
    // Runs side + 1 times: the extra round passes no input and asks deflate to finish the stream.
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        stream.next_in = last ? nullptr : reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = last ? 0 : uInt(row.size());
        // A completely filled buffer may mean that more output is waiting, so deflate is called
        // again until some room is left. Only the used part is appended.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", packed)
        + PngChunk("IEND", {});
}

// A file that cannot be opened gives an empty array, like an empty file; the checks on the content
// then fail at the caller.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestHostileInput::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FService = std::make_unique<TTestService>();
}

void TestHostileInput::cleanup()
{
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
    FService.reset();
    FDir.reset();
}

// Always writes doc.html, then adds what the named case needs; an empty name adds nothing more.
// The special targets are all created as {dir}/out.
void TestHostileInput::Prepare(const QString &what)
{
    QFile doc(Path(u"doc.html"_s));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write("<!DOCTYPE html><html><body><p>Hello <b>world</b></p></body></html>");
    doc.close();
    if (what == u"symlink") {
        QFile target(Path(u"target.html"_s));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(OldContent);
        target.close();
        // The link holds a relative name, which is resolved from the folder of the link itself.
        QVERIFY(QFile::link(u"target.html"_s, Path(u"out"_s)));
    } else if (what == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(Path(u"out"_s)).constData(), 0600), 0);
    } else if (what == u"socket") {
        FSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(Path(u"out"_s));
        // Strictly less, so that a zero byte remains after the name in the zeroed structure. A
        // longer path could not be bound.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else if (what == u"attributes") {
        QString attributes;
        // The names run from data-a0 to data-a39999, all different, so a parser cannot drop any as
        // a duplicate.
        for (int i = 0; i < 40000; ++i)
            attributes += u" data-a%1=\"value\""_s.arg(i);
        QFile file(Path(u"hostile.html"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            (u"<!DOCTYPE html><html><body><p"_s + attributes + u">Hello</p></body></html>"_s).toUtf8());
    } else if (what == u"huge png" || what == u"truncated png" || what == u"not a picture") {
        QFile file(Path(u"picture.png"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (what == u"huge png") {
            // 900 million pixels: even at one byte each they would take far more than the 200 MB
            // the row allows, so decoding the picture would fail the case.
            file.write(HugePng(30000));
        } else if (what == u"truncated png") {
            // A real picture that ends in the middle of its data.
            const QByteArray whole = HugePng(2000);
            // The header survives the cut, so the size of 2000 x 2000 can still be read and the
            // fault shows up only in the pixel data.
            file.write(whole.left(whole.size() / 2));
        } else {
            file.write("This is text that only calls itself a picture.\n");
        }
    } else if (what == u"nested") {
        QFile file(Path(u"hostile.html"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each repeat opens two elements and closes neither, so "Hello" comes after 80,000 open
        // tags.
        file.write(
            "<!DOCTYPE html><html><body>" + QByteArray("<div><b>").repeated(40000) + "Hello</body></html>");
    }
}

void TestHostileInput::hostileCases_data()
{
    QTest::addColumn<bool>("window"); // the window's save of a pane, else quillory-cli
    QTest::addColumn<QStringList>("args"); // {dir} is the case's folder
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("input"); // standard input; none when empty
    QTest::addColumn<QString>("output"); // standard output; kept when empty
    QTest::addColumn<bool>("reader"); // a program reads {dir}/out
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("maxSeconds");
    QTest::addColumn<int>("maxMb");
    QTest::addColumn<QString>("outcome"); // what {dir}/out is afterwards

    // Without -o the result goes to standard output, as the full standard output row needs; other
    // rows append their own target.
    const QStringList html {u"--html"_s, u"{dir}/doc.html"_s};
    const QStringList hostile {u"--html"_s, u"{dir}/hostile.html"_s, u"-o"_s, u"{dir}/result.html"_s};
    // quillory-cli
    QTest::newRow("-o a symbolic link")
        << false << html + QStringList {u"-o"_s, u"{dir}/out"_s} << u"symlink"_s << QString() << QString()
        << false << 0 << 30 << 400 << u"link"_s;
    // Opening a pipe for writing normally waits for a reader, so this row has cat read from it.
    QTest::newRow("-o a named pipe") << false << html + QStringList {u"-o"_s, u"{dir}/out"_s} << u"fifo"_s
                                     << QString() << QString() << true << 0 << 30 << 400 << u"fifo"_s;
    QTest::newRow("-o a socket") << false << html + QStringList {u"-o"_s, u"{dir}/out"_s} << u"socket"_s
                                 << QString() << QString() << false << 2 << 30 << 400 << u"socket"_s;
    // /dev/full can be opened but every write to it fails for lack of space. The expected 4 is
    // that write error, where the socket row above expects 2.
    QTest::newRow("-o /dev/full") << false << html + QStringList {u"-o"_s, u"/dev/full"_s} << QString()
                                  << QString() << QString() << false << 4 << 30 << 400 << u"device"_s;
    QTest::newRow("--html to a full standard output")
        << false << html << QString() << QString() << u"/dev/full"_s << false << 4 << 30 << 400 << QString();
    // /dev/zero never ends, so the program has to stop reading by itself before its memory passes
    // the row's bound.
    QTest::newRow("--html /dev/zero") << false << QStringList {u"--html"_s, u"/dev/zero"_s} << QString()
                                      << QString() << QString() << false << 2 << 30 << 400 << QString();
    QTest::newRow("40,000 attributes") << false << hostile << u"attributes"_s << QString() << QString()
                                       << false << 0 << 10 << 400 << QString();
    QTest::newRow("40,000 nested elements")
        << false << hostile << u"nested"_s << QString() << QString() << false << 0 << 10 << 400 << QString();
    // The bound stays at 400 MB although the option asks for a very large limit.
    QTest::newRow("absurd --max-input")
        << false << QStringList {u"--max-input"_s, u"1048576"_s} << QString() << u"/dev/zero"_s << QString()
        << false << 2 << 30 << 400 << QString();
    QTest::newRow("text from an endless pipe") << false << QStringList() << QString() << u"/dev/zero"_s
                                               << QString() << false << 2 << 30 << 400 << QString();
    // Pictures for the text recognition: refused before they are decoded,
    // or as soon as their data fails.
    const QStringList picture {u"--ocr"_s, u"{dir}/picture.png"_s};
    QTest::newRow("--ocr a 30,000 x 30,000 PNG") << false << picture << u"huge png"_s << QString()
                                                 << QString() << false << 2 << 10 << 200 << QString();
    QTest::newRow("--ocr a truncated PNG") << false << picture << u"truncated png"_s << QString() << QString()
                                           << false << 2 << 10 << 200 << QString();
    QTest::newRow("--ocr a text file") << false << picture << u"not a picture"_s << QString() << QString()
                                       << false << 2 << 10 << 200 << QString();
    QTest::newRow("--ocr /dev/zero") << false << QStringList {u"--ocr"_s, u"/dev/zero"_s} << QString()
                                     << QString() << QString() << false << 2 << 10 << 200 << QString();
    // The window's save of a pane: 0 saved, 1 an error shown.
    QTest::newRow("save through a symbolic link")
        << true << QStringList {u"{dir}/out"_s} << u"symlink"_s << QString() << QString() << false << 0 << 30
        << 400 << u"link"_s;
    QTest::newRow("save into a named pipe") << true << QStringList {u"{dir}/out"_s} << u"fifo"_s << QString()
                                            << QString() << true << 0 << 30 << 400 << u"fifo"_s;
    // With no reader the save must end with an error within 10 seconds and not wait for one to
    // come.
    QTest::newRow("save into a pipe nobody reads")
        << true << QStringList {u"{dir}/out"_s} << u"fifo"_s << QString() << QString() << false << 1 << 10
        << 400 << u"fifo"_s;
    QTest::newRow("save onto a socket") << true << QStringList {u"{dir}/out"_s} << u"socket"_s << QString()
                                        << QString() << false << 1 << 30 << 400 << u"socket"_s;
    QTest::newRow("save to /dev/full") << true << QStringList {u"/dev/full"_s} << QString() << QString()
                                       << QString() << false << 1 << 30 << 400 << u"device"_s;
}

void TestHostileInput::hostileCases()
{
    QFETCH(bool, window);
    QFETCH(QStringList, args);
    QFETCH(QString, prepare);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, reader);
    QFETCH(int, status);
    QFETCH(int, maxSeconds);
    QFETCH(int, maxMb);
    QFETCH(QString, outcome);
    Prepare(prepare);
    // A failed QVERIFY inside Prepare returns from Prepare only, so the failure has to be asked
    // for here before going on.
    if (QTest::currentTestFailed())
        return;
    // QFETCH made a local copy, so replacing {dir} in place leaves the data table unchanged.
    for (QString &arg : args)
        arg.replace(u"{dir}"_s, FDir->path());

    QProcess reading;
    // Started before the program under test, so that the pipe gets its reader.
    if (reader) {
        reading.start(u"cat"_s, {Path(u"out"_s)});
        QVERIFY(reading.waitForStarted());
    }

    const QString timeFile = Path(u"time.txt"_s);
    QProcess process;
    // %M is the peak resident memory in kilobytes and %e the elapsed seconds. They go to a file of
    // their own, apart from the error output that is quoted when a status is wrong.
    QStringList command {u"-f"_s, u"%M %e"_s, u"-o"_s, timeFile};
    if (window) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the child alone; this process stays in its role as the test. A window row has a
        // single argument, the path to save to.
        env.insert(QString::fromLatin1(SaveToVariable), args.constFirst());
        process.setProcessEnvironment(env);
        command << QCoreApplication::applicationFilePath();
    } else {
        // QUILLORY_CLI in the environment has to name the program to run.
        command << qEnvironmentVariable("QUILLORY_CLI") << u"--service"_s << FService->Address()
                << u"--from"_s << u"en"_s << u"--to"_s << u"de"_s << args;
    }
    if (!input.isEmpty())
        process.setStandardInputFile(input);
    if (!output.isEmpty())
        process.setStandardOutputFile(output);
    process.start(u"/usr/bin/time"_s, command);
    QVERIFY2(process.waitForStarted(), "GNU time (/usr/bin/time) is needed");
    // Gives the program an end of file at once; otherwise one that reads standard input would wait
    // until the time ran out.
    if (input.isEmpty())
        process.closeWriteChannel();
    // The bound is checked from the measured time; this only keeps a hang
    // from stopping the test.
    const bool ended = process.waitForFinished(maxSeconds * 4000);
    // The wait was four times the row's limit, 120 s for a limit of 30. A run that ends between
    // the two is still reported with its measured time.
    if (!ended)
        process.kill();
    QVERIFY2(ended, "the program did not end");
    const QByteArray err = PassOnErrors(process);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // GNU time ends with the status of the program it ran, so this is that program's own status.
    QVERIFY2(process.exitCode() == status,
        qPrintable(
            u"status %1, not %2: %3"_s.arg(process.exitCode()).arg(status).arg(QString::fromUtf8(err))));

    // GNU time writes a line about a non-zero status ahead of the figures, so the last line is
    // taken. "51200 0.42" would mean 51,200 KB and 0.42 s.
    const QList<QByteArray> measured = ReadAll(timeFile).trimmed().split('\n').constLast().split(' ');
    QCOMPARE(measured.size(), 2);
    const qint64 peakKb = measured[0].toLongLong();
    const double seconds = measured[1].toDouble();
    qInfo("%s: status %d, %.2f s, peak %lld KB", QTest::currentDataTag(), status, seconds, peakKb);
    // toLongLong gives 0 for text that is no number, which the lower bound catches. A limit of 400
    // MB is 409,600 KB.
    QVERIFY2(peakKb > 0 && peakKb < qint64(maxMb) * 1024, qPrintable(u"peak %1 KB"_s.arg(peakKb)));
    QVERIFY2(seconds < maxSeconds, qPrintable(u"%1 s"_s.arg(seconds)));

    const QString out = Path(u"out"_s);
    // The window's save begins with the UTF-16 little-endian byte order mark, the command line's
    // output with the doctype.
    const QByteArray expected = window ? QByteArray("\xFF\xFE", 2) : QByteArray("<!DOCTYPE html>");
    if (outcome == u"link") {
        QVERIFY(IsKind(out, S_IFLNK));
        QVERIFY(ReadAll(Path(u"target.html"_s)).startsWith(expected));
    } else if (outcome == u"fifo") {
        QVERIFY(IsKind(out, S_IFIFO));
        if (reader) {
            // cat ends once the writing side is closed, so its output is complete when it is
            // compared.
            QVERIFY(reading.waitForFinished(10000));
            QVERIFY(reading.readAllStandardOutput().startsWith(expected));
        }
    } else if (outcome == u"socket") {
        QVERIFY(IsKind(out, S_IFSOCK));
    } else if (outcome == u"device") {
        // Still a character device, so the save did not put an ordinary file in its place.
        QVERIFY(IsKind(u"/dev/full"_s, S_IFCHR));
    }
    // A run that failed must not leave a result behind.
    if (status != 0)
        QVERIFY(!QFileInfo::exists(Path(u"result.html"_s)));
}

void TestHostileInput::fullDiskSettings()
{
    // A file system with no room left, as only root can make one.
    const QString config = Path(u"config"_s);
    QVERIFY(QDir().mkpath(config));
    // The mount is tried only as root; a refusal, as in some containers, also skips the test.
    if (::geteuid() != 0
        || ::mount("tmpfs", QFile::encodeName(config).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("needs root to mount a small file system");
    // Runs on every way out, failed checks included. MNT_DETACH releases the mount even while
    // something in it is in use, so cleanup can remove the folder.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(config).constData(), MNT_DETACH); });
    // Made before the disk is filled, so that the settings folder exists and the lack of room hits
    // the writing of the file.
    QVERIFY(QDir().mkpath(config + u"/Quillory"_s));
    QFile filler(config + u"/filler"_s);
    // Unbuffered, so each write reaches the file system and its failure shows in the return value.
    // At 64 KB the loop ends after at most 16 full blocks.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) { }
    filler.close();

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    TRegistry registry;
    QString error;
    const QList<TRegValue> values {{u"LastSrc"_s, REG_DWORD, QByteArray(4, '\1')}};
    QVERIFY(!registry.WriteValues(u"Software\\Quillory\\quillory"_s, values, &error));
    qInfo("%s", qPrintable(error));
    // The system's own wording is looked up, so the check holds in whatever language the messages
    // are.
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
    QVERIFY2(!error.contains(u"another copy"_s), qPrintable(error));
}

// Run with QUILLORY_TEST_SAVE_TO set, the executable saves a pane's text
// there as the window does, and ends with 0 when it was saved, 1 when the
// window would show an error.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Decided before the test object exists; otherwise the child started by hostileCases would run
    // the whole test again.
    if (qEnvironmentVariableIsSet(SaveToVariable)) {
        QString error;
        if (SaveTextFile(qEnvironmentVariable(SaveToVariable), SavedText, &error))
            return 0;
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    TestHostileInput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HostileInput.moc"
