/*
 * Keeps a registry-like tree of keys and typed values in one text file per root, and gives access
 * to it through an open key. A read loads and parses the file anew, while a change to it goes
 * through ModifyStore, which takes a lock file, reads the current content, applies the change and
 * replaces the file whole. The key that lists the programs started at login is not kept in the
 * file: its values go to the autostart object. On the event loop's thread WriteKeys does not wait
 * for a lock held elsewhere, but hands the change to a worker thread that finishes such writes in
 * order.
 */
#include "options/Registry.h"

#include "options/StoreEvents.h"
#include "platform/Autostart.h"
#include "platform/Backends.h"
#include "platform/ConfigFolder.h"
#include "platform/ErrorReport.h"
#include "util/AtomicFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// IsRunKey compares normalised paths with this one, ignoring case, to send the key's values to the
// autostart object.
const QString RunKeyPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;

// Runs in ModifyStore's write before the file is replaced; empty unless SetBeforeReplaceHook was
// called.
std::function<void()> &BeforeReplaceHook()
{
    static std::function<void()> hook;
    return hook;
}

// How long a thread other than the event loop's waits for another copy's
// lock before its write fails.
std::atomic<int> LockWaitMs {10000};

// Without an application object this is false, so such a caller waits for the lock like a worker
// thread.
bool OnEventLoopThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString RootName(TRootKey root)
{
    return root == TRootKey::CurrentUser ? u"HKEY_CURRENT_USER"_s : u"HKEY_LOCAL_MACHINE"_s;
}

QString StoreFile(TRootKey root)
{
    return TRegistry::StoreFolder() + (root == TRootKey::CurrentUser ? u"/user.reg"_s : u"/machine.reg"_s);
}

// Content holds the file's bytes as read, so that a damaged file can be copied aside exactly, with
// the lines that Store lacks.
struct TStoreRead
{
    TRegistryFile Store;
    QByteArray Content;
    QStringList BadLines;
};

// A file that cannot be opened, as before the first write, gives an empty store without bad lines.
TStoreRead ReadStore(TRootKey root)
{
    TStoreRead read;
    QFile file(StoreFile(root));
    if (!file.open(QIODevice::ReadOnly))
        return read;
    read.Content = file.readAll();
    read.Store = TRegistryFile::Parse(read.Content, RootName(root), &read.BadLines);
    return read;
}

// Takes no lock: writers replace the file as a whole, so a reader gets the old content or the new,
// not a mixture.
TRegistryFile LoadStore(TRootKey root)
{
    return ReadStore(root).Store;
}

// Guards the list below, which the deferred writes' thread may add to while another thread takes
// it.
QMutex NoticeLock;
QStringList &Notices()
{
    static QStringList notices;
    return notices;
}

void AddNotice(const QString &text)
{
    QMutexLocker locker(&NoticeLock);
    Notices().append(text);
}

// A file the store could not read whole is copied aside before a write drops
// what it could not read.
bool KeepDamagedCopy(const QString &fileName, const QByteArray &content, QString *error)
{
    // The stamp counts in seconds; a second copy within the same second gets "-2" after it, the
    // next "-3", so no earlier copy is overwritten.
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString copy = fileName + u".damaged-"_s + stamp;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = fileName + u".damaged-"_s + stamp + u'-' + QString::number(n);
    // Giving up here makes ModifyStore give up too, so the damaged file stays as it is when it
    // could not be copied.
    if (!WriteFileAtomically(copy, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner, error))
        return false;
    AddNotice(copy);
    // Emitted on the writing thread, with the store's lock still held. A directly connected slot
    // must therefore not write to the same store.
    Q_EMIT TStoreEvents::Instance().damagedCopyKept(copy);
    return true;
}

// Looks at the owner's write bit alone: mode 0644 gives true, 0444 false. A path that cannot be
// examined, such as a file not made yet, counts as writable and leaves isDir as the caller set it.
bool HasWriteBit(const QByteArray &path, bool *isDir = nullptr)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0)
        return true;
    if (isDir)
        *isDir = S_ISDIR(st.st_mode);
    return (st.st_mode & S_IWUSR) != 0;
}

