#pragma once

#include "engine/ServiceSettings.h"
#include "engine/TranslationEngine.h"
#include "engine/TranslationPlan.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class THttpClient;

// One translation under way: the planned slots, filled in order as the
// replies come back. Reports by signals; made and owned by the controller.
class TTranslationJob : public QObject
{
    Q_OBJECT

public:
    ~TTranslationJob() override;

    QString Result() const; // the translation so far, joined in order; whole after finished()
    int Total() const { return FTotal; } // requests planned
    int RequestCount() const { return FRequestCount; } // requests sent
    int FailedCount() const { return FFailedCount; } // requests that gave no translation
    QString FirstFailure() const { return FFirstFailure; } // the first failure's reason, empty when none
    bool IsFinished() const { return FFinished; }

Q_SIGNALS:
    void progress(int done, int total);
    // After every request: the length of its URL, whether a translation came
    // back, and a word on what happened.
    void requestFinished(qsizetype urlLength, bool ok, const QString &detail);
    void finished();

private:
    friend class TTranslationController;

    // A request on its way: the slot its translation goes to.
    struct TInFlight
    {
        qsizetype Slot = 0;
        qsizetype UrlLength = 0;
    };

    TTranslationJob(TTranslationPlan plan, const QString &srcCode, const QString &dstCode,
        const TTranslationEngine &engine, THttpClient *http, QObject *parent);

    void Start();
    // Passes the literals up to the next planned request and sends it; the
    // job is finished once nothing is left to send or to wait for.
    void SendNext();
    void ReplyFinished(quint64 request, const QByteArray &body, const QString &error);
    void Complete(const TInFlight &request, const QString &translation, const QString &detail);
    // Sends nothing more, drops the requests on their way and finishes now.
    void Abandon();
    void Finish();

    const TTranslationEngine FEngine;
    const QString FSrcCode;
    const QString FDstCode;
    THttpClient *const FHttp;
    const QList<TPlanSlot> FSlots;
    QList<QString> FResults; // one per slot
    qsizetype FNext = 0; // the first slot not yet taken
    QHash<quint64, TInFlight> FInFlight;
    int FTotal = 0;
    int FRequestCount = 0;
    int FDoneCount = 0;
    int FFailedCount = 0;
    QString FFirstFailure;
    bool FFinished = false;
};

// Where every translation starts: plans a text with the engine's rules and
// sends the planned requests through one HTTP client, one job at a time. The
// window, the command line and every other trigger go through it.
class TTranslationController : public QObject
{
    Q_OBJECT

public:
    explicit TTranslationController(QObject *parent = nullptr);
    TTranslationController(std::unique_ptr<THttpClient> client, QObject *parent = nullptr);
    ~TTranslationController() override;

    void ApplySettings(const TServiceSettings &settings);
    QString ServiceAddress() const { return FEngine.ServiceAddress(); }
    int MaxUrlLen() const { return FEngine.MaxUrlLen(); }
    // The rules the texts are planned by, for measuring.
    const TTranslationEngine &Engine() const { return FEngine; }
    bool Busy() const { return FJob != nullptr; }

    // Plans the text and starts sending; nullptr while another job runs. The
    // job is owned by the controller and deleted (deleteLater) after finished().
    TTranslationJob *TranslateText(const QString &text, const QString &srcCode, const QString &dstCode);
    // Sends a plan made beforehand, as TranslateText does.
    TTranslationJob *TranslatePlan(TTranslationPlan plan, const QString &srcCode, const QString &dstCode);

    // The program is quitting: no further request is sent; a running job
    // finishes at once with what it has. No job starts after this.
    void Terminate();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void JobFinished(TTranslationJob *job);

    TTranslationEngine FEngine;
    std::unique_ptr<THttpClient> FHttp;
    QPointer<TTranslationJob> FJob;
    bool FTerminated = false;
};
