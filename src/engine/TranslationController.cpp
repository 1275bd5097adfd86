/*
 * Runs translations as jobs over the slots of a plan. The controller owns the engines, lets one
 * job run at a time and starts it through StartJob, which picks the engine, a fallback and the
 * history. The job first asks the memory, then SendNext keeps a limited number of requests on
 * their way; PieceFinished and timerEvent settle or retry them and call SendNext again, until
 * nothing is left and Finish emits finished. A holder reserves the controller for a series of
 * jobs, from Hold to Release.
 */
#include "engine/TranslationController.h"

#include "apertium/ApertiumBackend.h"
#include "history/History.h"
#include "history/Memory.h"
#include "http/CurlLibrary.h"
#include "http/FailureReasons.h"
#include "http/HttpClient.h"
#include "http/ServiceReply.h"
#include "servers/ServerBackends.h"
#include "servers/WebBackend.h"

#include <QRandomGenerator>
#include <QTimerEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- job

namespace {

// Failures in a row, without reaching the service, after which it is taken
// to be gone.
constexpr int GoneAfter = 3;
// Successes after which a halved number of requests in flight grows by one.
constexpr int GrowAfter = 20;

// Too many requests, and service unavailable: the statuses after which PieceFinished sends the
// same part again later. Other failures are final for the part, unless the fallback engine takes
// over.
bool IsRefusedForNow(int status)
{
    return status == 429 || status == 503;
}

// Control characters count as well as Unicode spaces, so a no-break space at the end of a part is
// also taken as its margin.
bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace();
}

// The translation with the white space its source starts and ends with. A
// group of lines ends with its line break and a part of a long line with the
// space it was cut after; services drop both.
QString WithSourceEnds(QStringView source, QStringView translation)
{
    // Source "Hello \n" with translation " Hallo" has lead 0 and trail 5, and gives "Hallo \n".
    // The trail > lead test keeps a source of nothing but white space from being written twice,
    // once as lead and once as trail.
    qsizetype lead = 0;
    while (lead < source.size() && IsBlank(source[lead]))
        ++lead;
    qsizetype trail = source.size();
    while (trail > lead && IsBlank(source[trail - 1]))
        --trail;
    qsizetype first = 0;
    qsizetype last = translation.size();
    while (first < last && IsBlank(translation[first]))
        ++first;
    while (last > first && IsBlank(translation[last - 1]))
        --last;
    return source.left(lead) + translation.sliced(first, last - first) + source.sliced(trail);
}

} // namespace

// Members are initialized in the order the class declares them, so FSlots must stand before
// FResults, which is sized from it, and FParallel before FLimit.
TTranslationJob::TTranslationJob(TTranslationPlan plan, const QString &srcCode, const QString &dstCode,
    const TServiceSettings &settings, TTranslationBackend *backend, TTranslationBackend *fallback,
    QObject *parent)
    : QObject(parent)
    , FSrcCode(srcCode)
    , FDstCode(dstCode)
    , FSendSrc(srcCode)
    , FBackend(backend)
    , FFallback(fallback)
    , FSlots(std::move(plan.Slots))
    , FLinesApart(plan.LinesApart)
    , FResults(FSlots.size())
    , FMaxRetries(qBound(0, settings.Retries, TServiceSettings::MaxRetries))
    , FParallel(qBound(1, settings.Parallel, TServiceSettings::MaxParallel))
    , FLimit(FParallel)
{
    FFromMemory.fill(false, FSlots.size());
    for (const TPlanSlot &slot : FSlots) {
        // FTotal counts only the parts that can be sent, so progress is measured against those;
        // parts too long for a request are counted apart.
        FTotal += slot.Send;
        FUnsendable += !slot.Send;
    }
    connect(FBackend, &TTranslationBackend::pieceFinished, this, &TTranslationJob::PieceFinished);
}

TTranslationJob::~TTranslationJob() = default;

QString TTranslationJob::Result() const
{
    return FResults.join(QString());
}

