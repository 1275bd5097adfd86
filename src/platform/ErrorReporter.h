#pragma once

#include <QString>

// Tells of an error that no window can show: a setting that could not be
// stored at quit, a desktop facility that failed while the window is hidden.
// The program's own writes to standard error (TStderrErrorReporter); tests
// keep what is told (TRecordingErrorReporter).
class TErrorReporter
{
public:
    virtual ~TErrorReporter() = default;
    virtual void Report(const QString &message) = 0;
};
