/*
 * Runs quillory-cli --html on a page and checks the exit code, both output streams and, where it
 * matters, the texts that were sent. Small pages are written by the tests and compared with the
 * whole expected output, while a long manual is parsed before and after and compared by text and
 * elements. The test service answers in upper case, so a translated run is easy to tell from one
 * left alone. Exit code 0 stands for a full translation, 2 for refused arguments and 3 for parts
 * that failed.
 */
#include "document/DocumentTranslation.h"
#include "document/HtmlDocument.h"
#include "support/CliRun.h"
#include "support/DocumentFixture.h"
#include "support/TestService.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// quillory-cli --html: a document translated run by run, without a window.
class TestCliHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void toStandardOutput_data();
    void toStandardOutput();
    void toFile();
    void badArguments_data();
    void badArguments();
    void failedRequests();
    void markupPastTheBounds_data();
    void markupPastTheBounds();
    void manualComesBackWhole_data();
    void manualComesBackWhole();
    void throughApertium_data();
    void throughApertium();

private:
    using TRun = TCliRun;
    TRun Run(const QStringList &args);
    QString WriteFile(const QString &name, const QByteArray &bytes);

    std::unique_ptr<TTestService> FService;
    // Unlike the service, this directory is kept for the whole class, so rows write over each
    // other's in.html.
    QTemporaryDir FDir;
};

// The arguments of a test follow the service address and the language pair, so a test names only
// what is its own.
TestCliHtml::TRun TestCliHtml::Run(const QStringList &args)
{
    return RunCli(
        QStringList {u"--service"_s, FService->Address(), u"--from"_s, u"en"_s, u"--to"_s, u"de"_s} + args,
        {}, QProcessEnvironment::systemEnvironment(), 60000);
}

// Takes bytes and not a QString, so that a test can write a file that is not UTF-8, as toFile()
// does. WriteOnly empties an existing file first, so a name can be used again by the next row.
QString TestCliHtml::WriteFile(const QString &name, const QByteArray &bytes)
{
    const QString fileName = FDir.filePath(name);
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return fileName;
}

void TestCliHtml::init()
{
    // The variable names the program to run; checking it here fails each test with a clear cause
    // before a run is tried.
    QVERIFY(!qEnvironmentVariable("QUILLORY_CLI").isEmpty());
    FService = std::make_unique<TTestService>();
}

void TestCliHtml::toStandardOutput_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::addColumn<QString>("body");
    QTest::newRow("echoing") << TTestService::TMode::Normal
                             << u"<p>HELLO <a href=\"again.html\">WORLD</a> AGAIN</p>"_s;
    // In this mode the service puts a piece of markup with an ampersand before each run of text.
    // It must come out as text, so its angle brackets and ampersand are escaped. The body has
    // three runs, and one arg() call fills all three places marked %1.
    QTest::newRow("public") << TTestService::TMode::Public
                            << u"<p>%1HELLO <a href=\"again.html\">%1WORLD</a> %1AGAIN</p>"_s.arg(
                                   u"&lt;i&gt;&amp;amp;&lt;/i&gt;"_s);
}

void TestCliHtml::toStandardOutput()
{
    QFETCH(TTestService::TMode, mode);
    QFETCH(QString, body);
    FService->SetMode(mode);
    const QString in = WriteFile(u"in.html"_s,
        "<!DOCTYPE html><html><head><title>t</title><script>var s = 'x';</script></head>"
        "<body><p>Hello <a href=\"again.html\">world</a> again</p></body></html>");
    const TRun run = Run({u"--html"_s, in});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Err, QByteArray());
    // The four runs go out in one request, a line each: the title, then the link's text, then the
    // text around the link. The script's content is not among them.
    QCOMPARE(FService->RequestTexts(), QStringList {u"t\r\nworld\r\nHello\r\nagain\r\n"_s});
    // The title is a run of its own, so in public mode it carries the mark once as well.
    const QString title = mode == TTestService::TMode::Normal ? u"T"_s : u"&lt;i&gt;&amp;amp;&lt;/i&gt;T"_s;
    // Besides the texts, two things change: the html element gets the target language, and the
    // head gets a UTF-8 charset in first place. The script and the link's address stay as they
    // were.
    QCOMPARE(QString::fromUtf8(run.Out),
        u"<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>"_s + title
            + u"</title><script>var s = "
              u"'x';</script></head>"
              "<body>"_s
            + body + u"</body></html>"_s);
}

