/*
 * Checks the translation history by counting the requests that reach a local test service, whose
 * answers are the source in capitals. A typical test translates once to fill the history, then
 * clears or notes the request count, translates again and compares: no new request means the text
 * came from the history's memory. Other tests read the stored entries back through an asynchronous
 * search. Every test starts with a new service, database and controller. The controller works with
 * a plain pointer to the history, so it has to be destroyed first.
 */
#include "engine/TranslationController.h"
#include "history/History.h"
#include "support/JobOutcome.h"
#include "support/TestService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using TMode = TTestService::TMode;

// The history behind the controller, against the loopback service: what an
// earlier translation saves at the service, and what is kept of each
// translation.
class TestTranslationMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void secondTimeNoRequest_data();
    void secondTimeNoRequest();
    void knownLinesOfANewText();
    void failedPartsNotKept();
    void otherPairOrEngineSent_data();
    void otherPairOrEngineSent();
    void reuseOff();
    void keepOff();
    void kindsRecorded_data();
    void kindsRecorded();
    void secretNeverKept();
    void documentKeptAsNameAndSize();
    void worksheetRunOneEntry();
    void stoppedWhileLookingUp();

private:
    std::unique_ptr<TTestService> FService;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<THistory> FHistory;
    std::unique_ptr<TTranslationController> FController;

    // A line without spaces to cut at, whose group needs a request to itself
    // under the default URL bound of 2000.
    static QString HalfLine(QChar letter) { return QString(1010, letter); }
    // Runs one translation to its end, so its requests can be counted as soon as this returns. The
    // default note stands for a plain text translation.
    std::optional<TJobOutcome> Translate(const QString &text, const QString &from = u"en"_s,
        const QString &to = u"de"_s, const THistoryNote &note = {})
    {
        return RunJob(FController->TranslateText(text, from, to, note));
    }
    // The history's entries, newest first, once everything asked before is done.
    QList<THistoryEntry> Entries()
    {
        // The spy is set up before the search starts, so that an early answer is not missed. The
        // list is the signal's second argument. After ten seconds without an answer the result is
        // an empty list.
        QSignalSpy found(FHistory.get(), &THistory::found);
        FHistory->Search(QString());
        if (!found.wait(10000))
            return {};
        return found.first().at(1).value<QList<THistoryEntry>>();
    }
};

void TestTranslationMemory::init()
{
    // The controller goes before the history it points to, and the history before its directory is
    // replaced below, since the database file lies in it.
    FController.reset();
    FHistory.reset();
    FService = std::make_unique<TTestService>();
    FDir = std::make_unique<QTemporaryDir>();
    FHistory = std::make_unique<THistory>(FDir->filePath(u"history.sqlite"_s));
    FController = std::make_unique<TTranslationController>();
    TServiceSettings settings;
    settings.Address = FService->Address();
    settings.TimeoutMs = 5000;
    // Without retries a failing part costs exactly one request, and without the offline fallback
    // an answer can come only from the service or the memory. The request counts in the tests
    // depend on both.
    settings.Retries = 0;
    settings.OfflineFallback = false;
    FController->ApplySettings(settings);
    FController->SetHistory(FHistory.get());
}

void TestTranslationMemory::cleanup()
{
    FController.reset();
    FHistory.reset();
}

void TestTranslationMemory::secondTimeNoRequest_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a word") << u"Hello"_s;
    QTest::newRow("lines with their white space") << u"  first line\n\nsecond line  \r\nthird\n"_s;
    // Two of these lines make 2020 characters, over the bound of 2000, so the text cannot go out
    // as one request. The second run must still find all its parts.
    QTest::newRow("many requests") << HalfLine(u'a') + u'\n' + HalfLine(u'b') + u'\n' + HalfLine(u'c');
}

