/*
 * Draws known sentences into pictures and checks that recognition gives the same text back, first
 * through the recognizer in this process and then through the command line with --ocr. Results in
 * process arrive by signal, so those tests attach a spy, ask for recognition and let the event
 * loop run until the signal comes. The tests for missing language data point TESSDATA_PREFIX at an
 * empty folder, in this process or in the environment given to the program, and both use the same
 * rows. The last test starts a session bus of its own to see how taking the screen's picture fails
 * without the portal.
 */
#include "ocr/OcrImage.h"
#include "ocr/OcrLanguages.h"
#include "ocr/TextRecognizer.h"
#include "platform/gui/PortalScreenPicture.h"
#include "support/CliRun.h"
#include "support/PrivateSessionBus.h"
#include "support/TestService.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Sentence = u"Reading text from the screen works offline."_s;

// The sentence drawn black on white, or white on a dark background, as a
// screen shows it.
QImage DrawnText(const QString &text, bool dark = false)
{
    // The size is in pixels, not points, so the letters come out equally large whatever the
    // screen's resolution. The tests compare the recognized text exactly, so a change of font or
    // size can change their outcome.
    QFont font(u"DejaVu Serif"_s);
    font.setPixelSize(18);
    QImage image(700, 60, QImage::Format_RGB32);
    image.fill(dark ? QColor(0x20, 0x24, 0x30) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(dark ? QColor(0xe0, 0xe0, 0xe0) : QColor(Qt::black));
    // Drawn as one line without word wrap: a text wider than the 700 pixels would lose its ends at
    // the picture's edges.
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Sets TESSDATA_PREFIX for the scope, and back.
auto TessdataFolder(const QString &folder)
{
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
    // whether it was set is kept separately and the guard can restore either state.
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    const bool had = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    if (!folder.isEmpty())
        qputenv("TESSDATA_PREFIX", folder.toUtf8());
    // The caller must hold the guard in a named variable, or the folder is put back at once. The
    // lambda copies both values because these locals are gone when it runs.
    return qScopeGuard([before, had] {
        if (had)
            qputenv("TESSDATA_PREFIX", before);
        else
            qunsetenv("TESSDATA_PREFIX");
    });
}

} // namespace

// Text recognition of pictures: the recognizer on its thread, quillory-cli
// --ocr, the messages for what is missing (a language's data, the desktop's
// screenshot portal).
class TestTextRecognition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void languages_data();
    void languages();
    void recognizerReadsText();
    void lightTextOnDark();
    void missingLanguage_data();
    void missingLanguage();
    void sizeBounds_data();
    void sizeBounds();
    void cliPrintsText();
    void cliTranslatesText();
    void cliMissingLanguage_data();
    void cliMissingLanguage();
    void missingPortal();
};

void TestTextRecognition::languages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tesseract");
    QTest::addColumn<QString>("package");
    QTest::newRow("detection reads English") << u"auto"_s << u"eng"_s << u"tesseract-ocr-eng"_s;
    QTest::newRow("Spanish") << u"es"_s << u"spa"_s << u"tesseract-ocr-spa"_s;
    QTest::newRow("Catalan") << u"ca"_s << u"cat"_s << u"tesseract-ocr-cat"_s;
    QTest::newRow("French") << u"fr"_s << u"fra"_s << u"tesseract-ocr-fra"_s;
    QTest::newRow("Portuguese") << u"pt"_s << u"por"_s << u"tesseract-ocr-por"_s;
    // The only row where the two names differ in spelling: the underscore of chi_sim becomes a
    // hyphen in the package name.
    QTest::newRow("Chinese, simplified") << u"zh-CN"_s << u"chi_sim"_s << u"tesseract-ocr-chi-sim"_s;
    QTest::newRow("Hebrew by its old code") << u"iw"_s << u"heb"_s << u"tesseract-ocr-heb"_s;
    QTest::newRow("no such language") << u"xx"_s << QString() << QString();
}