void TestCliHtml::toFile()
{
    // The byte E9 is é in Latin-1, but followed by "<" it is not valid UTF-8, so the command has
    // to read this file in another encoding than the one it writes.
    const QString in = WriteFile(u"latin.htm"_s, "<p>Caf\xE9</p>");
    const QString out = FDir.filePath(u"out.htm"_s);
    const TRun run = Run({u"--html"_s, in, u"-o"_s, out});
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, QByteArray());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The source is a lone paragraph; the parser supplies html, head and body, and the output has
    // them written out.
    QCOMPARE(QString::fromUtf8(file.readAll()),
        u"<html lang=\"de\"><head><meta charset=\"utf-8\"></head><body><p>CAFÉ</p></body></html>"_s);
}

void TestCliHtml::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("missing file") << QStringList {u"--html"_s, u"/nonexistent/in.html"_s};
    QTest::newRow("-o without --html") << QStringList {u"-o"_s, u"out.html"_s};
    QTest::newRow("other files too") << QStringList {u"--html"_s, u"a.html"_s, u"b.txt"_s};
}

void TestCliHtml::badArguments()
{
    QFETCH(QStringList, args);
    const TRun run = Run(args);
    QCOMPARE(run.ExitCode, 2);
    QVERIFY(!run.Err.isEmpty());
    // The refusal comes before any text is sent, so nothing reaches the service.
    QCOMPARE(FService->RequestTexts(), QStringList {});
}

void TestCliHtml::failedRequests()
{
    FService->SetMode(TTestService::TMode::ServerError);
    const QString in = WriteFile(u"in.html"_s, "<p>Hello</p>");
    const TRun run = Run({u"--html"_s, in});
    QCOMPARE(run.ExitCode, 3);
    // The document comes out untranslated rather than not at all.
    QVERIFY(run.Out.contains("<p>Hello</p>"));
    // The page has a single run, hence 1 of 1, and the message passes on the status the service
    // gave.
    QCOMPARE(run.Err,
        QByteArray(
            "quillory-cli: 1 of 1 parts could not be translated: the service answered 500 Internal Server "
            "Error.\n"));
}

void TestCliHtml::markupPastTheBounds_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("said");
    QByteArray attributes;
    for (int i = 0; i < 130; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    // One div and 599 more make 600 levels, and 600 less the bound of 512 gives the 88 in the
    // message.
    QTest::newRow("600 levels deep") << "<div>" + QByteArray("<div>").repeated(599)
            + "<p>Hello</p>" << QByteArray("88 tags nested deeper than 512 levels (the text inside kept)");
    // The loop made a0 to a129, so 130 less 128 leaves 2 to report.
    QTest::newRow("130 attributes") << "<p" + attributes + ">Hello</p>"
                                    << QByteArray("2 attributes after the first 128 of a tag");
    // Each of the first attributes, such as " a0=1", takes 5 bytes, so 40 bytes are exactly the
    // eight from a0 to a7 and none is cut in half.
    QTest::newRow("within the bounds")
        << QByteArray("<div><p" + attributes.left(40) + ">Hello</p></div>") << QByteArray();
}

// Markup past the parser's bounds is left out as browsers leave it out, and
// said; the text inside it is translated all the same.
void TestCliHtml::markupPastTheBounds()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, said);
    const QString in = WriteFile(u"in.html"_s, html);
    const TRun run = Run({u"--html"_s, in});
    QCOMPARE(run.ExitCode, 0);
    // The match begins at the end of the opening tag, so it holds whether or not the paragraph has
    // attributes.
    QVERIFY2(run.Out.contains(">HELLO</p>"), run.Out.constData());
    if (said.isEmpty()) {
        QCOMPARE(run.Err, QByteArray());
    } else {
        QCOMPARE(run.Err,
            "quillory-cli: " + in.toUtf8() + ": markup past the parser's bounds was left out: " + said
                + "\n");
    }
}