void TestTranslationMemory::secondTimeNoRequest()
{
    QFETCH(QString, text);
    const auto first = Translate(text);
    QVERIFY(first);
    QVERIFY(first->RequestCount > 0);
    const qsizetype sent = FService->Requests().size();
    TTranslationJob *job = FController->TranslateText(text, u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy finished(job, &TTranslationJob::finished);
    // Starts at -1, so the check at the end also fails if the handler never ran. The count is
    // taken inside the handler, while the job surely exists; after RunJob the pointer is not used
    // again.
    int memoryLines = -1;
    connect(job, &TTranslationJob::finished, this, [job, &memoryLines] { memoryLines = job->MemoryLines(); });
    const auto second = RunJob(job);
    QVERIFY(second);
    QCOMPARE(FService->Requests().size(), sent);
    QCOMPARE(second->RequestCount, 0);
    QCOMPARE(second->Result, first->Result);
    QVERIFY(memoryLines > 0);
}

// The memory works by line, not by whole text. The indent of "  one" does not hinder the match
// with "one" and is put back in the result, where each line ends in CR LF.
void TestTranslationMemory::knownLinesOfANewText()
{
    QVERIFY(Translate(u"one\ntwo\nthree"_s));
    FService->ClearRequests();
    // The same lines, grouped otherwise: each is known.
    const auto again = Translate(u"three\n  one"_s);
    QVERIFY(again);
    QCOMPARE(FService->Requests().size(), 0);
    QCOMPARE(again->Result, u"THREE\r\n  ONE\r\n"_s);
    // A line not known sends its part.
    QVERIFY(Translate(u"one\nfour"_s));
    QCOMPARE(FService->RequestTexts().size(), 1);
}

void TestTranslationMemory::failedPartsNotKept()
{
    FService->SetMode(TMode::ServerError);
    const auto failed = Translate(u"not translated"_s);
    QVERIFY(failed);
    // The one part failed, so there is no translation to keep. The single request after the
    // service recovers shows that the failure was not stored as an answer.
    QCOMPARE(failed->FailedCount, 1);
    FService->SetMode(TMode::Normal);
    FService->ClearRequests();
    const auto again = Translate(u"not translated"_s);
    QVERIFY(again);
    QCOMPARE(FService->Requests().size(), 1);
    QCOMPARE(again->Result, u"NOT TRANSLATED\r\n"_s);
}

void TestTranslationMemory::otherPairOrEngineSent_data()
{
    // The first translation is always from en to de, and each row changes one of the two codes.
    // Even "auto" counts as another source, so a line stored under en does not answer it.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("another source") << u"fr"_s << u"de"_s;
    QTest::newRow("another destination") << u"en"_s << u"es"_s;
    QTest::newRow("detected source") << u"auto"_s << u"de"_s;
}

void TestTranslationMemory::otherPairOrEngineSent()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(Translate(u"Hello"_s));
    FService->ClearRequests();
    QVERIFY(Translate(u"Hello"_s, from, to));
    QCOMPARE(FService->Requests().size(), 1);
}

void TestTranslationMemory::reuseOff()
{
    QVERIFY(Translate(u"Hello"_s));
    // Switched off only after the first translation was stored: an answer exists, and the request
    // shows that it is not used.
    FHistory->SetReuse(false);
    FService->ClearRequests();
    QVERIFY(Translate(u"Hello"_s));
    QCOMPARE(FService->Requests().size(), 1);
}

void TestTranslationMemory::keepOff()
{
    // Switched off before the first translation, so neither an entry nor a line for the memory is
    // stored.
    FHistory->SetKeep(false);
    QVERIFY(Translate(u"Hello"_s));
    FService->ClearRequests();
    QVERIFY(Translate(u"Hello"_s));
    QCOMPARE(FService->Requests().size(), 1);
    QVERIFY(Entries().isEmpty());
}

void TestTranslationMemory::kindsRecorded_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("text") << int(TEntryKind::Text);
    QTest::newRow("selection") << int(TEntryKind::Selection);
    QTest::newRow("clipboard") << int(TEntryKind::Clipboard);
    QTest::newRow("browser") << int(TEntryKind::Browser);
    QTest::newRow("command line") << int(TEntryKind::CommandLine);
}