void TestTextRecognition::languages()
{
    QFETCH(QString, code);
    QFETCH(QString, tesseract);
    QFETCH(QString, package);
    QCOMPARE(TesseractLanguage(code), tesseract);
    // An unknown code such as xx gives an empty name, and then there is no package to ask about.
    if (!tesseract.isEmpty())
        QCOMPARE(TesseractPackage(tesseract), package);
}

void TestTextRecognition::recognizerReadsText()
{
    TTextRecognizer recognizer;
    QSignalSpy spy(&recognizer, &TTextRecognizer::recognized);
    // Both pictures are handed over before either result is awaited. The number returned by each
    // call comes back as the signal's first argument, which ties a result to its request and shows
    // that they finish in order.
    const int first = recognizer.Recognize(DrawnText(Sentence), u"en"_s);
    const int second = recognizer.Recognize(DrawnText(u"A second picture, the same data."_s), u"en"_s);
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 60000);
    QCOMPARE(spy.at(0).at(0).toInt(), first);
    QCOMPARE(spy.at(1).at(0).toInt(), second);
    const auto result = spy.at(0).at(1).value<TRecognition>();
    QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
    // The recognizer's text has no line break at its end; the command line adds one when it
    // prints.
    QCOMPARE(result.Text, Sentence);
    QCOMPARE(spy.at(1).at(1).value<TRecognition>().Text, u"A second picture, the same data."_s);
}

void TestTextRecognition::lightTextOnDark()
{
    TTextRecognizer recognizer;
    QSignalSpy spy(&recognizer, &TTextRecognizer::recognized);
    recognizer.Recognize(DrawnText(Sentence, true), u"en"_s);
    // This counts only a signal that arrives during the wait, so it relies on the result coming
    // through the event loop and not from within Recognize.
    QVERIFY(spy.wait(60000));
    QCOMPARE(spy.at(0).at(1).value<TRecognition>().Text, Sentence);
}

void TestTextRecognition::missingLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("emptyFolder"); // TESSDATA_PREFIX at a folder without data
    QTest::addColumn<QString>("package");
    // Leaves the environment as it is, so this row holds only on a machine without Catalan data.
    QTest::newRow("Catalan, not installed") << u"ca"_s << false << u"tesseract-ocr-cat"_s;
    QTest::newRow("Spanish, not in the folder") << u"es"_s << true << u"tesseract-ocr-spa"_s;
    QTest::newRow("detection, English not in the folder") << u"auto"_s << true << u"tesseract-ocr-eng"_s;
}

void TestTextRecognition::missingLanguage()
{
    QFETCH(QString, code);
    QFETCH(bool, emptyFolder);
    QFETCH(QString, package);
    QTemporaryDir empty;
    // Declared after the folder and before the recognizer, so at the end of the test the
    // recognizer goes first, then the variable is restored, and the folder is removed last.
    const auto restore = TessdataFolder(emptyFolder ? empty.path() : QString());
    TTextRecognizer recognizer;
    QSignalSpy spy(&recognizer, &TTextRecognizer::recognized);
    recognizer.Recognize(DrawnText(Sentence), code);
    QVERIFY(spy.wait(30000));
    const auto result = spy.at(0).at(1).value<TRecognition>();
    // The package is given on its own for the program to use and again inside the message for the
    // user to read.
    QCOMPARE(result.MissingPackage, package);
    QVERIFY2(result.Error.contains(package), qPrintable(result.Error));
    QVERIFY(result.Text.isEmpty());
}

void TestTextRecognition::sizeBounds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a 4K screen") << QSize(3840, 2160) << false;
    // About 33 million pixels, still accepted; the 30,000 by 30,000 row has 900 million.
    QTest::newRow("a wide 8K screen") << QSize(7680, 4320) << false;
    QTest::newRow("30,000 x 30,000") << QSize(30000, 30000) << true;
    // Only a million pixels, fewer than the 4K screen's 8.3 million, yet refused: the length of a
    // side counts as well as the area.
    QTest::newRow("one very long side") << QSize(100000, 10) << true;
    QTest::newRow("no size") << QSize(0, 0) << true;
}