// Why the lock file could not be made. Only a lock that another process
// holds means another copy; otherwise a file is made and written in the
// folder to learn the system's reason (a full disk, a folder without write
// permission).
QString LockFailure(const QString &fileName, const QLockFile &lock)
{
    if (lock.error() == QLockFile::LockFailedError)
        return u"%1: locked by another copy of the program"_s.arg(fileName);
    // mkstemp writes the chosen name over the six X's, so the name has to be in a buffer of its
    // own that can be changed.
    QByteArray probe = QFile::encodeName(fileName) + ".probe-XXXXXX";
    int code = 0;
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        code = errno;
    } else {
        static const char pid[] = "0000000000\n";
        // A short write does not set errno. It is cleared first, so that 0 afterwards means fewer
        // than the 11 bytes were written without a reason, which is taken as a full disk.
        errno = 0;
        if (::write(fd, pid, sizeof pid - 1) != ssize_t(sizeof pid - 1))
            code = errno ? errno : ENOSPC;
        else if (::fsync(fd) != 0)
            code = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    // The probe could be made and written, so there is no system reason to add.
    if (code == 0)
        return u"%1: cannot make its lock file"_s.arg(fileName);
    return u"%1: cannot make its lock file: %2"_s.arg(fileName, QString::fromLocal8Bit(std::strerror(code)));
}

// Searches every key, wherever the value stands; one with empty data does not count.
bool HoldsSecret(const TRegistryFile &store)
{
    for (const TRegKeyData &key : store.Keys)
        for (const TRegValue &v : key.Values)
            if (v.Name.compare(SecretValueName, Qt::CaseInsensitive) == 0 && !v.Data.isEmpty())
                return true;
    return false;
}

// Reads, changes and writes back one root under a lock, so that two running
// copies never lose each other's writes or leave a half-written file. A change
// that returns false needs no write.
// lockWaitMs: how long another copy's lock is waited for, by default not at
// all on the event loop's thread; lockBusy, when given, says that it was
// still held then.
bool ModifyStore(TRootKey root, const std::function<bool(TRegistryFile &)> &change, QString *error = nullptr,
    int lockWaitMs = -1, bool *lockBusy = nullptr)
{
    // The event loop's thread tries the lock once and does not wait, as waiting would freeze the
    // window.
    if (lockWaitMs < 0)
        lockWaitMs = OnEventLoopThread() ? 0 : LockWaitMs.load();
    const QString folder = TRegistry::StoreFolder();
    const QString fileName = StoreFile(root);
    // Asked before anything is created. Replacing a file needs write permission on its folder
    // only, so a store set read-only has to be refused by its mode here.
    if (const QString refusal = TRegistry::WriteRefusal(root); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = u"%1: cannot make the folder"_s.arg(folder);
            return false;
        }
        // Applies only to a folder made just now; one that was there keeps its permissions.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QLockFile lock(fileName + u".lock"_s);
    if (!lock.tryLock(lockWaitMs)) {
        if (lockBusy)
            *lockBusy = lock.error() == QLockFile::LockFailedError;
        if (error)
            *error = LockFailure(fileName, lock);
        return false;
    }
    // Read only once the lock is held. A store read earlier could miss another copy's write, and
    // writing it back would undo that write.
    TStoreRead read = ReadStore(root);
    // No need to write counts as success. Callers that must know whether something was found, such
    // as DeleteValue, note it in a variable of their own.
    if (!change(read.Store))
        return true;
    // Done only when a write follows, so a change that alters nothing makes no copy of a damaged
    // file.
    if (!read.BadLines.isEmpty() && !KeepDamagedCopy(fileName, read.Content, error))
        return false;
    // A replaced file keeps its mode.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The mask drops execute and special bits. With a secret in the store as changed, 0644 then
    // becomes 0600 below.
    if (QFileInfo::exists(fileName))
        permissions = QFile::permissions(fileName)
            & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    // A file that holds a secret is the user's alone, whatever it was before.
    if (HoldsSecret(read.Store))
        permissions &= QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return WriteFileAtomically(
        fileName, read.Store.Serialize(RootName(root)), permissions, error, BeforeReplaceHook());
}

// The writes that found the store locked by another copy of the program,
// done one after another, in the order they were asked, on a thread of
// their own that waits for the lock; a write that fails there is said on the
// event loop. Later writes queue behind them, so none overtakes another.
class TDeferredWrites
{
public:
    using TChange = std::function<bool(TRegistryFile &)>;

    // The one object is a static, so writes still queued are finished when the program ends. A
    // std::thread destroyed while joinable would end the program abruptly.
    ~TDeferredWrites() { Finish(); }

