/*
 * Takes what the process has buffered on standard error, without waiting, and echoes it by byte
 * count.
 */
#include "support/PassOnErrors.h"

#include <QProcess>

#include <cstdio>

QByteArray PassOnErrors(QProcess &process)
{
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty()) {
        std::fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
        std::fflush(stderr);
    }
    return errors;
}
