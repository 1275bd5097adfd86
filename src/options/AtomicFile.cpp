/*
 * Replaces a file in one step by writing a temporary file beside it and renaming that over the
 * target. The order matters: the data must be on the disk before the rename, or a crash could
 * leave the new name with incomplete contents.
 */
#include "options/AtomicFile.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

mode_t ToMode(QFileDevice::Permissions p)
{
    mode_t mode = 0;
    mode |= (p & QFileDevice::ReadOwner) ? S_IRUSR : 0;
    mode |= (p & QFileDevice::WriteOwner) ? S_IWUSR : 0;
    mode |= (p & QFileDevice::ReadGroup) ? S_IRGRP : 0;
    mode |= (p & QFileDevice::WriteGroup) ? S_IWGRP : 0;
    mode |= (p & QFileDevice::ReadOther) ? S_IROTH : 0;
    mode |= (p & QFileDevice::WriteOther) ? S_IWOTH : 0;
    return mode;
}

QString SystemError(const QString &what, int code)
{
    return u"%1: %2"_s.arg(what, QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

bool WriteFileAtomically(const QString &fileName, const QByteArray &data,
    QFileDevice::Permissions permissions, QString *error, const std::function<void()> &beforeReplace)
{
    const QByteArray target = QFile::encodeName(fileName);
    // Kept in the target's folder because rename does not work across file systems.
    QByteArray temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = SystemError(fileName, errno);
        return false;
    }
    bool replaced = false;
    // Runs on each return below; once the rename has succeeded there is nothing left to remove.
    const auto cleanup = qScopeGuard([&] {
        if (!replaced)
            ::unlink(temp.constData());
    });

    int failure = 0;
    // mkstemp creates the file for its owner alone, and fchmod, unlike open, is not narrowed by
    // the umask.
    if (::fchmod(fd, ToMode(permissions)) != 0)
        failure = errno;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (!failure && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in for it.
            failure = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= n;
    }
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    // Closed even after a failure, whose earlier code is the one reported.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure) {
        if (error)
            *error = SystemError(fileName, failure);
        return false;
    }

    if (beforeReplace)
        beforeReplace();

    if (::rename(temp.constData(), target.constData()) != 0) {
        if (error)
            *error = SystemError(fileName, errno);
        return false;
    }
    replaced = true;
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
