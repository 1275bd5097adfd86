/*
 * Runs the program named by QUILLORY_CLI against a local server whose chunked replies never end.
 * Each part has to fail with the size message, the exit code has to be 3 and the peak memory has
 * to stay under its bound. The program runs under /usr/bin/time, which adds the peak as the last
 * line of standard error, so one captured stream carries both the message and the figure.
 */
#include "support/PassOnErrors.h"
#include "support/RawHttpServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A service whose replies never end costs quillory-cli no more memory than
// the reply limit allows, measured from outside the process.
class TestReplyLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endlessChunkedReplies_data();
    void endlessChunkedReplies();
};

void TestReplyLimit::endlessChunkedReplies_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("parts");

    QTest::newRow("two parts, one at a time") << 1 << 2;
    QTest::newRow("eight parts, four at a time") << 4 << 8;
}

void TestReplyLimit::endlessChunkedReplies()
{
    QFETCH(int, jobs);
    QFETCH(int, parts);
    TRawHttpServer server(TRawHttpServer::TAnswer::EndlessChunks);
    // Lines too long to share a request: one part each.
    QByteArray text;
    // Replacing "xx" by "x " turns the 900 letters into 450 one-letter words, so each line has
    // blanks and is a little over 900 bytes long.
    for (int i = 0; i < parts; ++i)
        text += QByteArray("line ") + QByteArray::number(i) + QByteArray(900, 'x').replace("xx", "x ") + '\n';

    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, config.path());
    QProcess process;
    process.setProcessEnvironment(env);
    // %M is the largest resident set size in kilobytes; time also passes on the exit code of the
    // program it ran, which is checked below.
    process.start(u"/usr/bin/time"_s,
        {u"-f"_s, u"%M"_s, qEnvironmentVariable("QUILLORY_CLI"), u"--service"_s, server.Address(),
            u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s, QString::number(jobs), u"--retries"_s,
            u"0"_s});
    QVERIFY(process.waitForStarted());
    process.write(text);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(240000));

    const QByteArray err = PassOnErrors(process);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 3, err.constData());
    const QByteArray sentence = QByteArray::number(parts) + " of " + QByteArray::number(parts)
        + " parts could not be translated: the reply was larger than 32 MB";
    QVERIFY2(err.contains(sentence), err.constData());
    const QList<QByteArray> lines = err.trimmed().split('\n');
    bool ok = false;
    const qlonglong peakKb = lines.last().trimmed().toLongLong(&ok);
    QVERIFY2(ok, err.constData());
    qInfo("peak memory of quillory-cli: %lld MB", peakKb / 1024);
#ifndef QUILLORY_SANITIZED
    // AddressSanitizer's shadow memory and quarantine say nothing of the
    // program's own.
    QVERIFY2(peakKb < 400 * 1024, qPrintable(u"peak memory %1 MB"_s.arg(peakKb / 1024)));
#endif
    // With no retries each part is asked for once, so the rows expect exactly 2 and 8 requests.
    QCOMPARE(server.Requests().size(), parts);
}

QTEST_GUILESS_MAIN(TestReplyLimit)
#include "tst_ReplyLimit.moc"
