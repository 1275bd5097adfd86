#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// Writes a whole file so that it is either the old file or the new one, never
// a mix: the data goes to a temporary file in the same folder, is flushed to
// the disk, and the temporary file is then renamed over the target. On
// failure the target is untouched, the temporary file removed, and error
// holds the system's reason.
bool WriteFileAtomically(const QString &fileName, const QByteArray &data,
    QFileDevice::Permissions permissions, QString *error = nullptr,
    const std::function<void()> &beforeReplace = {});
