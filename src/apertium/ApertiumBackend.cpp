/*
 * Turns each translation request into one for the pipeline of its direction and passes the answer
 * on under the request's own number. Translate has FModes check the pair, Pipeline finds or makes
 * the pipeline, and FRequests joins the two numberings until the answer or an Abort removes the
 * entry. Settings are kept here as well as handed to the pipelines there are, so that one made
 * later starts with them. Results known at once still go out through the event loop, after the
 * call has returned.
 */
#include "apertium/ApertiumBackend.h"

#include "apertium/ApertiumPipeline.h"

using namespace Qt::StringLiterals;

TApertiumBackend::TApertiumBackend(QObject *parent)
    : TApertiumBackend(TApertiumModes(), parent)
{ }

TApertiumBackend::TApertiumBackend(const TApertiumModes &modes, QObject *parent)
    : TTranslationBackend(parent)
    , FModes(modes)
{ }

TApertiumBackend::~TApertiumBackend()
{
    // All pipelines are told to end before any is waited for, so that they
    // end side by side within one bound.
    const QDeadlineTimer deadline(TApertiumPipeline::EndMs);
    for (TApertiumPipeline *pipeline : std::as_const(FPipelines))
        pipeline->CloseInput();
    // The pipelines are children and are deleted after this body; their own destructors then find
    // no programs left. Without this loop each would wait its own bound, one after another.
    for (TApertiumPipeline *pipeline : std::as_const(FPipelines))
        pipeline->EndPrograms(deadline);
}

void TApertiumBackend::EndProgramsLater()
{
    FEnding = int(FPipelines.size());
    if (FEnding == 0) {
        QMetaObject::invokeMethod(this, &TApertiumBackend::programsEnded, Qt::QueuedConnection);
        return;
    }
    for (TApertiumPipeline *pipeline : std::as_const(FPipelines)) {
        // Connected before the pipeline is told to end. Each pipeline counts once, and its ended()
        // comes through the event loop, so FEnding cannot reach 0 while this loop still runs.
        connect(
            pipeline, &TApertiumPipeline::ended, this,
            [this] {
                if (--FEnding == 0)
                    Q_EMIT programsEnded();
            },
            Qt::SingleShotConnection);
        pipeline->EndProgramsLater();
    }
}

TTranslationPlan TApertiumBackend::PlanText(const QString &text) const
{
    return PlanInPieces(text, PieceChars);
}

QString TApertiumBackend::RefusePair(const QString &srcCode, const QString &dstCode) const
{
    return FModes.RefusePair(srcCode, dstCode);
}

void TApertiumBackend::ListPairs()
{
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT pairsListed(FModes.Pairs(), {}); }, Qt::QueuedConnection);
}

void TApertiumBackend::SetTimeoutMs(int timeoutMs)
{
    FTimeoutMs = timeoutMs;
    for (TApertiumPipeline *pipeline : std::as_const(FPipelines))
        pipeline->SetTimeoutMs(timeoutMs);
}

void TApertiumBackend::SetMarkUnknown(bool markUnknown)
{
    if (markUnknown == FMarkUnknown)
        return;
    FMarkUnknown = markUnknown;
    for (const TApertiumMode &mode : FModes.Modes()) {
        TApertiumPipeline *pipeline = FPipelines.value(mode.Name);
        if (!pipeline)
            continue;
        // A mode file that can no longer be read leaves the pipeline with the stages it has. A
        // busy pipeline takes the new ones once its queue is empty.
        if (const auto stages = TApertiumModes::Stages(mode.File, FMarkUnknown))
            pipeline->SetStages(*stages);
    }
}

void TApertiumBackend::SetIdleMs(int idleMs)
{
    FIdleMs = idleMs;
    for (TApertiumPipeline *pipeline : std::as_const(FPipelines))
        pipeline->SetIdleMs(idleMs);
}

TApertiumPipeline *TApertiumBackend::Pipeline(const TApertiumMode &mode, QString *error)
{
    if (TApertiumPipeline *pipeline = FPipelines.value(mode.Name))
        return pipeline;
    // A failure is not remembered: nothing goes into FPipelines, so the next request reads the
    // mode file again.
    const auto stages = TApertiumModes::Stages(mode.File, FMarkUnknown, error);
    if (!stages)
        return nullptr;
    auto *pipeline = new TApertiumPipeline(mode.Name, *stages, this);
    pipeline->SetTimeoutMs(FTimeoutMs);
    if (FIdleMs > 0)
        pipeline->SetIdleMs(FIdleMs);
    connect(pipeline, &TApertiumPipeline::finished, this,
        [this, pipeline](quint64 inner, const QString &translation, const QString &failure) {
            for (auto it = FRequests.begin(); it != FRequests.end(); ++it) {
                // Every pipeline numbers its own texts, so the inner number identifies a piece
                // together with its pipeline and not alone.
                if (it->first != pipeline || it->second != inner)
                    continue;
                const quint64 request = it.key();
                // Erased before the signal, as its receiver may call Translate or Abort and change
                // the hash; the key is copied first for the same reason.
                FRequests.erase(it);
                THttpReplyInfo info;
                if (!failure.isEmpty())
                    info.Kind = THttpReplyInfo::TKind::Broken;
                Q_EMIT pieceFinished(request, translation, failure, info);
                return;
            }
        });
    FPipelines.insert(mode.Name, pipeline);
    return pipeline;
}

quint64 TApertiumBackend::Translate(const QString &piece, const QString &srcCode, const QString &dstCode)
{
    const quint64 request = ++FLastRequest;
    QString failure = FModes.RefusePair(srcCode, dstCode);
    TApertiumPipeline *pipeline = nullptr;
    // Find cannot come back empty here: RefusePair gives no reason only when Find has a mode.
    if (failure.isEmpty())
        pipeline = Pipeline(*FModes.Find(srcCode, dstCode), &failure);
    if (!pipeline) {
        QMetaObject::invokeMethod(
            this,
            [this, request, failure] {
                THttpReplyInfo info;
                info.Kind = THttpReplyInfo::TKind::Broken;
                Q_EMIT pieceFinished(request, {}, failure, info);
            },
            Qt::QueuedConnection);
        return request;
    }
    // The entry can be stored after the call because the pipeline reports even a failed start
    // later, through the event loop.
    FRequests.insert(request, {pipeline, pipeline->Translate(piece, true)});
    return request;
}

void TApertiumBackend::Prepare(const QString &srcCode, const QString &dstCode)
{
    if (!FModes.RefusePair(srcCode, dstCode).isEmpty())
        return;
    if (TApertiumPipeline *pipeline = Pipeline(*FModes.Find(srcCode, dstCode), nullptr))
        pipeline->Warm();
}

void TApertiumBackend::Abort(quint64 request)
{
    const auto it = FRequests.constFind(request);
    if (it == FRequests.cend())
        return;
    it->first->Abort(it->second);
    FRequests.erase(it);
}
