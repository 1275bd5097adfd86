#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The programs started at login, kept as XDG autostart entries: the entry
// named N is $XDG_CONFIG_HOME/autostart/N.desktop. The registry's Run key of
// the current user is backed by these entries; a command such as
// "/path/to/quillory" Start becomes the entry's Exec line and reads back the
// same, quoted and escaped as the desktop entry format wants, so every
// launcher (GLib, dex, systemd's generator) starts the same argv.
namespace Autostart {

QString Folder();
// The file of an entry; names compare without case, as registry names do. A
// new entry's file takes the name as given. Empty for a name that cannot be
// a file name of its own.
QString EntryPath(const QString &name);
// The entry's Exec value, its file format escapes removed.
std::optional<QString> ReadExec(const QString &name);

bool Exists(const QString &name);
std::optional<QString> ReadCommand(const QString &name);
bool WriteCommand(const QString &name, const QString &command, QString *error = nullptr);
bool Remove(const QString &name);
QStringList Names();

// The Exec value (before the file format's own escaping) for a command, and
// back. The command's first word, quoted or not, is the program.
QString ExecFromCommand(const QString &command);
QString CommandFromExec(const QString &exec);
// The argv a launcher makes of an Exec value, as the desktop entry format
// says: quoted arguments with \" \` \$ \\ escapes, %% for a percent sign,
// other field codes dropped.
QStringList ExecArguments(const QString &exec);

// The escaping of string values in desktop entry files: \\ \n \t \r \s.
QString EscapeValue(const QString &value);
QString UnescapeValue(const QString &value);

} // namespace Autostart
