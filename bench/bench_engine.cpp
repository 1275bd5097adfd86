// Figures of the translation engine:
//  1. One 200 KB line of words planned as a long piece and sent, with replies
//     that come back at once, so what is measured is the engine's own work;
//     and the same cut made step by step for comparison.
//  2. TranslateText of 1 MB of mixed text against the loopback service, one
//     request at a time and four at a time: the engine's CPU per request.
//  3. The same with 100 ms added to every answer: the wall time of four
//     requests in flight against one.
//  4. quillory-cli translating the same text against the loopback service,
//     one request at a time and four at a time: the CPU of the whole process
//     per request, its own start included.
// Both check that the requests are exactly those of the step-by-step rules.
// "bench_engine cli" measures 4 alone.

#include "engine/TranslationController.h"
#include "http/HttpClient.h"
#include "support/ReferenceEngine.h"
#include "support/TestService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double ThreadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Answers every request as soon as the event loop comes round, with the
// service's reply shape.
class TInstantClient final : public THttpClient
{
public:
    quint64 Get(const QString &url) override
    {
        const double begin = ThreadCpuMs();
        const auto account = qScopeGuard([this, begin] { CpuMs += ThreadCpuMs() - begin; });
        const quint64 request = ++Requests;
        const qsizetype start = url.indexOf(u"&text="_s) + 6;
        const QString text = QString::fromUtf8(
            QByteArray::fromPercentEncoding(url.mid(start, url.indexOf(u"&sl="_s) - start).toLatin1()));
        QMetaObject::invokeMethod(
            this,
            [this, request, body = TTestService::ReplyBody(TTestService::PseudoTranslate(text), text)] {
                Q_EMIT replyFinished(request, body, QString());
            },
            Qt::QueuedConnection);
        return request;
    }
    quint64 Post(const QString &url, const QByteArray &, const QByteArray &) override { return Get(url); }
    void Abort(quint64) override { }
    void Disconnect() noexcept override { }
    void SetTimeoutMs(int) override { }
    quint64 Requests = 0;
    double CpuMs = 0; // spent answering, which is not the engine's
};

// A benchmark may wait where the program never does.
void WaitFor(TTranslationJob *job)
{
    QEventLoop loop;
    QObject::connect(job, &TTranslationJob::finished, &loop, &QEventLoop::quit);
    if (!job->IsFinished())
        loop.exec();
}

QString Words(QRandomGenerator &rng, qsizetype length)
{
    static const QList<QString> words = {u"the"_s, u"translation"_s, u"of"_s, u"a"_s, u"long"_s,
        u"paragraph"_s, u"über"_s, u"naïve"_s, u"text"_s};
    QString text;
    while (text.size() < length)
        text += words[rng.bounded(qsizetype(words.size()))] + u' ';
    return text;
}

QString MixedText(QRandomGenerator &rng, qsizetype length)
{
    static const QList<QString> samples = {
        u"A short line."_s,
        u"Съешь же ещё этих мягких французских булок, да выпей чаю."_s,
        u"我能吞下玻璃而不伤身体。"_s,
        u"日本語の文章もここにあります、句読点を含めて。"_s,
        u"Ünïcödé & symbols: <tags> \"quotes\" 'single' ~tilde~"_s,
    };
    QString text;
    while (text.size() < length) {
        const quint32 kind = rng.bounded(10);
        if (kind < 6) {
            text += samples[rng.bounded(qsizetype(samples.size()))];
        } else if (kind < 9) {
            // a long line: several hundred to a few thousand characters
            const qsizetype n = 300 + rng.bounded(3000);
            while (n > 0 && text.size() < length && n > text.size() % 4000)
                text += samples[rng.bounded(qsizetype(samples.size()))] + u' ';
            text += Words(rng, n);
        }
        text += rng.bounded(3) == 0 ? u"\r\n"_s : u"\n"_s;
    }
    return text;
}

struct TMixedRun
{
    QStringList Requests; // sorted: with several in flight they arrive in any order
    QString Result;
    int RequestCount = 0;
    int Failed = 0;
    qsizetype ReferenceRequests = 0;
    bool SameAsReference = false;
    double CpuMs = 0;
    qint64 WallMs = 0;
};

TMixedRun RunMixed(TTestService &service, const QString &text, int parallel, int delayMs)
{
    service.ClearRequests();
    service.SetDelayMs(delayMs);
    TTranslationController controller;
    TServiceSettings settings;
    settings.Address = service.Address();
    settings.Parallel = parallel;
    controller.ApplySettings(settings);

    TMixedRun run;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ThreadCpuMs();
    TTranslationJob *job = controller.TranslateText(text, u"auto"_s, u"de"_s);
    WaitFor(job);
    run.CpuMs = ThreadCpuMs() - cpu0;
    run.WallMs = wall.elapsed();
    run.Result = job->Result();
    run.RequestCount = job->RequestCount();
    run.Failed = job->FailedCount();
    run.Requests = service.RequestTexts();
    std::sort(run.Requests.begin(), run.Requests.end());

    TReferenceRun reference =
        ReferenceTranslateText(controller.Engine(), text, &TTestService::PseudoTranslate);
    run.ReferenceRequests = reference.Requests.size();
    std::sort(reference.Requests.begin(), reference.Requests.end());
    run.SameAsReference = run.Requests == reference.Requests && run.Result == reference.Result;
    return run;
}

