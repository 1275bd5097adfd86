#pragma once

#include "platform/ErrorReporter.h"

// Writes each error as one line "program: message" to standard error, where
// a desktop session keeps it in its journal.
class TStderrErrorReporter final : public TErrorReporter
{
public:
    explicit TStderrErrorReporter(const QString &program = QStringLiteral("quillory"));
    void Report(const QString &message) override;

private:
    QString FProgram;
};
