#pragma once

#include <QByteArray>

class QProcess;

// Reads what a program the test started has written on its error output so
// far, passes it on to the test's own error output, where the test command
// looks for Qt's thread warning, and returns it.
QByteArray PassOnErrors(QProcess &process);
