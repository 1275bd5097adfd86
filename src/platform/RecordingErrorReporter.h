#pragma once

#include "platform/ErrorReporter.h"

#include <QStringList>

// Keeps the errors reported while it lives, for tests to look at; it puts
// itself in place when made and puts the previous reporter back when gone.
class TRecordingErrorReporter final : public TErrorReporter
{
public:
    TRecordingErrorReporter();
    ~TRecordingErrorReporter() override;
    TRecordingErrorReporter(const TRecordingErrorReporter &) = delete;
    TRecordingErrorReporter &operator=(const TRecordingErrorReporter &) = delete;

    void Report(const QString &message) override;
    QStringList Messages() const { return FMessages; }

private:
    TErrorReporter *FPrevious = nullptr;
    QStringList FMessages;
};
