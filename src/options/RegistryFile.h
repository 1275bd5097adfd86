#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The registry's own type numbers.
enum TRegDataType : quint32
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// One root of the registry as it is kept on disk: the registry's export
// format ("REGEDIT4", a [ROOT\path] section a key, "Name"=value lines), read
// leniently and written whole.
struct TRegValue
{
    QString Name; // as first written; empty for the key's default value
    quint32 Type = 0; // REG_SZ, REG_DWORD, ...
    QByteArray Data; // as the registry holds it: DWORD little-endian, texts UTF-16LE with their NUL

    bool operator==(const TRegValue &other) const
    {
        return Name == other.Name && Type == other.Type && Data == other.Data;
    }
};

struct TRegKeyData
{
    QString Path; // below the root, as first written, without outer backslashes
    QList<TRegValue> Values;

    TRegValue *FindValue(const QString &name);
    const TRegValue *FindValue(const QString &name) const;

    bool operator==(const TRegKeyData &other) const { return Path == other.Path && Values == other.Values; }
};

// A text as the registry holds it: UTF-16LE with its terminating NUL, and back
// (trailing NULs dropped).
QByteArray RegistryTextData(const QString &text);
QString RegistryDataText(const QByteArray &data);

class TRegistryFile
{
public:
    // Reads what parses; the lines that do not are listed in badLines.
    static TRegistryFile Parse(
        const QByteArray &text, const QString &rootName, QStringList *badLines = nullptr);
    QByteArray Serialize(const QString &rootName) const;

    static QString NormalizePath(const QString &path);

    TRegKeyData *FindKey(const QString &path);
    const TRegKeyData *FindKey(const QString &path) const;
    // A key exists when it has a section or any key below it has one.
    bool KeyExists(const QString &path) const;
    // Creates the key and every missing key above it.
    TRegKeyData &CreateKey(const QString &path);
    bool DeleteKey(const QString &path);
    QStringList SubkeyNames(const QString &path) const;

    QList<TRegKeyData> Keys;
};
