// Figures of the translation engine:
//  1. One 200 KB line of words planned as a long piece and sent, with replies
//     that come back at once, so what is measured is the engine's own work;
//     and the same cut made step by step for comparison.
//  2. TranslateText of 1 MB of mixed text against the loopback service.
// Both check that the requests are exactly those of the step-by-step rules.

#include "engine/HttpClient.h"
#include "engine/TranslationController.h"
#include "support/ReferenceEngine.h"
#include "support/TestService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cstdio>
#include <ctime>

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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QRandomGenerator rng(42);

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

    // 2. 1 MB of mixed text against the loopback service.
    {
        TTestService service;
        TTranslationController controller;
        TServiceSettings settings;
        settings.Address = service.Address();
        controller.ApplySettings(settings);
        const QString text = MixedText(rng, 1024 * 1024);

        QElapsedTimer wall;
        wall.start();
        const double cpu0 = ThreadCpuMs();
        TTranslationJob *job = controller.TranslateText(text, u"auto"_s, u"de"_s);
        WaitFor(job);
        const double cpu = ThreadCpuMs() - cpu0;
        const qint64 wallMs = wall.elapsed();
        const QString result = job->Result();
        const int requests = job->RequestCount();
        const int failed = job->FailedCount();

        const TReferenceRun reference =
            ReferenceTranslateText(controller.Engine(), text, &TTestService::PseudoTranslate);
        const bool same = service.RequestTexts() == reference.Requests && result == reference.Result;
        std::printf("TranslateText, %lld characters of mixed text: %d requests (step by step: %lld, %s), "
                    "%d failed; engine thread CPU %.1f ms (limit 1000 ms), wall %lld ms\n",
            static_cast<long long>(text.size()), requests, static_cast<long long>(reference.Requests.size()),
            same ? "same requests and result" : "DIFFERENT", failed, cpu, static_cast<long long>(wallMs));
    }
    return 0;
}
