#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The programs that the desktop starts when the user logs in, each a command
// line under a name; names compare without regard to case. Stands in for the
// Run key of the current user, which the registry keeps here.
class TAutostart
{
public:
    virtual ~TAutostart() = default;

    // Whether this desktop starts programs at login at all.
    virtual bool IsAvailable() const = 0;

    virtual bool Exists(const QString &name) const = 0;
    // The command line of an entry: the program, quoted, then its arguments
    // ("/path/to/quillory" Start). Nothing when there is no such entry.
    virtual std::optional<QString> ReadCommand(const QString &name) const = 0;
    // Creates or replaces the entry; on failure error says why.
    virtual bool WriteCommand(const QString &name, const QString &command, QString *error = nullptr) = 0;
    // False when there was no such entry or it could not be removed.
    virtual bool Remove(const QString &name) = 0;
    virtual QStringList Names() const = 0;
};
