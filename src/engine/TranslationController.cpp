#include "engine/TranslationController.h"

#include "engine/TranslationEngine.h"

#include <QTimer>

TTranslationController::TTranslationController(QObject *parent)
    : QObject(parent)
    , FEngine(new TTranslationEngine(this))
{ }

TTranslationController::~TTranslationController() = default;

void TTranslationController::ApplySettings(const TServiceSettings &settings)
{
    FEngine->ApplySettings(settings);
}

QString TTranslationController::ServiceAddress() const
{
    return FEngine->ServiceAddress();
}

int TTranslationController::MaxUrlLen() const
{
    return FEngine->MaxUrlLen();
}

TTranslationJob *TTranslationController::TranslateText(
    const QString &text, const QString &srcCode, const QString &dstCode)
{
    if (FJob)
        return nullptr;
    auto *job = new TTranslationJob(this);
    FJob = job;
    Q_EMIT busyChanged(true);
    QTimer::singleShot(0, job, [this, job, text, srcCode, dstCode] {
        FEngine->ResetCounters();
        job->FResult = FEngine->TranslateText(text, srcCode, dstCode);
        job->FSent = FEngine->RequestCount();
        job->FFailed = FEngine->FailedCount();
        FEngine->Disconnect();
        job->FFinished = true;
        FJob = nullptr;
        Q_EMIT busyChanged(false);
        Q_EMIT job->finished();
        job->deleteLater();
    });
    return job;
}

void TTranslationController::Terminate()
{
    FEngine->Terminate();
}