    // The write in hand has already left the queue, so an empty queue alone does not mean done:
    // FWriting keeps a new write from overtaking it.
    bool Idle()
    {
        std::lock_guard locker(FLock);
        return FQueue.empty() && !FWriting;
    }

    // The first write starts the thread, as does the first one after Finish, which leaves FThread
    // empty.
    void Queue(TRootKey root, TChange change)
    {
        std::lock_guard locker(FLock);
        FQueue.emplace_back(root, std::move(change));
        if (!FThread.joinable())
            FThread = std::thread([this] { Work(); });
        FWake.notify_one();
    }

    // Waits until the queue is done, and ends the thread.
    void Finish()
    {
        {
            std::lock_guard locker(FLock);
            FEnding = true;
            FWake.notify_one();
        }
        // Joined without FLock, which Work needs to take the remaining writes and to end.
        if (FThread.joinable())
            FThread.join();
        std::lock_guard locker(FLock);
        // Reset so that a later Queue can start a thread that waits for work again.
        FEnding = false;
        FThread = {};
    }

private:
    void Work()
    {
        std::unique_lock locker(FLock);
        for (;;) {
            // FEnding wakes the thread but does not stop it while writes remain: it returns only
            // on an empty queue, so Finish loses none.
            FWake.wait(locker, [this] { return !FQueue.empty() || FEnding; });
            if (FQueue.empty())
                return;
            auto [root, change] = std::move(FQueue.front());
            FQueue.pop_front();
            FWriting = true;
            // The write may wait for the lock file for LockWaitMs. Holding FLock meanwhile would
            // block Idle and Queue, and with them the event loop.
            locker.unlock();
            QString error;
            // No wait is given, and this is not the event loop's thread, so the store's lock is
            // waited for up to LockWaitMs.
            if (!ModifyStore(root, change, &error))
                Say(error);
            locker.lock();
            FWriting = false;
        }
    }

    // Called on the worker thread. The message is copied into a queued call, so ReportError runs
    // later on the application's thread; without an application it goes to the log.
    static void Say(const QString &error)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [error] { ReportError(error); }, Qt::QueuedConnection);
        else
            qWarning("%s", qUtf8Printable(error));
    }

    // Guards the queue and the two flags.
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::pair<TRootKey, TChange>> FQueue;
    bool FWriting = false;
    bool FEnding = false;
    std::thread FThread;
};

TDeferredWrites &DeferredWrites()
{
    static TDeferredWrites writes;
    return writes;
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(std::unique_ptr<TAutostart> autostart)
    : FAutostart(std::move(autostart))
{ }

TRegistry::~TRegistry()
{
    CloseKey();
}

QString TRegistry::StoreFolder()
{
    return ConfigFolder() + u"/Quillory"_s;
}

// Made at first use, so a registry object that never touches the login key creates none. The
// reference lasts as long as this object.
TAutostart &TRegistry::Autostart() const
{
    if (!FAutostart)
        FAutostart = CreateAutostart();
    return *FAutostart;
}

void TRegistry::SetBeforeReplaceHook(std::function<void()> hook)
{
    BeforeReplaceHook() = std::move(hook);
}

void TRegistry::SetRootKey(TRootKey root)
{
    // The open path belongs to the old root and must not be used in the new one.
    if (root != FRoot)
        CloseKey();
    FRoot = root;
}

// A name without a leading backslash is taken below the open key: with Software\Demo open, Window
// means Software\Demo\Window. With a leading backslash, or with no key open, it counts from the
// root.
QString TRegistry::Resolve(const QString &key) const
{
    if (FOpen && !key.startsWith(u'\\'))
        return TRegistryFile::NormalizePath(FCurrentPath + u'\\' + key);
    return TRegistryFile::NormalizePath(key);
}

bool TRegistry::IsRunKey(const QString &path) const
{
    return FRoot == TRootKey::CurrentUser && path.compare(RunKeyPath, Qt::CaseInsensitive) == 0;
}

// On failure the key opened before stays open, with its path unchanged. For the login key
// canCreate makes no difference.
bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = Resolve(key);
    // Where the desktop starts nothing at login there is no Run key to open.
    if (IsRunKey(path)) {
        if (!Autostart().IsAvailable())
            return false;
        FOpen = true;
        FCurrentPath = path;
        return true;
    }
    bool open = LoadStore(FRoot).KeyExists(path);
    // Reached only when the key is absent, so opening a key that exists takes no lock and writes
    // nothing.
    if (!open && canCreate)
        open = ModifyStore(FRoot, [&path](TRegistryFile &store) {
            store.CreateKey(path);
            return true;
        });
    if (open) {
        FOpen = true;
        FCurrentPath = path;
    }
    return open;
}