// The server's Retry-After wins, as seconds or as a date; otherwise the wait doubles with the
// attempt up to the fifth. Attempt 0 has base 1000 and jitter from -250 to 249, so it waits 750 to
// 1249 ms. From attempt 4 on the base stays 16000. MaxRetryDelayMs caps all three ways.
int TTranslationJob::RetryDelayMs(const QByteArray &retryAfter, int attempt, const QDateTime &now)
{
    const QByteArray value = retryAfter.trimmed();
    if (!value.isEmpty()) {
        bool isNumber = false;
        const qlonglong seconds = value.toLongLong(&isNumber);
        // The seconds are capped before they are multiplied, so a huge number from the server
        // cannot overflow.
        if (isNumber && seconds >= 0)
            return int(qMin<qlonglong>(seconds, MaxRetryDelayMs / 1000) * 1000);
        // An HTTP date in any of its three forms.
        const TCurlLibrary *curl = CurlLibrary();
        // Without the curl library, or with a value it cannot read, -1 leads on to the doubling
        // wait below. A date already past gives no wait at all.
        const time_t at = curl ? curl->getdate(value.constData(), nullptr) : -1;
        if (at != -1)
            return int(
                qBound<qint64>(0, qint64(at) * 1000 - now.toMSecsSinceEpoch(), qint64(MaxRetryDelayMs)));
    }
    const int base = 1000 << qBound(0, attempt, 4);
    // Jitter of a quarter either way keeps many clients from coming back together.
    const int jitter = int(QRandomGenerator::global()->bounded(base / 2)) - base / 4;
    return qMin(base + jitter, MaxRetryDelayMs);
}

// Only noted here: FallBack detects the language if the first engine cannot be reached. The job
// does not own the detector, which must live as long as the job may fall back.
void TTranslationJob::DetectWith(const TLanguageDetector *detector, const QStringList &languages)
{
    FDetector = detector;
    FDetectAmong = languages;
}

// Must come before Start. An empty code marks the engine as gone, so nothing is sent and Finish
// counts the parts as failed with this reason. Otherwise the requests go out with the language
// found, while FSrcCode keeps what was asked for, which the memory look-up and the history entry
// use.
void TTranslationJob::DetectedBefore(const TDetection &found, const QString &dstCode, const QString &failure)
{
    FDetected = found;
    if (found.Code.isEmpty()) {
        FGone = failure;
        FFirstFailure = failure;
        return;
    }
    FSendSrc = found.Code;
    FDstCode = dstCode;
}

QString TTranslationJob::SourceText() const
{
    QString text;
    for (const TPlanSlot &slot : FSlots)
        text += slot.Text;
    return text;
}

void TTranslationJob::UseMemory(THistory *history, bool reuse, bool keep)
{
    FHistory = history;
    FReuse = reuse;
    FKeep = keep;
}

void TTranslationJob::Start()
{
    if (FHistory && FReuse && FTotal > 0) {
        // The memory answers on its own thread; nothing is sent before.
        QList<TMemoryQuery> queries;
        for (qsizetype slot = 0; slot < FSlots.size(); ++slot) {
            if (!FSlots[slot].Send)
                continue;
            // The answers come back by query number, and parts that cannot be sent have no query.
            // With parts 0 and 2 sendable, FLookedUp is {0, 2} and answer 1 belongs to part 2.
            FLookedUp.append(slot);
            queries.append(MemoryQuery(FSlots[slot].Text));
        }
        connect(FHistory, &THistory::lookedUp, this, &TTranslationJob::MemoryAnswered);
        FLookup = FHistory->LookUp(FSrcCode, FDstCode, EngineName(FBackend->Kind()), queries);
        // Bounds the wait: if the timer fires first, timerEvent drops the look-up and starts
        // sending.
        FLookupTimer = startTimer(MemoryWaitMs);
        return;
    }
    // Whoever started the job hears of its end only once the call returned,
    // even when there is nothing to wait for.
    if (FTotal == 0 || !FGone.isEmpty())
        QMetaObject::invokeMethod(this, &TTranslationJob::SendNext, Qt::QueuedConnection);
    else
        SendNext();
}

void TTranslationJob::MemoryAnswered(quint64 request, const QList<TMemoryAnswer> &answers)
{
    // The signal carries the answers to any look-up on this history, so the number picks out this
    // job's own. Zero means that none is awaited.
    if (request != FLookup || FLookup == 0)
        return;
    disconnect(FHistory, &THistory::lookedUp, this, &TTranslationJob::MemoryAnswered);
    FLookup = 0;
    if (FLookupTimer)
        killTimer(std::exchange(FLookupTimer, 0));
    if (FFinished)
        return;
    for (qsizetype i = 0; i < answers.size() && i < FLookedUp.size(); ++i) {
        const TMemoryAnswer &answer = answers[i];
        const qsizetype slot = FLookedUp[i];
        // A part that SendNext has passed already is left alone, or it would be settled and
        // counted twice.
        if (!answer.Found() || slot < FNext)
            continue;
        const QString &source = FSlots[slot].Text;
        if (!answer.Whole.isEmpty()) {
            FResults[slot] = WithSourceEnds(source, answer.Whole);
            // Text without any line for the memory still counts as one line.
            FMemoryLines += int(MemoryQuery(source).Lines.size()) + MemoryQuery(source).Lines.isEmpty();
        } else {
            // Line by line, each with the white space of its source.
            QStringList lines = source.split(u'\n');
            // Blank lines take no answer: source "One\n\nTwo" with answers "Eins" and "Zwei"
            // becomes "Eins\n\nZwei". If the answers run out, the remaining lines keep their
            // source text.
            qsizetype next = 0;
            for (QString &line : lines)
                if (!line.trimmed().isEmpty() && next < answer.Lines.size())
                    line = WithSourceEnds(line, answer.Lines[next++]);
            FResults[slot] = lines.join(u'\n');
            FMemoryLines += int(answer.Lines.size());
        }
        FFromMemory[slot] = true;
        ++FMemoryParts;
        ++FDoneCount;
    }
    if (FMemoryParts > 0)
        Q_EMIT progress(FDoneCount, FTotal);
    SendNext();
}

