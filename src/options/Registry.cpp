#include "options/Registry.h"

#include "options/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/Backends.h"
#include "platform/ConfigFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

const QString RunKeyPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;

std::function<void()> &BeforeReplaceHook()
{
    static std::function<void()> hook;
    return hook;
}

QString RootName(TRootKey root)
{
    return root == TRootKey::CurrentUser ? u"HKEY_CURRENT_USER"_s : u"HKEY_LOCAL_MACHINE"_s;
}

QString StoreFile(TRootKey root)
{
    return TRegistry::StoreFolder() + (root == TRootKey::CurrentUser ? u"/user.reg"_s : u"/machine.reg"_s);
}

// A damaged file is reported once, not on every read of it.
void ReportBadLines(const QString &fileName, const QByteArray &content, const QStringList &badLines)
{
    static QMutex lock;
    static QSet<QByteArray> reported;
    const QByteArray id =
        QFile::encodeName(fileName) + QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    QMutexLocker locker(&lock);
    if (reported.contains(id))
        return;
    reported.insert(id);
    qWarning("%s: %lld unreadable lines left out, the first: %s", qUtf8Printable(fileName),
        static_cast<long long>(badLines.size()), qUtf8Printable(badLines.first()));
}

TRegistryFile LoadStore(TRootKey root)
{
    const QString fileName = StoreFile(root);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    QStringList bad;
    TRegistryFile store = TRegistryFile::Parse(content, RootName(root), &bad);
    if (!bad.isEmpty())
        ReportBadLines(fileName, content, bad);
    return store;
}

// Reads, changes and writes back one root under a lock, so that two running
// copies never lose each other's writes or leave a half-written file.
bool ModifyStore(TRootKey root, const std::function<bool(TRegistryFile &)> &change)
{
    const QString folder = TRegistry::StoreFolder();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString fileName = StoreFile(root);
    QLockFile lock(fileName + u".lock"_s);
    if (!lock.tryLock(10000))
        return false;
    TRegistryFile store = LoadStore(root);
    if (!change(store))
        return false;
    return WriteFileAtomically(fileName, store.Serialize(RootName(root)),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner, nullptr, BeforeReplaceHook());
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
    if (root != FRoot)
        CloseKey();
    FRoot = root;
}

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

bool TRegistry::Read(const QString &name, quint32 *type, QByteArray *data) const
{
    *type = REG_NONE;
    data->clear();
    if (!FOpen)
        return false;
    if (IsRunKey(FCurrentPath)) {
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
    Read(name, &type, &data);
    return TRegDataType(type);
}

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
        ok = type == REG_SZ && Autostart().WriteCommand(name, RegistryDataText(data));
    } else if (FOpen) {
        const QString path = FCurrentPath;
        ok = ModifyStore(FRoot, [&](TRegistryFile &store) {
            TRegKeyData &key = store.CreateKey(path);
            if (TRegValue *value = key.FindValue(name)) {
                value->Type = type;
                value->Data = data;
            } else {
                key.Values.append({name, type, data});
            }
            return true;
        });
    }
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
        return found;
    });
    return found && written;
}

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

TRegistryFile TRegistry::ReadRoot() const
{
    return LoadStore(FRoot);
}
