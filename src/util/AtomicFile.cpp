/*
 * Replaces a regular file by writing the new content to a temporary file beside it and renaming
 * that over the target, so a failed write leaves the old content in place. WriteFileAtomically()
 * first resolves symbolic links with FinalTarget(), then lets WriteStream() write pipes and
 * devices directly and refuses other special files through KindRefusal(). SaveRefusal() makes the
 * same checks of the target without writing. Failures are kept as errno values and become text for
 * the caller through SystemError().
 */
#include "util/AtomicFile.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// How long a reader that takes nothing may hold up a save that does not wait.
constexpr int StalledReaderMs = 10000;

// The name a save lands on: symbolic links followed to the end, also to a
// target that does not exist yet. Empty, with errno set, when the links go
// round in a loop or cannot be read.
QByteArray FinalTarget(const QByteArray &name)
{
    QByteArray path = name;
    // A loop such as a to b to a uses up the 40 rounds and ends as ELOOP.
    for (int links = 0; links < 40; ++links) {
        struct stat st = {};
        // A name that lstat() cannot find ends the walk as well, since it may be a file still to
        // be created.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return {};
        // readlink() adds no terminating NUL; its return value is the length.
        link.truncate(n);
        // A relative link counts from the folder that holds it: /a/b pointing to c/d gives /a/c/d.
        if (!link.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = link;
    }
    errno = ELOOP;
    return {};
}

bool IsStream(mode_t mode)
{
    // These are written in place, since a rename would put a regular file where the pipe or device
    // was.
    return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

QString KindRefusal(const QString &fileName, mode_t mode)
{
    if (S_ISDIR(mode))
        return u"%1: is a folder"_s.arg(fileName);
    if (S_ISSOCK(mode))
        return u"%1: is a socket, not a file that can be written"_s.arg(fileName);
    return u"%1: is a special file that cannot be written"_s.arg(fileName);
}

// Writes into a pipe or a device as it is: nothing to replace, nothing to
// flush to a disk.
bool WriteStream(const QString &fileName, const QByteArray &target, mode_t mode, const QByteArray &data,
    TPipeWait pipeWait, QString *error)
{
    // With O_NONBLOCK, opening a pipe that has no reader fails with ENXIO instead of waiting for
    // one, and writing to a full pipe gives EAGAIN.
    const bool noWait = pipeWait == TPipeWait::NoWait && S_ISFIFO(mode);
    const int fd = ::open(target.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (noWait ? O_NONBLOCK : 0));
    if (fd < 0) {
        if (error)
            *error = errno == ENXIO && S_ISFIFO(mode) ? u"%1: no program reads from this pipe"_s.arg(fileName)
                                                      : SystemError(fileName, errno);
        return false;
    }
    int failure = 0;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready = {fd, POLLOUT, 0};
            // The time limit starts anew with each wait, so a slow reader that keeps taking data
            // does not run into it.
            if (::poll(&ready, 1, StalledReaderMs) <= 0) {
                failure = ETIMEDOUT;
                break;
            }
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes is treated as an I/O error, because repeating it might never end.
            failure = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= n;
    }
    // An earlier failure is kept as the reason. EINTR is ignored because Linux has released the
    // descriptor by then.
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = errno;
    if (failure == ETIMEDOUT) {
        if (error)
            *error = u"%1: the program reading this pipe stopped taking the data"_s.arg(fileName);
        return false;
    }
    if (failure) {
        if (error)
            *error = SystemError(fileName, failure);
        return false;
    }
    return true;
}

} // namespace

QString SaveRefusal(const QString &fileName)
{
    const QByteArray target = FinalTarget(QFile::encodeName(fileName));
    if (target.isEmpty())
        return SystemError(fileName, errno);
    struct stat st = {};
    // Empty text means no objection. A target that cannot be found passes too, so a missing folder
    // shows up only when the file is written.
    if (::stat(target.constData(), &st) != 0 || S_ISREG(st.st_mode) || IsStream(st.st_mode))
        return {};
    return KindRefusal(fileName, st.st_mode);
}

bool WriteFileAtomically(const QString &fileName, const QByteArray &data,
    QFileDevice::Permissions permissions, QString *error, const std::function<void()> &beforeReplace,
    TPipeWait pipeWait)
{
    // The link's target is replaced, not the link: rename() onto the link's own name would turn it
    // into a regular file.
    const QByteArray target = FinalTarget(QFile::encodeName(fileName));
    if (target.isEmpty()) {
        if (error)
            *error = SystemError(fileName, errno);
        return false;
    }
    struct stat st = {};
    if (::stat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (IsStream(st.st_mode))
            return WriteStream(fileName, target, st.st_mode, data, pipeWait, error);
        if (error)
            *error = KindRefusal(fileName, st.st_mode);
        return false;
    }

    // Placed in the target's folder because rename() cannot cross file systems. mkstemp() fills in
    // the X's in place, so temp holds the real name afterwards.
    QByteArray temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        if (error)
            *error = SystemError(fileName, errno);
        return false;
    }
    bool replaced = false;
    // Removes the temporary file on each return before the rename has succeeded.
    const auto cleanup = qScopeGuard([&] {
        if (!replaced)
            ::unlink(temp.constData());
    });

    int failure = 0;
    // mkstemp() gives access to the owner alone, so the wanted permissions are set before the file
    // gets its final name.
    if (::fchmod(fd, ToMode(permissions)) != 0)
        failure = errno;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (!failure && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        // A write may take only part of the data; the loop goes on with the rest.
        p += n;
        left -= n;
    }
    // The content has to be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    // Closes after a failure too, so the descriptor is not leaked, but reports the first error.
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure) {
        if (error)
            *error = SystemError(fileName, failure);
        return false;
    }

    // At this point the new content is complete and the old file still in place. Streams and
    // failed writes never get here.
    if (beforeReplace)
        beforeReplace();

    if (::rename(temp.constData(), target.constData()) != 0) {
        if (error)
            *error = SystemError(fileName, errno);
        return false;
    }
    replaced = true;
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    // A failure here is not reported, since the new file already stands under its final name.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