// Writes nothing, since each change has been handed on by the time its call returns.
void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString &key) const
{
    const QString path = Resolve(key);
    if (IsRunKey(path))
        return Autostart().IsAvailable();
    return LoadStore(FRoot).KeyExists(path);
}

// Loads the file at each call, so another copy's writes are seen at once. Two calls may thus see
// different states; ReadRoot gives one state for several values. type and data are set to none and
// empty before any return of false.
bool TRegistry::Read(const QString &name, quint32 *type, QByteArray *data) const
{
    *type = REG_NONE;
    data->clear();
    if (!FOpen)
        return false;
    if (IsRunKey(FCurrentPath)) {
        // Login commands have no stored type, so they are given as text in the form the store
        // keeps, which ReadString can turn back.
        const auto command = Autostart().ReadCommand(name);
        if (!command)
            return false;
        *type = REG_SZ;
        *data = RegistryTextData(*command);
        return true;
    }
    const TRegistryFile store = LoadStore(FRoot);
    const TRegKeyData *key = store.FindKey(FCurrentPath);
    const TRegValue *value = key ? key->FindValue(name) : nullptr;
    if (!value)
        return false;
    *type = value->Type;
    *data = value->Data;
    return true;
}

bool TRegistry::ValueExists(const QString &name) const
{
    quint32 type;
    QByteArray data;
    return Read(name, &type, &data);
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    quint32 type;
    QByteArray data;
    // The result is not needed: for an absent value Read leaves REG_NONE, which is then returned.
    Read(name, &type, &data);
    return TRegDataType(type);
}

// Tells an absent value, -1, from one with empty data, 0.
qsizetype TRegistry::DataSize(const QString &name) const
{
    quint32 type;
    QByteArray data;
    return Read(name, &type, &data) ? data.size() : -1;
}

// Throws for an absent value as well as for a wrong type or size. The four bytes are read lowest
// first on any machine: 2C 01 00 00 gives 300.
qint32 TRegistry::ReadInteger(const QString &name) const
{
    quint32 type;
    QByteArray data;
    if (!Read(name, &type, &data))
        throw ERegistryException(u"Failed to get data for '%1'"_s.arg(name));
    if (type != REG_DWORD || data.size() != 4)
        throw ERegistryException(u"Invalid data type for '%1'"_s.arg(name));
    return qFromLittleEndian<qint32>(data.constData());
}

bool TRegistry::ReadBool(const QString &name) const
{
    return ReadInteger(name) != 0;
}

// An absent value gives an empty string here, while ReadInteger and ReadBinaryData throw. Text of
// type REG_EXPAND_SZ is returned with its variables not expanded.
QString TRegistry::ReadString(const QString &name) const
{
    quint32 type;
    QByteArray data;
    if (!Read(name, &type, &data))
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(u"Invalid data type for '%1'"_s.arg(name));
    return RegistryDataText(data);
}

QByteArray TRegistry::ReadBinaryData(const QString &name) const
{
    quint32 type;
    QByteArray data;
    if (!Read(name, &type, &data))
        throw ERegistryException(u"Failed to get data for '%1'"_s.arg(name));
    if (type != REG_BINARY)
        throw ERegistryException(u"Invalid data type for '%1'"_s.arg(name));
    return data;
}

void TRegistry::Write(const QString &name, quint32 type, const QByteArray &data)
{
    bool ok = false;
    if (FOpen && IsRunKey(FCurrentPath)) {
        // Login entries are commands, so other types are refused and the call throws.
        ok = type == REG_SZ && Autostart().WriteCommand(name, RegistryDataText(data));
    } else if (FOpen) {
        const QString path = FCurrentPath;
        ok = ModifyStore(FRoot, [&](TRegistryFile &store) {
            // Makes the key again if another copy deleted it after it was opened here.
            TRegKeyData &key = store.CreateKey(path);
            if (TRegValue *value = key.FindValue(name)) {
                value->Type = type;
                value->Data = data;
            } else {
                key.Values.append({name, type, data});
            }
            // Asks for a write even when the value is the same as before; WriteKeys is the one
            // that compares first.
            return true;
        });
    }
    // Also thrown when no key is open, or when the event loop's thread finds the store locked, as
    // this path does not defer the write.
    if (!ok)
        throw ERegistryException(u"Failed to set data for '%1'"_s.arg(name));
}