// The hub of the job, called again after whatever frees a place or ends the sending. It fills the
// free places, parts taken back for the fallback first, and finishes the job once nothing is under
// way.
void TTranslationJob::SendNext()
{
    if (FFinished)
        return;
    const bool sending = !FStopped && FGone.isEmpty();
    // Parts waiting for a retry hold their places too, so a service that asks for a pause gets
    // fewer new requests meanwhile.
    while (sending && !FResend.isEmpty() && FInFlight.size() + FWaiting.size() < FLimit)
        Send({FResend.takeFirst(), 0, 0, {}});
    while (sending && FNext < FSlots.size() && FInFlight.size() + FWaiting.size() < FLimit) {
        const qsizetype slot = FNext++;
        if (FFromMemory[slot])
            continue;
        if (!FSlots[slot].Send) {
            // A run too long for any request stays as it is.
            FResults[slot] = FSlots[slot].Text;
            if (FFirstFailure.isEmpty())
                FFirstFailure = ReasonText(TReason::LineTooLong);
            continue;
        }
        // Counted once for a part: retries and parts sent again to the fallback engine do not add
        // to it.
        ++FRequestCount;
        Send({slot, 0, 0, {}});
    }
    // After a stop, or with the engine gone, parts not yet sent no longer matter, but requests on
    // their way are still waited for.
    if (!sending || (FNext == FSlots.size() && FResend.isEmpty())) {
        if (FInFlight.isEmpty() && FWaiting.isEmpty())
            Finish();
    }
}

// The size is worked out anew because the engine and source language may have changed since the
// last try. The request is known only once its number is in FInFlight; an answer emitted before
// the engine's call returned would be ignored by PieceFinished.
void TTranslationJob::Send(const TInFlight &request)
{
    const QString &text = FSlots[request.Slot].Text;
    TInFlight sent = request;
    sent.UrlLength = FBackend->RequestSize(text, FSendSrc, FDstCode);
    sent.Failure.clear();
    FInFlight.insert(FLinesApart ? FBackend->TranslateLines(text, FSendSrc, FDstCode)
                                 : FBackend->Translate(text, FSendSrc, FDstCode),
        sent);
}

// Decides what becomes of an answered request, in this order: send it again after a pause, move
// the whole job to the fallback engine, or settle the part. The first two return early, so the
// part is not counted as done.
void TTranslationJob::PieceFinished(
    quint64 request, const QString &translation, const QString &error, const THttpReplyInfo &info)
{
    const auto it = FInFlight.constFind(request);
    if (it == FInFlight.cend())
        return; // another job's
    // Copied, since erasing the entry ends the iterator, and changed below when the part has to
    // wait.
    TInFlight done = *it;
    FInFlight.erase(it);
    // An empty translation without an error is a failure as well, so below an empty failure means
    // success.
    const QString failure =
        translation.isEmpty() && error.isEmpty() ? ReasonText(TReason::NoTranslation) : error;

    // Halves the requests allowed at once, say from 8 to 4 to 2, and never below 1. After
    // GrowAfter successes the limit grows by one, until it is back at FParallel.
    if (info.Status == 429) {
        FLimit = qMax(1, FLimit / 2);
        FSuccessRun = 0;
    }
    // With FMaxRetries at 2 a part goes to an engine at most three times: attempts 0 and 1 lead to
    // a wait, attempt 2 does not.
    if (IsRefusedForNow(info.Status) && done.Attempt < FMaxRetries && !FStopped) {
        const int delay = RetryDelayMs(info.RetryAfter, done.Attempt, QDateTime::currentDateTimeUtc());
        ++done.Attempt;
        done.Failure = failure;
        ++FRetryCount;
        // The timer's number is the key under which timerEvent finds the part again. The failure
        // goes along, in case the part is given up while it waits.
        FWaiting.insert(startTimer(delay), done);
        SendNext();
        return;
    }

    using K = THttpReplyInfo::TKind;
    // The fallback is tried at the first such failure, without waiting for GoneAfter. Only when
    // there is none, or it cannot be used, are failures counted; any other kind of answer, even an
    // error status, shows that the service is there and resets the count.
    if (info.Kind == K::Unreachable || info.Kind == K::TimedOut) {
        if (FFallback && FFellBack.isEmpty() && FallBack(done, failure)) {
            Q_EMIT fellBack(FFellBack);
            SendNext();
            return;
        }
        if (++FUnreachableRun >= GoneAfter && FGone.isEmpty())
            FGone = failure;
    } else {
        FUnreachableRun = 0;
    }
    if (failure.isEmpty() && FLimit < FParallel && ++FSuccessRun >= GrowAfter) {
        ++FLimit;
        FSuccessRun = 0;
    }
    Complete(
        done, translation, failure.isEmpty() ? u"%1 characters back"_s.arg(translation.size()) : failure);
    SendNext();
}

