// Figures of the translation engine:
//  1. TranslateLongPiece on one 200 KB line of words, with replies that come
//     back at once, so what is measured is the engine's own work; and the
//     same cut made step by step for comparison.
//  2. TranslateText of 1 MB of mixed text against the loopback service.
// Both check that the requests are exactly those of the step-by-step rules.

#include "engine/HttpClient.h"
#include "engine/TranslationEngine.h"
#include "support/ReferenceEngine.h"
#include "support/TestService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// Answers every request at once with the service's reply shape.
class TInstantClient final : public THttpClient
{
public:
    QByteArray Get(const QString &url) override
    {
        const double begin = ThreadCpuMs();
        const auto account = qScopeGuard([this, begin] { CpuMs += ThreadCpuMs() - begin; });
        ++Requests;
        const qsizetype start = url.indexOf(u"&text="_s) + 6;
        const QString text = QString::fromUtf8(
            QByteArray::fromPercentEncoding(url.mid(start, url.indexOf(u"&sl="_s) - start).toLatin1()));
        return TTestService::ReplyBody(TTestService::PseudoTranslate(text), text);
    }
    void Disconnect() noexcept override { }
    void SetTimeoutMs(int) override { }
    QString LastError() const override { return {}; }
    int Requests = 0;
    double CpuMs = 0; // spent answering, which is not the engine's
};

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
        TTranslationEngine engine(std::move(client));
        const QString line = Words(rng, 200 * 1024);

        const double cpu0 = ThreadCpuMs();
        const QString result = engine.TranslateLongPiece(line, u"en"_s, u"de"_s);
        const double cpu = ThreadCpuMs() - cpu0 - counter->CpuMs;

        const double ref0 = ThreadCpuMs();
        const TReferenceRun reference =
            ReferenceTranslateLongPiece(engine, line, &TTestService::PseudoTranslate);
        const double refCpu = ThreadCpuMs() - ref0;

        const bool same = counter->Requests == reference.Requests.size() && result == reference.Result;
        std::printf("TranslateLongPiece, 200 KB line: %d requests (step by step: %lld, %s), "
                    "engine CPU %.1f ms (limit 100 ms); step-by-step measuring %.1f ms\n",
            counter->Requests, static_cast<long long>(reference.Requests.size()),
            same ? "same requests and result" : "DIFFERENT", cpu, refCpu);
    }

    // 2. 1 MB of mixed text against the loopback service.
    {
        TTestService service;
        TTranslationEngine engine;
        TServiceSettings settings;
        settings.Address = service.Address();
        engine.ApplySettings(settings);
        const QString text = MixedText(rng, 1024 * 1024);

        QElapsedTimer wall;
        wall.start();
        const double cpu0 = ThreadCpuMs();
        const QString result = engine.TranslateText(text, u"auto"_s, u"de"_s);
        const double cpu = ThreadCpuMs() - cpu0;
        const qint64 wallMs = wall.elapsed();
        engine.Disconnect();

        const TReferenceRun reference = ReferenceTranslateText(engine, text, &TTestService::PseudoTranslate);
        const bool same = service.RequestTexts() == reference.Requests && result == reference.Result;
        std::printf("TranslateText, %lld characters of mixed text: %d requests (step by step: %lld, %s), "
                    "%d failed; engine thread CPU %.1f ms (limit 1000 ms), wall %lld ms\n",
            static_cast<long long>(text.size()), engine.RequestCount(),
            static_cast<long long>(reference.Requests.size()),
            same ? "same requests and result" : "DIFFERENT", engine.FailedCount(), cpu,
            static_cast<long long>(wallMs));
    }
    return 0;
}