void TRegistry::WriteInteger(const QString &name, qint32 value)
{
    QByteArray data(4, '\0');
    qToLittleEndian<qint32>(value, data.data());
    Write(name, REG_DWORD, data);
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    Write(name, REG_SZ, RegistryTextData(value));
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    Write(name, REG_EXPAND_SZ, RegistryTextData(value));
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &data)
{
    Write(name, REG_BINARY, data);
}

// False when no key is open, when there was no such value, or when the file could not be written.
bool TRegistry::DeleteValue(const QString &name)
{
    if (!FOpen)
        return false;
    if (IsRunKey(FCurrentPath))
        return Autostart().Remove(name);
    bool found = false;
    const QString path = FCurrentPath;
    const bool written = ModifyStore(FRoot, [&](TRegistryFile &store) {
        TRegKeyData *key = store.FindKey(path);
        found = key && key->Values.removeIf([&](const TRegValue &v) {
            return v.Name.compare(name, Qt::CaseInsensitive) == 0;
        }) > 0;
        // Without a match nothing is written, and ModifyStore still reports success; hence both
        // found and written are needed below.
        return found;
    });
    return found && written;
}

// Leaves the open key alone: after deleting it, the path is still set, and a Write there creates
// the key again.
bool TRegistry::DeleteKey(const QString &key)
{
    const QString path = Resolve(key);
    bool found = false;
    const bool written = ModifyStore(FRoot, [&](TRegistryFile &store) {
        found = store.DeleteKey(path);
        return found;
    });
    return found && written;
}

// The list is emptied first, so it stays empty when no key is open or the login key is.
void TRegistry::GetKeyNames(QStringList &names) const
{
    names.clear();
    if (FOpen && !IsRunKey(FCurrentPath))
        names = LoadStore(FRoot).SubkeyNames(FCurrentPath);
}

void TRegistry::GetValueNames(QStringList &names) const
{
    names.clear();
    if (!FOpen)
        return;
    if (IsRunKey(FCurrentPath)) {
        names = Autostart().Names();
        return;
    }
    const TRegistryFile store = LoadStore(FRoot);
    if (const TRegKeyData *key = store.FindKey(FCurrentPath))
        for (const TRegValue &v : key->Values)
            names.append(v.Name);
}

// Reads the whole root once, so its values all come from the same moment.
TRegistryFile TRegistry::ReadRoot(QStringList *badLines) const
{
    TStoreRead read = ReadStore(FRoot);
    if (badLines)
        *badLines = read.BadLines;
    // A member of a local object is not moved by itself on return, so without std::move the store
    // would be copied.
    return std::move(read.Store);
}

bool TRegistry::WriteValues(const QString &key, const QList<TRegValue> &values, QString *error)
{
    return WriteKeys({{key, values}}, error);
}

// On the event loop's thread true may mean that the write is only queued. If it fails later, the
// worker thread reports that itself and error stays empty.
bool TRegistry::WriteKeys(const QList<TRegKeyData> &keys, QString *error)
{
    QList<TRegKeyData> resolved = keys;
    // Resolved now, because a deferred change may run after another key has been opened.
    for (TRegKeyData &key : resolved)
        key.Path = Resolve(key.Path);
    // Holds its own copy of the keys, as a queued change outlives this call and its arguments.
    const auto change = [resolved](TRegistryFile &store) {
        bool changed = false;
        for (const TRegKeyData &key : resolved) {
            // Asked before CreateKey, after which the key would always be found. A new key counts
            // as a change even without values.
            changed = changed || !store.FindKey(key.Path);
            TRegKeyData &data = store.CreateKey(key.Path);
            for (const TRegValue &v : key.Values) {
                if (TRegValue *old = data.FindValue(v.Name)) {
                    // Once changed is true the comparison is skipped, but the assignments below
                    // still run for every value.
                    changed = changed || old->Type != v.Type || old->Data != v.Data;
                    old->Type = v.Type;
                    old->Data = v.Data;
                } else {
                    changed = true;
                    data.Values.append(v);
                }
            }
        }
        return changed;
    };
    // Other threads may wait for the lock, so they write at once and get the real result.
    if (!OnEventLoopThread())
        return ModifyStore(FRoot, change, error);
    // The event loop never waits for another copy's lock.
    TDeferredWrites &deferred = DeferredWrites();
    // Earlier writes are still pending. Writing directly could get in before them, and their older
    // values would then replace these.
    if (!deferred.Idle()) {
        deferred.Queue(FRoot, change);
        return true;
    }
    bool lockBusy = false;
    if (ModifyStore(FRoot, change, error, 0, &lockBusy))
        return true;
    // Only a held lock is worth trying again; a full disk or a read-only store is reported to the
    // caller now.
    if (!lockBusy)
        return false;
    // The failed attempt left its message about the lock here, which would contradict the true
    // returned below.
    if (error)
        error->clear();
    deferred.Queue(FRoot, change);
    return true;
}