void TestTextRecognition::sizeBounds()
{
    QFETCH(QSize, size);
    QFETCH(bool, refused);
    // RefuseOcrSize answers with a reason, empty when the size is fine. It needs only the size, so
    // the huge rows never allocate a picture.
    QCOMPARE(!RefuseOcrSize(size).isEmpty(), refused);
}

void TestTextRecognition::cliPrintsText()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"sentence.png"_s);
    QVERIFY(DrawnText(Sentence).save(file));
    const TCliRun run = RunCli({u"--ocr"_s, file});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    QCOMPARE(QString::fromUtf8(run.Out), Sentence + u'\n');
}

// With --to the text is translated: the loopback service answers in upper
// case.
void TestTextRecognition::cliTranslatesText()
{
    TTestService service;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"sentence.png"_s);
    QVERIFY(DrawnText(Sentence).save(file));
    const TCliRun run = RunCli({u"--engine"_s, u"web"_s, u"--service"_s, service.Address(), u"--ocr"_s, file,
        u"--from"_s, u"en"_s, u"--to"_s, u"de"_s});
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    // Upper case shows that the text went through the service and was not just printed as read.
    // Trimming takes off the line ending.
    QCOMPARE(QString::fromUtf8(run.Out).trimmed(), Sentence.toUpper());
}

void TestTextRecognition::cliMissingLanguage_data()
{
    // Sharing the rows keeps both tests in step; the column names must match what each of them
    // fetches.
    missingLanguage_data();
}

void TestTextRecognition::cliMissingLanguage()
{
    QFETCH(QString, code);
    QFETCH(bool, emptyFolder);
    QFETCH(QString, package);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"sentence.png"_s);
    QVERIFY(DrawnText(Sentence).save(file));
    QTemporaryDir empty;
    // The variable goes only into the program's environment, so this process needs no guard.
    // Starting from the system's environment keeps everything else the program may need.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (emptyFolder)
        env.insert(u"TESSDATA_PREFIX"_s, empty.path());
    const TCliRun run = RunCli({u"--ocr"_s, file, u"--from"_s, code}, {}, env);
    // A failure has its own exit code, names the package on the error stream and leaves the output
    // empty, so nothing wrong is passed on to a reader of the output.
    QCOMPARE(run.ExitCode, 2);
    QVERIFY2(run.Err.contains(package.toUtf8()), run.Err.constData());
    QVERIFY(run.Out.isEmpty());
}

// On a session bus without the desktop portal the screen's picture fails
// at once, saying what to install; nothing waits for it.
void TestTextRecognition::missingPortal()
{
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QSKIP("needs dbus-daemon");
    // A bus that starts no service: the portal installed here is not there.
    QTemporaryDir dir;
    QFile config(dir.filePath(u"bus.conf"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // There is no service directory in this configuration, so the bus has nothing to start on
    // request. The policy allows all sending and owning, so the call fails because the portal is
    // absent and not because it is forbidden.
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                 "</policy></busconfig>\n");
    // Closing writes out what is buffered; the bus must find the whole file when it starts.
    config.close();
    TPrivateSessionBus bus;
    QVERIFY(bus.Start(config.fileName()));
    TPortalScreenPicture picture;
    QSignalSpy failed(&picture, &TScreenPicture::failed);
    QSignalSpy taken(&picture, &TScreenPicture::taken);
    picture.Take();
    // The failure must not come from within Take, so a caller that connects just after the call
    // still hears of it.
    QVERIFY(failed.isEmpty());
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).value<TScreenPicture::TFailure>(), TScreenPicture::TFailure::NoPortal);
    const QString message = failed.at(0).at(1).toString();
    QVERIFY2(message.contains(u"org.freedesktop.portal.Screenshot"_s), qPrintable(message));
    QVERIFY2(message.contains(u"xdg-desktop-portal"_s), qPrintable(message));
    QVERIFY(taken.isEmpty());
}

// Drawing text with QFont needs a GUI application, so the variant without one would not do here.
QTEST_MAIN(TestTextRecognition)
#include "tst_TextRecognition.moc"