void TestTranslationMemory::kindsRecorded()
{
    QFETCH(int, number);
    const auto kind = TEntryKind(number);
    QVERIFY(Translate(u"Good morning"_s, u"en"_s, u"fr"_s, THistoryNote {kind, {}, false}));
    const QList<THistoryEntry> entries = Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Kind, kind);
    QCOMPARE(entries[0].Source, u"Good morning"_s);
    // The entry holds the translation without the final CR LF that a job's result carries.
    QCOMPARE(entries[0].Translation, u"GOOD MORNING"_s);
    QCOMPARE(entries[0].SrcCode, u"en"_s);
    QCOMPARE(entries[0].DstCode, u"fr"_s);
    QCOMPARE(entries[0].Engine, u"web"_s);
    QVERIFY(entries[0].Time.isValid());
}

void TestTranslationMemory::secretNeverKept()
{
    // The last field of the note marks the text as secret. The entries are read before the second
    // translation, whose note has no such mark and so could leave an entry of its own. The request
    // then shows that the secret did not reach the memory either.
    QVERIFY(Translate(u"hunter2"_s, u"en"_s, u"de"_s, THistoryNote {TEntryKind::Clipboard, {}, true}));
    QVERIFY(Entries().isEmpty());
    FService->ClearRequests();
    QVERIFY(Translate(u"hunter2"_s));
    QCOMPARE(FService->Requests().size(), 1);
}

void TestTranslationMemory::documentKeptAsNameAndSize()
{
    const QString runs = u"Title\nFirst paragraph\nSecond"_s;
    TTranslationJob *job = FController->TranslateLines(
        runs, u"en"_s, u"de"_s, THistoryNote {TEntryKind::Document, u"page.html"_s});
    QVERIFY(RunJob(job));
    const QList<THistoryEntry> entries = Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Kind, TEntryKind::Document);
    QCOMPARE(entries[0].Name, u"page.html"_s);
    // The size counts the characters of the source with its line breaks: 5 + 1 + 15 + 1 + 6 = 28.
    QCOMPARE(entries[0].Size, runs.size());
    QVERIFY(entries[0].Source.isEmpty());
    QVERIFY(entries[0].Translation.isEmpty());
    // Its runs went into the memory all the same.
    FService->ClearRequests();
    QVERIFY(RunJob(FController->TranslateLines(runs, u"en"_s, u"de"_s)));
    QCOMPARE(FService->Requests().size(), 0);
}

void TestTranslationMemory::worksheetRunOneEntry()
{
    // Only its address matters: it ties the three translations to one held note. It must live
    // until Release, which ends the run before the entries are read.
    QObject run;
    QVERIFY(FController->Hold(&run, THistoryNote {TEntryKind::Worksheet, u"book.ods / Sheet1"_s}));
    for (const QString &cell : {u"red"_s, u"green"_s, u"red"_s})
        QVERIFY(RunJob(FController->TranslateFor(&run, cell, u"en"_s, u"de"_s)));
    FController->Release(&run);
    // The third cell came from the memory.
    QCOMPARE(FService->Requests().size(), 2);
    const QList<THistoryEntry> entries = Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].Kind, TEntryKind::Worksheet);
    QCOMPARE(entries[0].Name, u"book.ods / Sheet1"_s);
    // The source characters of all three cells, 3 + 5 + 3. The repeated "red" counts again
    // although it cost no request.
    QCOMPARE(entries[0].Size, 11);
}

void TestTranslationMemory::stoppedWhileLookingUp()
{
    TTranslationJob *job = FController->TranslateText(u"stopped"_s, u"en"_s, u"de"_s);
    QVERIFY(job);
    QString result;
    // Both the handler and the spy are attached before Stop, so they see the end of the job
    // however soon it comes. No event loop runs between the start and Stop, which leaves the
    // memory's answer no chance to arrive first.
    connect(job, &TTranslationJob::finished, this, [job, &result] { result = job->Result(); });
    QSignalSpy finished(job, &TTranslationJob::finished);
    // Stopped before the memory answered: nothing is sent.
    job->Stop();
    QTRY_COMPARE(finished.size(), 1);
    // A stopped job gives back the source text for what it did not translate, with the usual line
    // ending.
    QCOMPARE(result, u"stopped\r\n"_s);
    QCOMPARE(FService->Requests().size(), 0);
    QVERIFY(!FController->Busy());
    // The next job is answered as usual.
    QVERIFY(Translate(u"next"_s));
}

QTEST_GUILESS_MAIN(TestTranslationMemory)
#include "tst_TranslationMemory.moc"