double ChildrenCpuMs(double *systemMs = nullptr)
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &tv) { return double(tv.tv_sec) * 1e3 + double(tv.tv_usec) / 1e3; };
    if (systemMs)
        *systemMs = ms(usage.ru_stime);
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void RunCli(TTestService &service, const QString &text, int jobs)
{
    service.ClearRequests();
    service.SetDelayMs(0);
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, config.path());
    QProcess cli;
    cli.setProcessEnvironment(env);
    double system0 = 0;
    const double cpu0 = ChildrenCpuMs(&system0);
    // QUILLORY_CLI may name another program, a wrapper that traces it, say.
    cli.start(qEnvironmentVariable("QUILLORY_CLI", QStringLiteral(QUILLORY_CLI_PATH)),
        {u"--service"_s, service.Address(), u"--from"_s, u"en"_s, u"--to"_s, u"de"_s, u"--jobs"_s,
            QString::number(jobs)});
    cli.waitForStarted(-1);
    cli.write(text.toUtf8());
    cli.closeWriteChannel();
    cli.waitForFinished(-1);
    double system1 = 0;
    const double cpu = ChildrenCpuMs(&system1) - cpu0;
    const qsizetype requests = service.Requests().size();
    std::printf(
        "quillory-cli, %lld characters of mixed text, --jobs %d: %lld requests, exit %d; whole process "
        "CPU %.0f ms (system %.0f ms), %.3f ms a request (0.91 ms with the QtNetwork client; aim at "
        "most 0.5 ms)\n",
        static_cast<long long>(text.size()), jobs, static_cast<long long>(requests), cli.exitCode(), cpu,
        system1 - system0, cpu / double(qMax<qsizetype>(1, requests)));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QRandomGenerator rng(42);
    if (app.arguments().contains(u"cli"_s)) {
        Words(rng, 200 * 1024); // the same text as a whole run
        const QString text = MixedText(rng, 1024 * 1024);
        TTestService service;
        RunCli(service, text, 1);
        RunCli(service, text, 4);
        return 0;
    }

    // 1. One line of 200 KB of words. The time the instant client spends
    //    making its replies is taken out.
    {
        auto client = std::make_unique<TInstantClient>();
        TInstantClient *counter = client.get();
        TTranslationController controller(std::move(client));
        const QString line = Words(rng, 200 * 1024);

        const double cpu0 = ThreadCpuMs();
        TTranslationPlan plan = controller.Engine().PlanLongPiece(line);
        const double planCpu = ThreadCpuMs() - cpu0;
        TTranslationJob *job = controller.TranslatePlan(std::move(plan), u"en"_s, u"de"_s);
        WaitFor(job);
        const QString result = job->Result();
        const double cpu = ThreadCpuMs() - cpu0 - counter->CpuMs;

        const double ref0 = ThreadCpuMs();
        const TReferenceRun reference =
            ReferenceTranslateLongPiece(controller.Engine(), line, &TTestService::PseudoTranslate);
        const double refCpu = ThreadCpuMs() - ref0;

        const bool same =
            counter->Requests == quint64(reference.Requests.size()) && result == reference.Result;
        std::printf("Long piece, 200 KB line: %llu requests (step by step: %lld, %s), "
                    "engine CPU %.1f ms (limit 100 ms; planning %.1f ms); step-by-step measuring %.1f ms\n",
            static_cast<unsigned long long>(counter->Requests),
            static_cast<long long>(reference.Requests.size()),
            same ? "same requests and result" : "DIFFERENT", cpu, planCpu, refCpu);
    }

    // 2. 1 MB of mixed text against the loopback service, one request at a
    //    time and four at a time, answered at once: the engine's CPU per request.
    // 3. The same with 100 ms added to every answer, as a real service takes:
    //    the wall time of four requests in flight against one.
    const QString text = MixedText(rng, 1024 * 1024);
    TTestService service;
    TMixedRun first;
    for (const auto &[delayMs, parallel] :
        {std::pair {0, 1}, std::pair {0, 4}, std::pair {100, 1}, std::pair {100, 4}}) {
        const TMixedRun run = RunMixed(service, text, parallel, delayMs);
        if (parallel == 1)
            first = run;
        const bool same = run.Requests == first.Requests && run.Result == first.Result;
        std::printf("TranslateText, %lld characters of mixed text, %d ms per answer, --jobs %d: %d requests "
                    "(step by step: %lld, %s), %d failed; engine thread CPU %.1f ms, %.3f ms a request "
                    "(aim under 0.5 ms); wall %lld ms%s\n",
            static_cast<long long>(text.size()), delayMs, parallel, run.RequestCount,
            static_cast<long long>(run.ReferenceRequests),
            run.SameAsReference ? "same requests and result" : "DIFFERENT", run.Failed, run.CpuMs,
            run.CpuMs / qMax(1, run.RequestCount), static_cast<long long>(run.WallMs),
            parallel == 1 ? ""
                : same    ? qPrintable(
                         u" (%1 % of --jobs 1, same requests and output%2)"_s
                             .arg(100.0 * double(run.WallMs) / double(qMax<qint64>(1, first.WallMs)), 0, 'f', 1)
                             .arg(delayMs > 0 ? u"; aim at most 30 %"_s : QString()))
                       : " (NOT the requests and output of --jobs 1)");
    }
    RunCli(service, text, 1);
    RunCli(service, text, 4);
    return 0;
}