// Moves all unfinished work to the fallback engine. Parts already translated keep their results,
// so one job may hold text from two engines. Returns false, and gives up the fallback for good, if
// the source language had to be detected and was not.
bool TTranslationJob::FallBack(const TInFlight &current, const QString &reason)
{
    if (FSrcCode == u"auto"_s) {
        // Told once, from the whole text, so that all its parts go from one
        // language.
        FDetected = FDetector ? FDetector->Detect(SourceText(), FDetectAmong) : TDetection();
        if (FDetected->Code.isEmpty()) {
            FFallback = nullptr;
            return false;
        }
        FSendSrc = FDetected->Code;
    }
    FFellBack = reason;
    // Cut off before the requests are aborted, so nothing the old engine still emits reaches this
    // job.
    disconnect(FBackend, nullptr, this, nullptr);
    // The current part is added by hand because PieceFinished has already taken it out of
    // FInFlight.
    QList<qsizetype> again {current.Slot};
    for (auto it = FInFlight.cbegin(); it != FInFlight.cend(); ++it) {
        FBackend->Abort(it.key());
        again.append(it->Slot);
    }
    FInFlight.clear();
    for (auto it = FWaiting.cbegin(); it != FWaiting.cend(); ++it) {
        killTimer(it.key());
        again.append(it->Slot);
    }
    FWaiting.clear();
    // The parts that failed on the way here get their chance as well.
    for (const qsizetype slot : std::as_const(FFailedSlots)) {
        // Complete counted these parts as failed and done; both counts are taken back, since it
        // will count them again after the second try.
        again.append(slot);
        --FFailedCount;
        --FDoneCount;
    }
    FFailedSlots.clear();
    FFirstFailure.clear();
    // The hashes give the parts in no particular order; sorted, they are sent in the order of the
    // text.
    std::sort(again.begin(), again.end());
    FResend = again;
    FUnreachableRun = 0;
    // Leaves FFallback empty, so a job changes its engine at most once.
    FBackend = std::exchange(FFallback, nullptr);
    connect(FBackend, &TTranslationBackend::pieceFinished, this, &TTranslationJob::PieceFinished);
    return true;
}

void TTranslationJob::timerEvent(QTimerEvent *event)
{
    // Object timers repeat until they are killed, and both uses here want a single shot.
    killTimer(event->timerId());
    if (event->timerId() == FLookupTimer) {
        // The memory did not answer in time: everything is sent.
        FLookupTimer = 0;
        FLookup = 0;
        disconnect(FHistory, &THistory::lookedUp, this, &TTranslationJob::MemoryAnswered);
        SendNext();
        return;
    }
    const auto it = FWaiting.constFind(event->timerId());
    if (it == FWaiting.cend())
        return;
    const TInFlight again = *it;
    FWaiting.erase(it);
    // The engine may have been given up while this part waited. It then ends with the failure that
    // made it wait.
    if (FStopped || !FGone.isEmpty())
        Complete(again, QString(), again.Failure);
    else
        Send(again);
    SendNext();
}

// The one place where a sent part is settled, with its result, counts and signals. The waiting or
// in-flight entry must be gone before the call, so that no part is settled twice.
void TTranslationJob::Complete(const TInFlight &request, const QString &translation, const QString &detail)
{
    // A part that came back without a translation keeps its source text.
    const QString &source = FSlots[request.Slot].Text;
    FResults[request.Slot] = translation.isEmpty() ? source : WithSourceEnds(source, translation);
    ++FDoneCount;
    // A part the engine failed on is never kept as its own translation.
    if (FKeep && !translation.isEmpty())
        FLearned[EngineName(FBackend->Kind())] += MemoryPairs(source, translation);
    if (translation.isEmpty()) {
        ++FFailedCount;
        FFailedSlots.append(request.Slot);
        if (FFirstFailure.isEmpty())
            FFirstFailure = detail;
    }
    Q_EMIT requestFinished(request.UrlLength, !translation.isEmpty(), detail);
    Q_EMIT progress(FDoneCount, FTotal);
}

