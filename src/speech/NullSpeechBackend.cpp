/*
 * Answers each request with a queued signal, failure for a sentence and prepared for the opening,
 * so callers need no special case.
 */
#include "speech/NullSpeechBackend.h"

void TNullSpeechBackend::Say(quint64 ticket, const QString &sentence, const QString &language)
{
    Q_UNUSED(sentence)
    Q_UNUSED(language)
    // Heard after the call, as from a real service.
    QMetaObject::invokeMethod(
        this, [this, ticket] { Q_EMIT failed(ticket, TSpeechProblem::NoService, QString()); },
        Qt::QueuedConnection);
}

void TNullSpeechBackend::Prepare()
{
    QMetaObject::invokeMethod(this, &TSpeechBackend::prepared, Qt::QueuedConnection);
}
