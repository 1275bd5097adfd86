/*
 * Hands the program its whole input at once, then gathers what it left into a TCliRun.
 */
#include "support/CliRun.h"

#include "support/PassOnErrors.h"

#include <QProcess>

TCliRun RunCli(
    const QStringList &args, const QByteArray &input, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QUILLORY_CLI"), args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    // Marks the end of input, without which a program reading to the end would wait on.
    process.closeWriteChannel();
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardOutput(), PassOnErrors(process)};
}