void TTranslationJob::DropWaiting()
{
    // Emptied before the loop, because Complete emits signals and whoever answers them must not
    // find or change the entries being walked.
    const QHash<int, TInFlight> waiting = std::exchange(FWaiting, {});
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        killTimer(it.key());
        Complete(it.value(), QString(), it.value().Failure);
    }
}

// A gentle end: requests on their way may still bring their translations, while those waiting for
// a retry are settled as failed. With nothing on its way, SendNext finishes the job at once.
void TTranslationJob::Stop()
{
    if (FFinished || FStopped)
        return;
    FStopped = true;
    DropWaiting();
    SendNext();
}

// An end without waiting: finished is emitted before this returns. With FNext moved to the last
// part, Finish fills in no source text for the parts never reached.
void TTranslationJob::Abandon()
{
    if (FFinished)
        return;
    FStopped = true;
    FNext = FSlots.size(); // quitting: nothing is shown, nothing more is needed
    DropWaiting();
    // FInFlight is empty before the first abort, so an answer emitted during it finds no entry and
    // is ignored.
    const QHash<quint64, TInFlight> dropped = std::exchange(FInFlight, {});
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        FBackend->Abort(it.key());
        Complete(it.value(), QString(), ReasonText(TReason::Cancelled));
    }
    Finish();
}

// Brings the counts and the remaining results to their final state, hands new translations to the
// memory and emits finished last, so that receivers see a complete job. The guard at the top lets
// this happen once.
void TTranslationJob::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    disconnect(FBackend, nullptr, this, nullptr);
    if (FLookupTimer)
        killTimer(std::exchange(FLookupTimer, 0));
    // Parts taken back for the fallback engine and never sent again keep
    // their source text, as failed parts do.
    for (const qsizetype slot : std::as_const(FResend)) {
        FResults[slot] = FSlots[slot].Text;
        ++FFailedCount;
    }
    FResend.clear();
    if (!FGone.isEmpty()) {
        // The service is not there: the requests never sent fail as well.
        for (qsizetype slot = FNext; slot < FSlots.size(); ++slot) {
            if (FFromMemory[slot])
                continue;
            // Adds one for a part that could have been sent; the others are already in FUnsendable
            // from the constructor.
            FFailedCount += FSlots[slot].Send;
            FResults[slot] = FSlots[slot].Text;
        }
    } else {
        // Stopped: the rest of the text stays as it is.
        for (qsizetype slot = FNext; slot < FSlots.size(); ++slot)
            if (!FFromMemory[slot])
                FResults[slot] = FSlots[slot].Text;
        // Only parts that were reached count. With parts 1 and 7 too long and a stop at FNext 5,
        // the result is 1. If the job ran through, this gives the constructor's count again.
        FUnsendable = 0;
        for (qsizetype slot = 0; slot < FNext; ++slot)
            FUnsendable += !FSlots[slot].Send;
    }
    FNext = FSlots.size();
    if (FHistory) {
        // Grouped by engine name, since after a fall back the pairs may come from two engines.
        for (auto it = FLearned.cbegin(); it != FLearned.cend(); ++it)
            FHistory->Remember(FSendSrc, FDstCode, it.key(), it.value());
    }
    FLearned.clear();
    Q_EMIT finished();
}

// ---------------------------------------------------------------- controller

TTranslationController::TTranslationController(QObject *parent)
    : TTranslationController(MakeHttpClient(), parent)
{ }

TTranslationController::TTranslationController(std::unique_ptr<THttpClient> client, QObject *parent)
    : QObject(parent)
    , FWeb(std::make_unique<TWebBackend>(std::move(client)))
{
    ApplySettings(TServiceSettings());
}

// Left to QObject, the job as a child would be deleted only after the members, when the engines it
// points to are gone.
TTranslationController::~TTranslationController()
{
    // The job goes before the engines it listens to; they drop what is still
    // on its way.
    delete FJob.data();
}

