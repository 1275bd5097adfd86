#pragma once

#include "engine/TranslationController.h"

#include <QSignalSpy>

#include <optional>

// What a job had when it finished, taken while it still exists.
struct TJobOutcome
{
    QString Result;
    int Total = -1;
    int RequestCount = -1;
    int FailedCount = -1;
    QString FirstFailure;
};

// Waits for a job to finish; nothing when there was no job or it never did.
inline std::optional<TJobOutcome> RunJob(TTranslationJob *job, int timeoutMs = 20000)
{
    if (!job)
        return std::nullopt;
    std::optional<TJobOutcome> outcome;
    QObject::connect(job, &TTranslationJob::finished, job, [job, &outcome] {
        outcome = TJobOutcome {
            job->Result(), job->Total(), job->RequestCount(), job->FailedCount(), job->FirstFailure()};
    });
    QSignalSpy finished(job, &TTranslationJob::finished);
    if (!finished.wait(timeoutMs))
        return std::nullopt;
    return outcome;
}
