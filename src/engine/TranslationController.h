#pragma once

#include "backend/ServiceSettings.h"
#include "backend/TranslationBackend.h"
#include "backend/TranslationPlan.h"
#include "detect/LanguageDetector.h"
#include "history/HistoryEntry.h"
#include "http/HttpClient.h"
#include "servers/TranslationEngine.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class TApertiumBackend;
class THistory;
class TWebBackend;

// One translation under way: the planned slots, sent with up to a set number
// of requests on their way at a time and joined in their planned order as the
// replies come back. A request the service turns away for now (429, 503) is
// tried again after a wait; a service that cannot be reached three times in a
// row ends the job early; with a fallback engine, the job then goes on with
// it instead, the parts that failed included. Any engine sends the pieces.
// The fallback engine cannot detect a language: for a text whose source is
// to be detected, its language is told on this computer first.
// Reports by signals; made and owned by the controller.
class TTranslationJob : public QObject
{
    Q_OBJECT

public:
    ~TTranslationJob() override;

    QString Result() const; // the translation so far, joined in order; whole after finished()
    int Total() const { return FTotal; } // requests planned
    int RequestCount() const { return FRequestCount; } // requests sent, each counted once however often tried
    int FailedCount() const { return FFailedCount; } // requests that gave no translation
    // The parts of the text that needed translating: the planned requests and
    // the runs too long for any request, which are never sent.
    int PartCount() const { return FTotal + FUnsendable; }
    int FailedParts() const { return FFailedCount + FUnsendable; }
    QString FirstFailure() const { return FFirstFailure; } // the first failure's reason, empty when none
    int RetryCount() const { return FRetryCount; } // requests sent again after a refusal
    // Why the job went on with its fallback engine; empty when it did not.
    QString FellBack() const { return FFellBack; }
    // With the source to be detected and the engine out of reach: the
    // language the text was taken to be in on this computer, for the
    // fallback engine; its Code is empty when none that the fallback engine
    // translates fitted, and the job did not fall back. Nothing when no
    // detection was needed.
    // With an engine that cannot detect (Apertium), a source to be detected
    // is told on this computer before anything is sent, among the languages
    // the engine translates from: Detected() says what was found.
    std::optional<TDetection> Detected() const { return FDetected; }
    // The language translated into: the one asked for, or, when the
    // language detected on this computer does not reach it, the first one
    // that it reaches.
    QString Destination() const { return FDstCode; }
    bool IsFinished() const { return FFinished; }
    bool IsStopped() const { return FStopped; }
    // The lines taken from the translation memory instead of an engine.
    int MemoryLines() const { return FMemoryLines; }
    // The parts of the text so taken, of PartCount(); none was sent.
    int MemoryParts() const { return FMemoryParts; }

    // Sends no more requests: those on their way end, after which the job
    // finishes with what came back followed by the rest of the text as it is.
    void Stop();

    // How long to wait before trying a refused request again: the reply's
    // Retry-After (seconds or an HTTP date), or else 1, 2, 4... seconds by
    // attempt (0 for the first retry) with some jitter; never over 30 s.
    static int RetryDelayMs(const QByteArray &retryAfter, int attempt, const QDateTime &now);
    static constexpr int MaxRetryDelayMs = 30000;

Q_SIGNALS:
    void progress(int done, int total);
    // After every request: the length of its URL, whether a translation came
    // back, and a word on what happened.
    void requestFinished(qsizetype urlLength, bool ok, const QString &detail);
    // The engine could not be reached (reason): the rest goes through the
    // fallback engine.
    void fellBack(const QString &reason);
    void finished();

private:
    friend class TTranslationController;

    // A request on its way, or waiting to be sent again: the slot its
    // translation goes to.
    struct TInFlight
    {
        qsizetype Slot = 0;
        qsizetype UrlLength = 0;
        int Attempt = 0;
        QString Failure; // while waiting: why it was refused
    };

    TTranslationJob(TTranslationPlan plan, const QString &srcCode, const QString &dstCode,
        const TServiceSettings &settings, TTranslationBackend *backend, TTranslationBackend *fallback,
        QObject *parent);

    // Before anything is sent, the parts are looked up in the memory of
    // history: those found are not sent. With keep, what the engines give
    // is kept in it.
    void UseMemory(THistory *history, bool reuse, bool keep);
    // How long the memory's answer is waited for: a history that another
    // process holds locked delays a translation no longer than this.
    static constexpr int MemoryWaitMs = 3000;
    // The memory's answer: the parts found are filled in, then the rest is
    // sent.
    void MemoryAnswered(quint64 request, const QList<TMemoryAnswer> &answers);

