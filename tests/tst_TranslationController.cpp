/*
 * Runs translation jobs against a loopback service and checks what the controller and the job
 * report from start to end. Each test gets a new service and a new controller, set to send one
 * request at a time so that counts and order are predictable. A job comes from the controller,
 * RunJob follows it to its end and hands back an outcome, and spies record the signals on the way.
 * Where something must happen while a request is under way, the service is first made slow.
 */
#include "engine/TranslationController.h"
#include "servers/TranslationEngine.h"
#include "support/JobOutcome.h"
#include "support/TestService.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

using TMode = TTestService::TMode;

// The controller and its jobs against the loopback service: when jobs start
// and end, what they report on the way, and quitting in the middle.
class TestTranslationController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void connectionClosedWhenAJobEnds();
    void busyRefusesASecondJob();
    void busyChanged();
    void progressCountsUpToTotal();
    void nothingToSendFinishesLater_data();
    void nothingToSendFinishesLater();
    void nextJobFromTheFinishedHandler();
    void jobDeletedAfterFinished();
    void terminateSendsNoMore();
    void terminateKeepsWhatCameBack();
    void controllerDestroyedMidJob();
    void loopStaysFreeWhileAJobRuns();

private:
    std::unique_ptr<TTestService> FService;
    // Declared after the service, so it is destroyed before it.
    std::unique_ptr<TTranslationController> FController;

    const TTranslationEngine &Engine() const { return FController->Engine(); }
    // A line without spaces to cut at, whose group needs a request to itself.
    QString HalfLine(QChar letter) const { return QString(Engine().MaxUrlLen() / 2 + 10, letter); }
    // The job is deleted some time after it finishes, so tests read the returned outcome and not
    // the job.
    std::optional<TJobOutcome> Translate(const QString &text)
    {
        return RunJob(FController->TranslateText(text, u"en"_s, u"de"_s));
    }
};

// The engine ends each line with CR LF: "first" is sent as "first\r\n" and comes back as
// "FIRST\r\n".
static QString WithCrLf(const QString &line)
{
    return line + u"\r\n"_s;
}

void TestTranslationController::init()
{
    // The old controller goes before the service it talks to is replaced.
    FController.reset();
    FService = std::make_unique<TTestService>();
    FController = std::make_unique<TTranslationController>();
    TServiceSettings settings;
    // The address is known only once the service exists, so the service is created before the
    // settings are applied.
    settings.Address = FService->Address();
    // Well above the delays of 200 to 400 ms used by the slow tests, so a slow reply does not
    // count as a timeout.
    settings.TimeoutMs = 5000;
    settings.Parallel = 1; // one request after another, as these tests follow them
    FController->ApplySettings(settings);
}

// With a limit of L, each line has L / 2 + 10 characters, so two of them already make L + 20 and
// cannot share a request. Two lines therefore mean two requests.
void TestTranslationController::connectionClosedWhenAJobEnds()
{
    // Two requests in one job share a connection; the next job opens another.
    const auto first = Translate(HalfLine(u'a') + u'\n' + HalfLine(u'b'));
    QVERIFY(first);
    QCOMPARE(first->RequestCount, 2);
    QCOMPARE(FService->ConnectionCount(), 1);
    QVERIFY(Translate(u"again"_s));
    QCOMPARE(FService->ConnectionCount(), 2);
}

void TestTranslationController::busyRefusesASecondJob()
{
    // The delay keeps the first job running while the other calls are tried.
    FService->SetMode(TMode::Slow);
    FService->SetSlowMs(300);
    TTranslationJob *job = FController->TranslateText(u"first"_s, u"en"_s, u"de"_s);
    QVERIFY(job);
    QVERIFY(FController->Busy());
    QCOMPARE(FController->TranslateText(u"second"_s, u"en"_s, u"de"_s), nullptr);
    QCOMPARE(FController->TranslatePlan(Engine().PlanText(u"third"_s), u"en"_s, u"de"_s), nullptr);
    // Even an empty text is refused while a job runs, though an idle controller accepts it and
    // returns a job.
    QCOMPARE(FController->TranslateText(QString(), u"en"_s, u"de"_s), nullptr);
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(done->Result, u"FIRST\r\n"_s);
    QVERIFY(!FController->Busy());
    // The refused texts were not queued either: only the first one ever reached the service.
    QCOMPARE(FService->RequestTexts(), QStringList {u"first\r\n"_s});

    FService->SetMode(TMode::Normal);
    const auto after = Translate(u"after"_s);
    QVERIFY(after);
    QCOMPARE(after->Result, u"AFTER\r\n"_s);
}