void TTranslationController::ApplySettings(const TServiceSettings &settings)
{
    // Compared before FSettings is overwritten. These values go into a server engine only when it
    // is made, so a change needs a new one; the time-out can be set on the one in use.
    const bool serverChanged = settings.Engine != FSettings.Engine
        || settings.EngineAddress() != FSettings.EngineAddress() || settings.ApiKey != FSettings.ApiKey
        || settings.MarkUnknown != FSettings.MarkUnknown;
    FSettings = settings;
    FWeb->ApplySettings(settings);
    FWeb->SetTimeoutMs(settings.TimeoutMs);
    if (FApertium) {
        FApertium->SetTimeoutMs(settings.TimeoutMs);
        FApertium->SetMarkUnknown(settings.MarkUnknown);
    }
    if (serverChanged || !FServer) {
        // A job still on its way keeps the server it started with.
        if (FServer && FJob)
            FServer.release()->deleteLater();
        FServer.reset();
        FListedPairs.clear();
        if (settings.Engine == TEngineKind::Apy) {
            FServer = std::make_unique<TApyBackend>(
                settings.EngineAddress(), MakeHttpClient(), nullptr, settings.MarkUnknown);
            // The server's pairs, once listed, are the languages a source to
            // be detected is told among.
            connect(FServer.get(), &TTranslationBackend::pairsListed, this,
                [this](const QList<TEnginePair> &pairs, const QString &failure) {
                    // A failed listing clears the pairs, and with them detection before sending,
                    // until a listing succeeds.
                    FListedPairs = failure.isEmpty() ? pairs : QList<TEnginePair>();
                });
        } else if (settings.Engine == TEngineKind::LibreTranslate)
            FServer = std::make_unique<TLibreTranslateBackend>(
                settings.EngineAddress(), settings.ApiKey, MakeHttpClient());
    }
    if (FServer)
        FServer->SetTimeoutMs(settings.TimeoutMs);
}

QString TTranslationController::ServiceAddress() const
{
    return FWeb->Engine().ServiceAddress();
}

int TTranslationController::MaxUrlLen() const
{
    return FWeb->Engine().MaxUrlLen();
}

const TTranslationEngine &TTranslationController::Engine() const
{
    return FWeb->Engine();
}

// Made on first use, with the settings of that moment, since ApplySettings passes changes on only
// to an engine that exists.
TApertiumBackend &TTranslationController::Apertium()
{
    if (!FApertium) {
        FApertium = std::make_unique<TApertiumBackend>();
        FApertium->SetTimeoutMs(FSettings.TimeoutMs);
        FApertium->SetMarkUnknown(FSettings.MarkUnknown);
    }
    return *FApertium;
}

void TTranslationController::Prepare(const QString &srcCode, const QString &dstCode)
{
    if (FSettings.Engine == TEngineKind::Apertium && !FTerminated)
        Apertium().Prepare(srcCode, dstCode);
}

// The engine for the current settings, with the web service standing in when no server engine has
// been made. The cast is needed because asking for Apertium may create it.
TTranslationBackend &TTranslationController::Backend() const
{
    switch (FSettings.Engine) {
    case TEngineKind::Apertium:
        return const_cast<TTranslationController *>(this)->Apertium();
    case TEngineKind::Apy:
    case TEngineKind::LibreTranslate:
        if (FServer)
            return *FServer;
        break;
    case TEngineKind::Web:
        break;
    }
    return *FWeb;
}

QString TTranslationController::RefusePair(const QString &srcCode, const QString &dstCode) const
{
    if (srcCode == u"auto"_s && DetectsBeforeSending()) {
        // Whichever language is found, the translation goes into dstCode or
        // into a language it reaches.
        return {};
    }
    return Backend().RefusePair(srcCode, dstCode);
}

// Detection here needs a list of source languages to choose among. Apertium has one in its modes;
// an Apy server has one only after it listed its pairs. RefusePair, DetectionLanguages and
// StartJob all ask this, so that they agree.
bool TTranslationController::DetectsBeforeSending() const
{
    const bool pairsKnown = FSettings.Engine == TEngineKind::Apertium
        || (FSettings.Engine == TEngineKind::Apy && FServer && !FListedPairs.isEmpty());
    return pairsKnown && const_cast<TTranslationController *>(this)->Detector().IsAvailable();
}

QList<TEnginePair> TTranslationController::KnownPairs()
{
    if (FSettings.Engine == TEngineKind::Apertium)
        return Apertium().Modes().Pairs();
    if (FSettings.Engine == TEngineKind::Apy)
        return FListedPairs;
    return {};
}

QStringList TTranslationController::DetectionLanguages()
{
    QStringList languages;
    if (!DetectsBeforeSending())
        return languages;
    // Pairs de-en, de-fr and es-en give de and es: a language is named once, however many targets
    // it has.
    for (const TEnginePair &pair : KnownPairs())
        if (!languages.contains(pair.Source))
            languages.append(pair.Source);
    return languages;
}

TDetection TTranslationController::DetectLanguage(const QString &text)
{
    return Detector().Detect(text, DetectionLanguages());
}