    // The source is to be detected: before falling back, the text's
    // language is told by detector among languages, those the fallback
    // engine translates into the destination.
    void DetectWith(const TLanguageDetector *detector, const QStringList &languages);
    // The source was told on this computer before the start: the engine
    // translates from found.Code into dstCode; with no code found nothing is
    // sent and every part fails with failure.
    void DetectedBefore(const TDetection &found, const QString &dstCode, const QString &failure);
    void Start();
    // Passes literals and sends planned requests while there is room; the job
    // is finished once nothing is left to send or to wait for.
    void SendNext();
    void Send(const TInFlight &request);
    void PieceFinished(
        quint64 request, const QString &translation, const QString &error, const THttpReplyInfo &info);
    // Goes on with the fallback engine: what is on its way, waiting or failed
    // is sent again through it. False, with nothing changed, when the
    // text's language is to be detected and none of the fallback engine's
    // fits.
    bool FallBack(const TInFlight &current, const QString &reason);
    // The text as planned, for telling its language.
    QString SourceText() const;
    void Complete(const TInFlight &request, const QString &translation, const QString &detail);
    void timerEvent(QTimerEvent *event) override;
    // Drops the retries waiting for their time, each a failure.
    void DropWaiting();
    // Sends nothing more, drops the requests on their way and finishes now.
    void Abandon();
    void Finish();

    const QString FSrcCode;
    QString FDstCode;
    QString FSendSrc; // the source code the engine is given: the detected one after falling back
    THistory *FHistory = nullptr;
    bool FReuse = false;
    bool FKeep = false;
    quint64 FLookup = 0; // the memory's answer waited for; 0 when none
    int FLookupTimer = 0; // after which the text is sent without the answer
    QList<qsizetype> FLookedUp; // the slots asked for, in the order of the answers
    QList<bool> FFromMemory; // one per slot
    int FMemoryLines = 0;
    int FMemoryParts = 0;
    // What the engines gave, by engine, for the memory.
    QHash<QString, QList<TMemoryPair>> FLearned;
    QString FOriginal; // the text as given, for the history; empty: the plan's
    const TLanguageDetector *FDetector = nullptr;
    QStringList FDetectAmong;
    std::optional<TDetection> FDetected;
    TTranslationBackend *FBackend;
    TTranslationBackend *FFallback;
    QString FFellBack;
    QList<qsizetype> FFailedSlots;
    QList<qsizetype> FResend; // slots to send again before the next planned one
    const QList<TPlanSlot> FSlots;
    const bool FLinesApart;
    QList<QString> FResults; // one per slot
    qsizetype FNext = 0; // the first slot not yet taken
    QHash<quint64, TInFlight> FInFlight;
    QHash<int, TInFlight> FWaiting; // by the timer that sends them again
    const int FMaxRetries;
    const int FParallel;
    int FLimit; // requests on their way at most, halved when the service says 429
    int FSuccessRun = 0; // successes since the limit last changed
    int FUnreachableRun = 0; // requests in a row that did not reach the service
    QString FGone; // why no more requests are sent to a service that is not there
    int FTotal = 0;
    int FUnsendable = 0;
    int FRequestCount = 0;
    int FDoneCount = 0;
    int FFailedCount = 0;
    int FRetryCount = 0;
    QString FFirstFailure;
    bool FStopped = false;
    bool FFinished = false;
};

// Where every translation starts: plans a text with the chosen engine's rules
// and sends the planned pieces through it, one job at a time. The web service
// is the engine unless the settings choose another; with it, Apertium on this
// computer may stand in when the service cannot be reached. The window, the
// command line and every other trigger go through it.
class TTranslationController : public QObject
{
    Q_OBJECT

public:
    explicit TTranslationController(QObject *parent = nullptr);
    TTranslationController(std::unique_ptr<THttpClient> client, QObject *parent = nullptr);
    ~TTranslationController() override;

