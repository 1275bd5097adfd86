#pragma once

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The office's folder and pipes, as the programs and the office plugin both
// see them.

// The folder of the office's programs (soffice, soffice.bin) and of its UNO
// libraries this build uses.
inline QString OfficeProgramFolder()
{
    return QStringLiteral(QUILLORY_OFFICE_PROGRAM_DIR);
}

// The office's pipe of this user's of that name, as a socket path.
inline QString OfficePipePath(const QString &name)
{
    // Where the office's runtime puts a pipe of the user's.
    const QString folder = ::access("/tmp", W_OK) == 0 ? QStringLiteral("/tmp") : QStringLiteral("/var/tmp");
    return QStringLiteral("%1/OSL_PIPE_%2_%3").arg(folder).arg(::getuid()).arg(name);
}

// Whether the pipe answers: the socket belongs to this user and takes a
// connection. A socket of another user's in the shared folder is no office
// of ours, whatever its name.
inline bool OfficePipeAnswers(const QString &name)
{
    const QByteArray path = QFile::encodeName(OfficePipePath(name));
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())
        return false;
    sockaddr_un address {};
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}