void TestCliHtml::manualComesBackWhole_data()
{
    QTest::addColumn<TTestService::TMode>("mode");
    QTest::newRow("echoing") << TTestService::TMode::Normal;
    QTest::newRow("public") << TTestService::TMode::Public;
}

void TestCliHtml::manualComesBackWhole()
{
    QFETCH(TTestService::TMode, mode);
    FService->SetMode(mode);
    const QString in = QStringLiteral(QUILLORY_TEST_DATA "/html/python-policy.html");
    QFile file(in);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Source and output go through the same parser, so what it adds or mends is the same on both
    // sides and does not count as a difference.
    const THtmlDocument source(QString::fromUtf8(file.readAll()));
    const TRun run = Run({u"--html"_s, in});
    const THtmlDocument translated(QString::fromUtf8(run.Out));
    QVERIFY(!translated.Body()->InnerText().isEmpty());
    // The service changes the case and, in public mode, adds marks, so both texts are put through
    // the same two steps before they are compared. What is left to differ would be words lost,
    // added or moved.
    QCOMPARE(TTestService::Unmark(CompactText(translated.Body()->InnerText(), true)),
        TTestService::Unmark(CompactText(source.Body()->InnerText(), true)));
    // The head says UTF-8 now; the body's elements are those of the manual.
    QCOMPARE(ElementTree(*translated.Body()), ElementTree(*source.Body()));
    // In this mode the service refuses some of the manual's requests, yet the comparisons above
    // still hold, because a failed part keeps its source text. The counts are matched as any
    // number, so the test does not depend on how the manual is split up.
    if (mode == TTestService::TMode::Public) {
        QCOMPARE(run.ExitCode, 3);
        QVERIFY2(QRegularExpression(u"^quillory-cli: \\d+ of \\d+ parts could not be translated: the service "
                                    "answered 500 Internal Server Error\\.\\n$"_s)
                     .match(QString::fromUtf8(run.Err))
                     .hasMatch(),
            run.Err.constData());
    } else {
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Err, QByteArray());
    }
}

void TestCliHtml::throughApertium_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("body");
    // The same sentence in both rows: the engine marks a word with "#", and without the option
    // that sign is taken out before the text is written.
    QTest::newRow("marks left out")
        << QStringList {} << u"<p>Dónde es la canal?</p><p>Lo copia a <code>/bin</code> ahora.</p>"_s;
    QTest::newRow("marks kept") << QStringList {u"--mark-unknown"_s}
                                << u"<p>Dónde es la #canal?</p><p>Lo copia a <code>/bin</code> ahora.</p>"_s;
}

// With Apertium: the title and the lang translated too, code kept, the
// doctype kept, unknown words marked only when asked, and nothing said
// about programs left running.
void TestCliHtml::throughApertium()
{
    QFETCH(QStringList, options);
    QFETCH(QString, body);
    const QString in = WriteFile(u"in.html"_s,
        "<!DOCTYPE html><html lang=\"en\"><head><title>The house</title></head><body>"
        "<p>Where is the station?</p><p>Copy it to <code>/bin</code> now.</p></body></html>");
    // Run() would add the test service and German as the target, so the command line is put
    // together here. This needs Apertium with its English to Spanish pair on the computer.
    const TRun run = RunCli(
        QStringList {u"--engine"_s, u"apertium"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s, u"--html"_s, in}
            + options,
        {}, QProcessEnvironment::systemEnvironment(), 120000);
    // Compared before the exit code, so that when a run fails the report shows what the command
    // said.
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(run.Out),
        u"<!DOCTYPE html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>La casa</title></head><body>"_s
            + body + u"</body></html>"_s);
}

QTEST_GUILESS_MAIN(TestCliHtml)
#include "tst_CliHtml.moc"
