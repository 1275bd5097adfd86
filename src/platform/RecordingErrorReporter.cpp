/*
 * Collects reported messages in order; each recorder remembers the reporter it displaced, so
 * nested ones must end in reverse order.
 */
#include "platform/RecordingErrorReporter.h"

#include "platform/ErrorReport.h"

TRecordingErrorReporter::TRecordingErrorReporter()
    : FPrevious(SetErrorReporter(this))
{ }

TRecordingErrorReporter::~TRecordingErrorReporter()
{
    SetErrorReporter(FPrevious);
}

void TRecordingErrorReporter::Report(const QString &message)
{
    FMessages.append(message);
}
