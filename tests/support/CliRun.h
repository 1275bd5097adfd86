#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

// What a run of quillory-cli left: its exit status (-1 when it crashed or
// did not finish) and what it wrote.
struct TCliRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs quillory-cli (the program QUILLORY_CLI names) with the arguments and
// the input on its standard input, in the environment, and waits for it for
// up to timeoutMs. The loopback services run on threads of their own, so
// blocking here is fine.
TCliRun RunCli(const QStringList &args, const QByteArray &input = {},
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000);
