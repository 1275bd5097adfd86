#include "engine/TranslationController.h"

#include "engine/HttpClient.h"
#include "engine/QtHttpClient.h"
#include "engine/ServiceReply.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- job

TTranslationJob::TTranslationJob(TTranslationPlan plan, const QString &srcCode, const QString &dstCode,
    const TTranslationEngine &engine, THttpClient *http, QObject *parent)
    : QObject(parent)
    , FEngine(engine)
    , FSrcCode(srcCode)
    , FDstCode(dstCode)
    , FHttp(http)
    , FSlots(std::move(plan.Slots))
    , FResults(FSlots.size())
{
    for (const TPlanSlot &slot : FSlots)
        FTotal += slot.Send;
    connect(FHttp, &THttpClient::replyFinished, this, &TTranslationJob::ReplyFinished);
}

TTranslationJob::~TTranslationJob() = default;

QString TTranslationJob::Result() const
{
    return FResults.join(QString());
}

void TTranslationJob::Start()
{
    // Whoever started the job hears of its end only once the call returned,
    // even when there is nothing to wait for.
    if (FTotal == 0)
        QMetaObject::invokeMethod(this, &TTranslationJob::SendNext, Qt::QueuedConnection);
    else
        SendNext();
}

void TTranslationJob::SendNext()
{
    if (FFinished)
        return;
    while (FNext < FSlots.size() && FInFlight.isEmpty()) {
        const qsizetype slot = FNext++;
        if (!FSlots[slot].Send) {
            FResults[slot] = FSlots[slot].Text;
            continue;
        }
        const QString url = FEngine.TranslatePiece(FSlots[slot].Text, FSrcCode, FDstCode);
        ++FRequestCount;
        FInFlight.insert(FHttp->Get(url), {slot, url.size()});
    }
    if (FNext == FSlots.size() && FInFlight.isEmpty())
        Finish();
}

void TTranslationJob::ReplyFinished(quint64 request, const QByteArray &body, const QString &error)
{
    const auto it = FInFlight.constFind(request);
    if (it == FInFlight.cend())
        return; // another job's
    const TInFlight done = *it;
    FInFlight.erase(it);

    QString translation;
    QString detail;
    if (body.isEmpty()) {
        detail = error.isEmpty() ? u"empty reply"_s : error;
    } else {
        translation = ServiceReply::ExtractTranslation(body);
        detail = translation.isEmpty() ? u"no translation in the reply"_s
                                       : u"%1 characters back"_s.arg(translation.size());
    }
    Complete(done, translation, detail);
    SendNext();
}

void TTranslationJob::Complete(const TInFlight &request, const QString &translation, const QString &detail)
{
    FResults[request.Slot] = translation;
    ++FDoneCount;
    if (translation.isEmpty()) {
        ++FFailedCount;
        if (FFirstFailure.isEmpty())
            FFirstFailure = detail;
    }
    Q_EMIT requestFinished(request.UrlLength, !translation.isEmpty(), detail);
    Q_EMIT progress(FDoneCount, FTotal);
}

void TTranslationJob::Abandon()
{
    if (FFinished)
        return;
    FNext = FSlots.size();
    const QHash<quint64, TInFlight> dropped = std::exchange(FInFlight, {});
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        FHttp->Abort(it.key());
        Complete(it.value(), QString(), u"request cancelled"_s);
    }
    Finish();
}

void TTranslationJob::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    disconnect(FHttp, nullptr, this, nullptr);
    Q_EMIT finished();
}

// ---------------------------------------------------------------- controller

TTranslationController::TTranslationController(QObject *parent)
    : TTranslationController(std::make_unique<TQtHttpClient>(), parent)
{ }

TTranslationController::TTranslationController(std::unique_ptr<THttpClient> client, QObject *parent)
    : QObject(parent)
    , FHttp(std::move(client))
{
    ApplySettings(TServiceSettings());
}

TTranslationController::~TTranslationController()
{
    // The job goes before the client it listens to; the client drops what is
    // still on its way.
    delete FJob.data();
}

void TTranslationController::ApplySettings(const TServiceSettings &settings)
{
    FEngine.ApplySettings(settings);
    FHttp->SetTimeoutMs(settings.TimeoutMs);
}

TTranslationJob *TTranslationController::TranslateText(
    const QString &text, const QString &srcCode, const QString &dstCode)
{
    if (FJob || FTerminated)
        return nullptr;
    return TranslatePlan(FEngine.PlanText(text), srcCode, dstCode);
}

TTranslationJob *TTranslationController::TranslatePlan(
    TTranslationPlan plan, const QString &srcCode, const QString &dstCode)
{
    if (FJob || FTerminated)
        return nullptr;
    auto *job = new TTranslationJob(std::move(plan), srcCode, dstCode, FEngine, FHttp.get(), this);
    FJob = job;
    connect(job, &TTranslationJob::finished, this, [this, job] { JobFinished(job); });
    Q_EMIT busyChanged(true);
    job->Start();
    return job;
}

void TTranslationController::JobFinished(TTranslationJob *job)
{
    // The connection is kept only between the requests of one job.
    FHttp->Disconnect();
    job->deleteLater();
    if (FJob == job) {
        FJob = nullptr;
        Q_EMIT busyChanged(false);
    }
}

void TTranslationController::Terminate()
{
    FTerminated = true;
    if (FJob)
        FJob->Abandon();
}
