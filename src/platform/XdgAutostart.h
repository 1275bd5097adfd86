#pragma once

#include "platform/Autostart.h"

// The programs started at login, kept as XDG autostart entries: the entry
// named N is $XDG_CONFIG_HOME/autostart/N.desktop. A command such as
// "/path/to/quillory" Start becomes the entry's Exec line and reads back the
// same, quoted and escaped as the desktop entry format wants, so every
// launcher (GLib, dex, systemd's generator) starts the same argv.
class TXdgAutostart final : public TAutostart
{
public:
    bool IsAvailable() const override { return true; }
    bool Exists(const QString &name) const override;
    std::optional<QString> ReadCommand(const QString &name) const override;
    bool WriteCommand(const QString &name, const QString &command, QString *error = nullptr) override;
    bool Remove(const QString &name) override;
    QStringList Names() const override;

    static QString Folder();
    // The file of an entry; names compare without case, as registry names
    // do. A new entry's file takes the name as given. Empty for a name that
    // cannot be a file name of its own.
    static QString EntryPath(const QString &name);
    // The entry's Exec value, its file format escapes removed.
    static std::optional<QString> ReadExec(const QString &name);

    // The Exec value (before the file format's own escaping) for a command,
    // and back. The command's first word, quoted or not, is the program.
    static QString ExecFromCommand(const QString &command);
    static QString CommandFromExec(const QString &exec);
    // The argv a launcher makes of an Exec value, as the desktop entry format
    // says: quoted arguments with \" \` \$ \\ escapes, %% for a percent sign,
    // other field codes dropped.
    static QStringList ExecArguments(const QString &exec);

    // The escaping of string values in desktop entry files: \\ \n \t \r \s.
    static QString EscapeValue(const QString &value);
    static QString UnescapeValue(const QString &value);
};