// Returns null while a job runs, while a holder has the controller, and after Terminate. The job
// belongs to the controller and deletes itself later, after finished.
TTranslationJob *TTranslationController::TranslateText(
    const QString &text, const QString &srcCode, const QString &dstCode, const THistoryNote &note)
{
    if (FJob || FHolder || FTerminated)
        return nullptr;
    return StartJob(Backend().PlanText(text), srcCode, dstCode, note, text);
}

TTranslationJob *TTranslationController::TranslateLines(
    const QString &text, const QString &srcCode, const QString &dstCode, const THistoryNote &note)
{
    if (FJob || FHolder || FTerminated)
        return nullptr;
    TTranslationPlan plan = Backend().PlanText(text);
    // Makes Send use the engine's TranslateLines in place of Translate.
    plan.LinesApart = true;
    return StartJob(std::move(plan), srcCode, dstCode, note, text);
}

TTranslationJob *TTranslationController::TranslatePlan(
    TTranslationPlan plan, const QString &srcCode, const QString &dstCode, const THistoryNote &note)
{
    if (FJob || FHolder || FTerminated)
        return nullptr;
    return StartJob(std::move(plan), srcCode, dstCode, note);
}

// For the present holder only, and one job at a time. The characters add up over the jobs for the
// single entry Release writes, which names the languages of the last job.
TTranslationJob *TTranslationController::TranslateFor(
    const QObject *holder, const QString &text, const QString &srcCode, const QString &dstCode)
{
    if (FJob || FTerminated || !holder || FHolder != holder)
        return nullptr;
    FHoldSize += text.size();
    FHoldSrc = srcCode;
    FHoldDst = dstCode;
    return StartJob(Backend().PlanText(text), srcCode, dstCode, FHoldNote);
}

// Skipped while a holder is set, because Release writes one entry for the whole series.
void TTranslationController::Record(const TTranslationJob *job, const THistoryNote &note)
{
    if (!FHistory || !FHistory->Keep() || note.Secret || FHolder)
        return;
    // Nothing came back: nothing to keep.
    if (job->PartCount() > 0 && job->FailedParts() >= job->PartCount())
        return;
    THistoryEntry entry;
    entry.Kind = note.Kind;
    entry.SrcCode = job->FSrcCode;
    entry.DstCode = job->FDstCode;
    // After a fall back this names the engine the job ended with.
    entry.Engine = EngineName(job->FBackend->Kind());
    // The text as it was given; the translation with the same line breaks.
    const QString source = job->FOriginal.isEmpty() ? job->SourceText() : job->FOriginal;
    if (note.Kind == TEntryKind::Document || note.Kind == TEntryKind::Worksheet) {
        // Documents and worksheets are kept by name and size, without their text.
        entry.Name = note.Name;
        entry.Size = source.size();
    } else {
        entry.Source = QString(source).replace(u"\r\n"_s, u"\n"_s);
        entry.Translation = job->Result().replace(u"\r\n"_s, u"\n"_s);
        // A final line break the source does not have is dropped: "Hi" with "Hallo\n" is stored as
        // "Hallo".
        if (!entry.Source.endsWith(u'\n') && entry.Translation.endsWith(u'\n'))
            entry.Translation.chop(1);
    }
    FHistory->Record(entry);
}

// Callers have checked that no job runs. Detection, memory and the finished connection must all be
// in place before Start, which may send at once.
TTranslationJob *TTranslationController::StartJob(TTranslationPlan plan, const QString &srcCode,
    const QString &dstCode, const THistoryNote &note, const QString &original)
{
    TTranslationBackend &backend = Backend();
    // Apertium stands in for the web service that cannot be reached, for a
    // pair it has; its modes are read only when the service is first used.
    // A source to be detected is detected on this computer, among the
    // languages that Apertium translates into the destination.
    TTranslationBackend *fallback = nullptr;
    QStringList detectAmong;
    if (backend.Kind() == TEngineKind::Web && FSettings.OfflineFallback) {
        if (srcCode != u"auto"_s) {
            if (Apertium().RefusePair(srcCode, dstCode).isEmpty())
                fallback = FApertium.get();
        } else if (Detector().IsAvailable()) {
            for (const TEnginePair &pair : Apertium().Modes().Pairs())
                if (pair.Target == dstCode && !detectAmong.contains(pair.Source))
                    detectAmong.append(pair.Source);
            if (!detectAmong.isEmpty())
                fallback = FApertium.get();
        }
    }
    auto *job = new TTranslationJob(std::move(plan), srcCode, dstCode, FSettings, &backend, fallback, this);
    // Set only for a source to be detected; with a known source the fallback uses the code as
    // given.
    if (fallback && !detectAmong.isEmpty())
        job->DetectWith(&Detector(), detectAmong);
    if (srcCode == u"auto"_s && DetectsBeforeSending())
        DetectBefore(job, dstCode);
    job->FOriginal = original;
    if (FHistory)
        job->UseMemory(FHistory, FHistory->Reuse(), FHistory->Keep() && !note.Secret);
    FJob = job;
    connect(job, &TTranslationJob::finished, this, [this, job, note] {
        Record(job, note);
        JobFinished(job);
    });
    // Within a series Hold has already announced the busy state, which lasts until Release.
    if (!FHolder)
        Q_EMIT busyChanged(true);
    job->Start();
    return job;
}