// Neither waits on the event loop's thread nor queues: with the lock held elsewhere it returns
// false there.
bool TRegistry::Modify(const std::function<bool(TRegistryFile &)> &change, QString *error)
{
    return ModifyStore(FRoot, change, error);
}

// Concerns only threads that may wait, the deferred writes' thread among them, and takes effect
// from their next write.
void TRegistry::SetLockWait(int ms)
{
    LockWaitMs = ms;
}

// Blocks until every queued write has been tried, which can take the lock wait for each. Writes
// may be queued again afterwards.
void TRegistry::FinishDeferredWrites()
{
    DeferredWrites().Finish();
}

// Judges by mode and kind only and creates nothing. A folder or file that does not exist yet gives
// no refusal, since a save can make it.
QString TRegistry::WriteRefusal(TRootKey root)
{
    const QByteArray folder = QFile::encodeName(StoreFolder());
    const QByteArray file = QFile::encodeName(StoreFile(root));
    // Set to true because a missing folder leaves it untouched and must not be called "not a
    // folder"; for the file below, false serves the same end.
    bool isDir = true;
    if (!HasWriteBit(folder, &isDir))
        return u"%1 is read-only"_s.arg(StoreFolder());
    if (!isDir)
        return u"%1 is not a folder"_s.arg(StoreFolder());
    isDir = false;
    if (!HasWriteBit(file, &isDir))
        return u"%1 is read-only"_s.arg(StoreFile(root));
    if (isDir)
        return u"%1 is a folder"_s.arg(StoreFile(root));
    return {};
}

void TRegistry::RemoveStaleFiles(TRootKey root)
{
    // Without the folder there is nothing to clear, and taking the lock would need it.
    if (!WriteRefusal(root).isEmpty() || !QFileInfo::exists(StoreFolder()))
        return;
    const QString fileName = StoreFile(root);
    const QFileInfo info(fileName);
    // A save's temporary file is the store's name, a dot and six letters or
    // digits; its lock is the store's name and ".lock".
    const QString prefix = info.fileName() + u'.';
    const auto temporary = [&prefix](const QString &name) {
        const auto letterOrDigit = [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        };
        // For user.reg, "user.reg.a1B2c3" matches. "user.reg.lock" is too short, and the damaged
        // copies and lock probes are too long, so those are kept.
        return name.size() == prefix.size() + 6 && name.startsWith(prefix)
            && std::all_of(name.cbegin() + prefix.size(), name.cend(), letterOrDigit);
    };
    const QDir folder = info.dir();
    QStringList stale;
    // A leftover lock needs no removal of its own: QLockFile takes over one whose process is gone,
    // and deletes the file on release.
    bool lockLeft = false;
    for (QDirIterator entries(folder.path(), QDir::Files | QDir::Hidden); entries.hasNext();) {
        entries.next();
        const QString name = entries.fileName();
        if (temporary(name))
            stale.append(name);
        lockLeft = lockLeft || name.startsWith(prefix + u"lock"_s);
    }
    // Nothing left behind by a save that was cut short: no lock to take.
    if (stale.isEmpty() && !lockLeft)
        return;
    // Another copy that holds the lock may be writing its temporary file.
    QLockFile lock(fileName + u".lock"_s);
    if (!lock.tryLock(0))
        return;
    // Removed only after the lock is held, when no other copy can be in the middle of a save.
    for (const QString &name : std::as_const(stale))
        QFile::remove(folder.filePath(name));
}

QStringList TRegistry::TakeDamagedCopies()
{
    QMutexLocker locker(&NoticeLock);
    // Taken and emptied under one lock, so each copy is handed out once and none added meanwhile
    // is lost.
    return std::exchange(Notices(), {});
}
