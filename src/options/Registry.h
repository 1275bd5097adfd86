#pragma once

#include "options/RegistryFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class TAutostart;

// The registry: typed values under keys of two roots, with key and value names
// compared without regard to case. Stands in for the Windows registry and its
// Unicode wrapper class. Each root is a text file in the registry's own export
// format under $XDG_CONFIG_HOME/Quillory; the Run key of the current user
// holds the programs the desktop starts at login instead (platform/
// Autostart.h). Nothing is cached: every operation reads the file it needs,
// every write replaces it atomically. A write takes a lock that the running
// copies of the program share; the event loop's thread never waits for it:
// there a write that finds it held by another copy fails at once (or, for
// WriteValues and WriteKeys, is done later in order), while other threads
// wait for it up to a time.

enum class TRootKey
{
    CurrentUser,
    LocalMachine,
};
inline constexpr TRootKey HKEY_CURRENT_USER = TRootKey::CurrentUser;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = TRootKey::LocalMachine;

// An error of the registry layer; the message names the value.
class ERegistryException : public std::runtime_error
{
public:
    explicit ERegistryException(const QString &message)
        : std::runtime_error(message.toStdString())
        , FMessage(message)
    { }
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// Values of this name hold secrets (a server's key): a file written with one
// is readable by its owner alone.
inline const QString SecretValueName = QStringLiteral("ApiKey");

class TRegistry
{
public:
    TRegistry();
    // With the given keeper of the Run key in place of this build's one.
    explicit TRegistry(std::unique_ptr<TAutostart> autostart);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Changing the root closes any open key.
    void SetRootKey(TRootKey root);
    TRootKey RootKey() const { return FRoot; }

    // A path is taken from the root unless a key is open and the path does
    // not begin with a backslash; with canCreate, missing keys are created.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();
    bool HasCurrentKey() const { return FOpen; }
    QString CurrentPath() const { return FCurrentPath; }
    bool KeyExists(const QString &key) const;

    bool ValueExists(const QString &name) const;
    // REG_NONE when there is no such value.
    TRegDataType GetDataType(const QString &name) const;
    // The size of the value's data in bytes; -1 when there is no such value.
    qsizetype DataSize(const QString &name) const;

    // Absent: "Failed to get data for '%s'"; another type than REG_DWORD:
    // "Invalid data type for '%s'".
    qint32 ReadInteger(const QString &name) const;
    bool ReadBool(const QString &name) const;
    // REG_SZ or REG_EXPAND_SZ without expansion; absent gives an empty text.
    QString ReadString(const QString &name) const;
    QByteArray ReadBinaryData(const QString &name) const;

    // Failures: "Failed to set data for '%s'". An empty name is the key's
    // default value.
    void WriteInteger(const QString &name, qint32 value);
    void WriteBool(const QString &name, bool value);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteBinaryData(const QString &name, const QByteArray &data);

    bool DeleteValue(const QString &name);
    // Deletes the key with all its subkeys.
    bool DeleteKey(const QString &key);
    void GetKeyNames(QStringList &names) const;
    void GetValueNames(QStringList &names) const;

    // The whole root as it is stored now, in one read of its file, for
    // callers that read many values at once. The Run key is not part of it.
    // badLines gets the lines of the file that could not be read.
    TRegistryFile ReadRoot(QStringList *badLines = nullptr) const;
    // Writes the values into the key (created when missing) in one replace of
    // the file; nothing is written when the store holds them already. On the
    // event loop's thread a store locked by another copy is not waited for:
    // the write is done as soon as the lock is free, in order with the
    // writes after it, and a failure then is said through ReportError.
    bool WriteValues(const QString &key, const QList<TRegValue> &values, QString *error = nullptr);
    // The values of several keys, each created when missing, in one replace
    // of the file, as WriteValues does for one key.
    bool WriteKeys(const QList<TRegKeyData> &keys, QString *error = nullptr);
    // Reads the root, changes it and writes it back in one replace of its
    // file, under the lock; a change that returns false needs no write. On
    // the event loop's thread a lock held by another copy fails at once,
    // with the reason in error.
    bool Modify(const std::function<bool(TRegistryFile &)> &change, QString *error = nullptr);
    // Waits for the writes that are still waiting for the lock.
    static void FinishDeferredWrites();

    // Why the root's file cannot be written (its folder or file is
    // read-only, or the file is a folder); empty when it can.
    static QString WriteRefusal(TRootKey root);
    // Removes temporary files that a write broken off by a kill left behind.
    static void RemoveStaleFiles(TRootKey root);
    // The copies of files that could not be read whole, kept aside before a
    // write dropped what could not be read, since the last call.
    static QStringList TakeDamagedCopies();

    // The folder of the store files: $XDG_CONFIG_HOME/Quillory.
    static QString StoreFolder();
    // Called between writing a new file and putting it in place; tests use it
    // to break a write off half way.
    static void SetBeforeReplaceHook(std::function<void()> hook);
    // How long threads other than the event loop's wait for another copy's
    // lock; ten seconds unless a test says otherwise.
    static void SetLockWait(int ms);

private:
    QString Resolve(const QString &key) const;
    bool IsRunKey(const QString &path) const;
    void Write(const QString &name, quint32 type, const QByteArray &data);
    bool Read(const QString &name, quint32 *type, QByteArray *data) const;
    TAutostart &Autostart() const;

    TRootKey FRoot = TRootKey::CurrentUser;
    bool FOpen = false;
    QString FCurrentPath;
    mutable std::unique_ptr<TAutostart> FAutostart; // made on first use of the Run key
};