void TestTranslationController::busyChanged()
{
    QSignalSpy busy(FController.get(), &TTranslationController::busyChanged);
    TTranslationJob *job = FController->TranslateText(u"one"_s, u"en"_s, u"de"_s);
    // The signal is sent from within TranslateText, before the event loop runs again.
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.first().first().toBool(), true);
    // Busy is over by the time anyone else hears of the end.
    bool busyAtTheEnd = true;
    // The flag starts as true, so the check below also fails if this handler is never called.
    connect(job, &TTranslationJob::finished, this, [&] { busyAtTheEnd = FController->Busy(); });
    QVERIFY(RunJob(job));
    QVERIFY(!busyAtTheEnd);
    QCOMPARE(busy.size(), 2);
    QCOMPARE(busy.last().first().toBool(), false);

    // A job with nothing to send is busy too, until it finishes.
    QVERIFY(RunJob(FController->TranslateText(u" "_s, u"en"_s, u"de"_s)));
    QCOMPARE(busy.size(), 4);
    QCOMPARE(busy.at(2).first().toBool(), true);
    QCOMPARE(busy.at(3).first().toBool(), false);
}

void TestTranslationController::progressCountsUpToTotal()
{
    const QString text = HalfLine(u'a') + u'\n' + HalfLine(u'b') + u'\n' + HalfLine(u'c');
    TTranslationJob *job = FController->TranslateText(text, u"en"_s, u"de"_s);
    QVERIFY(job);
    // Three lines, each too long to share a request, make a total of three.
    QCOMPARE(job->Total(), 3);
    QCOMPARE(job->RequestCount(), 1); // the first is on its way
    QSignalSpy progress(job, &TTranslationJob::progress);
    QSignalSpy requests(job, &TTranslationJob::requestFinished);
    QList<int> requestsSentAtEachReply;
    // Records how many requests had been sent when each reply was reported. The first entry is 1
    // and not 2, because the job reports a reply before it sends the next request.
    connect(job, &TTranslationJob::requestFinished, this,
        [&requestsSentAtEachReply, job] { requestsSentAtEachReply.append(job->RequestCount()); });
    const auto done = RunJob(job);
    QVERIFY(done);

    QList<std::pair<int, int>> seen;
    for (const QList<QVariant> &args : std::as_const(progress))
        seen.append({args.at(0).toInt(), args.at(1).toInt()});
    QCOMPARE(seen, (QList<std::pair<int, int>> {{1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(requests.size(), 3);
    for (const QList<QVariant> &args : std::as_const(requests)) {
        // The first argument is the size of the request. One expected value serves all three,
        // since the lines differ only in their letter and have equal length.
        QCOMPARE(args.at(0).value<qsizetype>(),
            Engine().TranslatePiece(WithCrLf(HalfLine(u'a')), u"en"_s, u"de"_s).size());
        QCOMPARE(args.at(1).toBool(), true);
        // The two extra characters are the CR LF: a line of 1010 letters gives "1012 characters
        // back".
        QCOMPARE(args.at(2).toString(), u"%1 characters back"_s.arg(HalfLine(u'a').size() + 2));
    }
    // One request at a time: the next goes only once the one before is back.
    QCOMPARE(requestsSentAtEachReply, (QList<int> {1, 2, 3}));
    QCOMPARE(done->RequestCount, 3);
}

void TestTranslationController::nothingToSendFinishesLater_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces and breaks") << u"  \n\t \r\n"_s << QString();
    const QString word(3000, u'w');
    // There is no place to cut the word, so it is kept as it was, with a line ending added, and
    // does not count towards the total.
    QTest::newRow("one word too long to send") << word << word + u"\r\n"_s;
}

void TestTranslationController::nothingToSendFinishesLater()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    TTranslationJob *job = FController->TranslateText(text, u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy finished(job, &TTranslationJob::finished);
    // The job must not finish inside TranslateText even with nothing to send, or its caller could
    // not connect to finished in time.
    QVERIFY(!job->IsFinished());
    QCOMPARE(finished.size(), 0);
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(done->Result, result);
    QCOMPARE(done->Total, 0);
    QCOMPARE(done->RequestCount, 0);
    QCOMPARE(finished.size(), 1);
    QVERIFY(FService->Requests().isEmpty());
}

void TestTranslationController::nextJobFromTheFinishedHandler()
{
    // The way the command line goes through its files.
    QStringList texts {u"one"_s, u" "_s, u"three"_s};
    QString joined;
    // A std::function, because the lambda calls itself by name. It refers to locals of this test,
    // which stay alive while the check below waits.
    std::function<void()> next = [&] {
        if (texts.isEmpty())
            return;
        // Starting a job here works because the controller is no longer busy when finished is
        // sent; otherwise this would be null.
        TTranslationJob *job = FController->TranslateText(texts.takeFirst(), u"en"_s, u"de"_s);
        QVERIFY(job);
        // The job pointer is captured by value, since the variable is gone by the time the signal
        // comes.
        connect(job, &TTranslationJob::finished, this, [&, job] {
            joined += job->Result() + u'|';
            next();
        });
    };
    next();
    // The blank text in the middle adds only its separator, hence the two bars in a row.
    QTRY_COMPARE(joined, u"ONE\r\n||THREE\r\n|"_s);
    QVERIFY(!FController->Busy());
}

void TestTranslationController::jobDeletedAfterFinished()
{
    QPointer<TTranslationJob> job = FController->TranslateText(u"gone"_s, u"en"_s, u"de"_s);
    QVERIFY(RunJob(job));
    // Deletion comes after finished and not within it, so handlers can still read the job; the
    // pointer turns null later, in the event loop.
    QTRY_VERIFY(job.isNull());
}

void TestTranslationController::terminateSendsNoMore()
{
    FService->SetMode(TMode::Slow);
    FService->SetSlowMs(300);
    QSignalSpy busy(FController.get(), &TTranslationController::busyChanged);
    TTranslationJob *job =
        FController->TranslateText(HalfLine(u'a') + u'\n' + HalfLine(u'b'), u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy finished(job, &TTranslationJob::finished);
    QSignalSpy requests(job, &TTranslationJob::requestFinished);
    // Terminate must find a request under way, so wait until the service has received it.
    QTRY_COMPARE(FService->Requests().size(), 1);

    FController->Terminate();
    // The job ends inside Terminate, without another turn of the event loop.
    QCOMPARE(finished.size(), 1);
    QVERIFY(job->IsFinished());
    // The cancelled request's part keeps its text; the one never sent is not needed.
    QCOMPARE(job->Result(), HalfLine(u'a') + u"\r\n"_s);
    QCOMPARE(job->Total(), 2);
    QCOMPARE(job->RequestCount(), 1);
    // Only the cancelled request counts as failed. The second line stays in the total of 2 but was
    // neither sent nor failed.
    QCOMPARE(job->FailedCount(), 1);
    QCOMPARE(job->FirstFailure(), u"request cancelled"_s);
    QCOMPARE(requests.size(), 1);
    QVERIFY(!FController->Busy());
    QCOMPARE(busy.last().first().toBool(), false);
    // Not being busy is not enough: after Terminate the controller takes no further jobs.
    QCOMPARE(FController->TranslateText(u"later"_s, u"en"_s, u"de"_s), nullptr);

    // Neither the reply on its way nor the second line comes to anything.
    QVERIFY(!finished.wait(700));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(FService->Requests().size(), 1);
}

void TestTranslationController::terminateKeepsWhatCameBack()
{
    // Quitting from a handler of the first reply: that translation stays,
    // the next is never sent.
    TTranslationJob *job = FController->TranslateText(
        HalfLine(u'a') + u'\n' + HalfLine(u'b') + u'\n' + HalfLine(u'c'), u"en"_s, u"de"_s);
    QVERIFY(job);
    // Terminate is called while the job is still reporting its reply, so the job must cope with
    // being ended from within its own signal.
    connect(job, &TTranslationJob::requestFinished, this, [this] { FController->Terminate(); });
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(done->Result, WithCrLf(HalfLine(u'A')));
    QCOMPARE(done->RequestCount, 1);
    // No request was under way when the job was stopped, so unlike in the test above nothing is
    // cancelled and nothing fails.
    QCOMPARE(done->FailedCount, 0);
    QCOMPARE(FService->Requests().size(), 1);
}

void TestTranslationController::controllerDestroyedMidJob()
{
    FService->SetMode(TMode::Slow);
    FService->SetSlowMs(200);
    QPointer<TTranslationJob> job = FController->TranslateText(u"left"_s, u"en"_s, u"de"_s);
    QVERIFY(job);
    QSignalSpy finished(job.data(), &TTranslationJob::finished);
    QTRY_COMPARE(FService->Requests().size(), 1);
    // The job goes with its controller at once and without sending finished, unlike Terminate,
    // which ends it with a result.
    FController.reset();
    QVERIFY(job.isNull());
    QTest::qWait(400); // the reply arrives at nobody
    QCOMPARE(finished.size(), 0);
}

void TestTranslationController::loopStaysFreeWhileAJobRuns()
{
    FService->SetMode(TMode::Slow);
    FService->SetSlowMs(400);
    QElapsedTimer started;
    started.start();
    TTranslationJob *job = FController->TranslateText(u"slow"_s, u"en"_s, u"de"_s);
    QVERIFY(job);
    // The reply takes 400 ms, so returning sooner shows that the call does not wait for it.
    QVERIFY(started.elapsed() < 300);
    QVERIFY(!job->IsFinished());

    bool firedWhileRunning = false;
    // The timer can fire only if the event loop runs, and 50 ms is well before the reply. If the
    // job blocked the loop, it would fire after the end and the flag would stay false.
    QTimer::singleShot(50, this, [&] { firedWhileRunning = !job->IsFinished(); });
    const auto done = RunJob(job);
    QVERIFY(done);
    QCOMPARE(done->Result, u"SLOW\r\n"_s);
    QVERIFY(firedWhileRunning);
}

// Nothing here draws or opens a window, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestTranslationController)
#include "tst_TranslationController.moc"