    void ApplySettings(const TServiceSettings &settings);
    QString ServiceAddress() const;
    int MaxUrlLen() const;
    // The web service's rules, for measuring.
    const TTranslationEngine &Engine() const;
    // The engine the texts go through.
    TTranslationBackend &Backend() const;
    TEngineKind EngineKind() const { return FSettings.Engine; }
    // Why the chosen engine cannot translate the pair, empty when it can or
    // only its server can tell.
    QString RefusePair(const QString &srcCode, const QString &dstCode) const;
    // Whether a source to be detected is told on this computer before it is
    // sent, because the engine cannot detect it (Apertium; an Apertium
    // server once its pairs were listed) and a detector was built in.
    bool DetectsBeforeSending() const;
    // The languages such a text is told among: those the engine translates
    // from. Empty when DetectsBeforeSending() is false.
    QStringList DetectionLanguages();
    // The language of a text as such an engine is given it: among
    // DetectionLanguages(), else among every language the detector knows.
    TDetection DetectLanguage(const QString &text);
    // With Apertium as the engine, starts the pair's pipeline ahead of the
    // first translation; nothing with the other engines.
    void Prepare(const QString &srcCode, const QString &dstCode);
    // Apertium on this computer, made on first use and kept with its pipelines.
    TApertiumBackend &Apertium();
    bool Busy() const { return FJob != nullptr || FHolder != nullptr; }

    // Plans the text and starts sending; nullptr while another job runs. The
    // job is owned by the controller and deleted (deleteLater) after finished().
    // The note says what the translation is kept in the history as.
    TTranslationJob *TranslateText(
        const QString &text, const QString &srcCode, const QString &dstCode, const THistoryNote &note = {});
    // As TranslateText, for a text each line of which is translated as a
    // text of its own: the runs of a document.
    TTranslationJob *TranslateLines(
        const QString &text, const QString &srcCode, const QString &dstCode, const THistoryNote &note = {});
    // Sends a plan made beforehand, as TranslateText does.
    TTranslationJob *TranslatePlan(
        TTranslationPlan plan, const QString &srcCode, const QString &dstCode, const THistoryNote &note = {});

    // The history every translation is kept in and whose memory is asked
    // before anything is sent; none unless set. Whether it keeps and
    // reuses is its own setting (THistory::Keep, THistory::Reuse).
    void SetHistory(THistory *history) { FHistory = history; }
    THistory *History() const { return FHistory; }

    // Stops the running job, if any (TTranslationJob::Stop).
    void Stop();

    // A command made of many translations in a row (a worksheet run) holds
    // the controller from its start to its end: meanwhile the controller is
    // busy for everyone else, only the holder's jobs start, and the
    // connection is kept from one job to the next. False when busy. The
    // whole command is kept in the history as one entry, by the note.
    bool Hold(const QObject *holder, const THistoryNote &note = {});
    void Release(const QObject *holder);
    TTranslationJob *TranslateFor(
        const QObject *holder, const QString &text, const QString &srcCode, const QString &dstCode);
    bool Terminated() const { return FTerminated; }

    // The program is quitting: no further request is sent; a running job
    // finishes at once with what it has. No job starts after this.
    void Terminate();
    // The programs the engines run on this computer (Apertium's) are ended
    // without waiting; programsEnded() says when none runs any more.
    void EndProgramsLater();

Q_SIGNALS:
    void busyChanged(bool busy);
    // Terminate() was called: a holder ends its command now.
    void terminating();
    void programsEnded();

private:
    void JobFinished(TTranslationJob *job);
    // The detector that stands in for the web service's detection, made on
    // first use.
    const TLanguageDetector &Detector();
    void DetectBefore(TTranslationJob *job, const QString &dstCode);
    // The pairs of an engine that cannot detect, as far as they are known
    // without asking: Apertium's, an Apertium server's last listed.
    QList<TEnginePair> KnownPairs();
    TTranslationJob *StartJob(TTranslationPlan plan, const QString &srcCode, const QString &dstCode,
        const THistoryNote &note, const QString &original = QString());
    // Keeps a finished job in the history, as its note says.
    void Record(const TTranslationJob *job, const THistoryNote &note);

    TServiceSettings FSettings;
    std::unique_ptr<TWebBackend> FWeb;
    std::unique_ptr<TApertiumBackend> FApertium;
    std::unique_ptr<TTranslationBackend> FServer; // apy or LibreTranslate, when chosen
    QList<TEnginePair> FListedPairs; // the apy server's, once listed
    std::unique_ptr<TLanguageDetector> FDetector;
    QPointer<TTranslationJob> FJob;
    const QObject *FHolder = nullptr;
    THistory *FHistory = nullptr;
    // A holder's command, kept as one entry at its end: its note, the
    // characters it translated, its languages and engine.
    THistoryNote FHoldNote;
    qint64 FHoldSize = 0;
    QString FHoldSrc;
    QString FHoldDst;
    bool FTerminated = false;
};
