#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// Whether a save may wait for a program to open a named pipe for reading.
enum class TPipeWait
{
    Wait, // as a shell's redirection does
    NoWait, // the pipe must be open already; a stalled reader fails the save
};

// Writes a whole file so that it is either the old file or the new one, never
// a mix: the data goes to a temporary file in the same folder, is flushed to
// the disk, and the temporary file is then renamed over the target. On
// failure the target is untouched, the temporary file removed, and error
// holds the system's reason.
//
// What the name stands for is kept: a symbolic link is followed and its
// target replaced, a named pipe or a device is written into as it is, and
// any other kind of special file is refused.
bool WriteFileAtomically(const QString &fileName, const QByteArray &data,
    QFileDevice::Permissions permissions, QString *error = nullptr,
    const std::function<void()> &beforeReplace = {}, TPipeWait pipeWait = TPipeWait::NoWait);

// Why nothing can be saved under that name (a socket, a folder, a loop of
// links), or empty when a save may try.
QString SaveRefusal(const QString &fileName);