// The text is told among the languages the engine translates from, so that
// it is never taken for one it cannot translate; the destination follows
// the language found when that one does not reach it.
void TTranslationController::DetectBefore(TTranslationJob *job, const QString &dstCode)
{
    const QStringList among = DetectionLanguages();
    const TDetection found = among.isEmpty() ? TDetection() : Detector().Detect(job->SourceText(), among);
    QString dst = dstCode;
    const QList<TEnginePair> pairs = KnownPairs();
    // With pairs de-en and en-de, destination de and German found, de-de is no pair, so the first
    // pair from de is taken and the text goes into en.
    if (!found.Code.isEmpty() && !pairs.contains(TEnginePair {found.Code, dstCode})) {
        for (const TEnginePair &pair : pairs)
            if (pair.Source == found.Code) {
                dst = pair.Target;
                break;
            }
    }
    // The reason matters only if no language was found.
    job->DetectedBefore(found, dst,
        ReasonText(FSettings.Engine == TEngineKind::Apy ? TReason::ServerCannotDetect
                                                        : TReason::ApertiumCannotDetect));
}

const TLanguageDetector &TTranslationController::Detector()
{
    if (!FDetector)
        FDetector = CreateLanguageDetector();
    return *FDetector;
}

// Reserves the controller: until Release only TranslateFor with the same holder can start a job.
// Fails if a job runs, another holder is set or Terminate was called.
bool TTranslationController::Hold(const QObject *holder, const THistoryNote &note)
{
    if (FJob || FHolder || FTerminated || !holder)
        return false;
    FHolder = holder;
    FHoldNote = note;
    FHoldSize = 0;
    Q_EMIT busyChanged(true);
    return true;
}

void TTranslationController::Release(const QObject *holder)
{
    if (!holder || FHolder != holder)
        return;
    FHolder = nullptr;
    // The whole run is one entry: its name and the characters it sent.
    if (FHistory && FHistory->Keep() && !FHoldNote.Secret && FHoldSize > 0) {
        THistoryEntry entry;
        entry.Kind = FHoldNote.Kind;
        entry.Name = FHoldNote.Name;
        entry.Size = FHoldSize;
        entry.SrcCode = FHoldSrc;
        entry.DstCode = FHoldDst;
        entry.Engine = EngineName(Backend().Kind());
        FHistory->Record(entry);
    }
    // If a job still runs, JobFinished finds no holder any more, closes the connection and
    // announces the end of the busy state itself.
    if (!FJob) {
        Backend().Disconnect();
        Q_EMIT busyChanged(false);
    }
}

void TTranslationController::JobFinished(TTranslationJob *job)
{
    // The connection is kept only between the requests of one job, or of
    // one holder's jobs.
    if (!FHolder)
        Backend().Disconnect();
    // Deleted later because receivers connected after StartJob are called after this and still
    // read the result from the job.
    job->deleteLater();
    if (FJob == job) {
        // Cleared before the signal, so a receiver can start the next job right away.
        FJob = nullptr;
        if (!FHolder)
            Q_EMIT busyChanged(false);
    }
}

void TTranslationController::Stop()
{
    if (FJob)
        FJob->Stop();
}

// The answer is programsEnded in both cases. Without Apertium it is queued, so the caller hears it
// only after this returned; the single-shot connection keeps repeated calls from multiplying later
// signals.
void TTranslationController::EndProgramsLater()
{
    if (!FApertium) {
        QMetaObject::invokeMethod(this, &TTranslationController::programsEnded, Qt::QueuedConnection);
        return;
    }
    connect(FApertium.get(), &TApertiumBackend::programsEnded, this, &TTranslationController::programsEnded,
        Qt::SingleShotConnection);
    FApertium->EndProgramsLater();
}

void TTranslationController::Terminate()
{
    // Set first, so that a receiver of the abandoned job's finished signal cannot start another.
    FTerminated = true;
    if (FJob)
        FJob->Abandon();
    Q_EMIT terminating();
}
