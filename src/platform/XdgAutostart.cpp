/*
 * Turns a command line into a desktop entry in the autostart folder and back. Writing goes through
 * two layers: ExecFromCommand quotes the arguments and doubles percent signs, then EscapeValue
 * escapes the result for the file. Reading undoes them in the opposite order, with UnescapeValue
 * inside ExecLine and then ExecArguments under CommandFromExec. Access to a single entry goes
 * through EntryPath, whose empty result means the name is unusable. No entries are cached, so each
 * call looks at the folder afresh.
 */
#include "platform/XdgAutostart.h"

#include "platform/ConfigFolder.h"
#include "util/AtomicFile.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

bool NeedsEscapeInQuotes(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

// Puts a backslash before each character that is special inside double quotes, so a$b becomes
// "a\$b"; ExecArguments drops that backslash again.
QString QuoteArgument(const QString &arg)
{
    QString out = u"\""_s;
    for (QChar c : arg) {
        if (NeedsEscapeInQuotes(c))
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

bool NeedsQuotes(const QString &arg)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    if (arg.isEmpty())
        return true;
    for (QChar c : arg)
        if (reserved.contains(c))
            return true;
    return false;
}

QString DesktopEntry(const QString &name, const QString &exec)
{
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name="_s
        + TXdgAutostart::EscapeValue(name) + u"\nExec="_s + TXdgAutostart::EscapeValue(exec)
        + u"\nTerminal=false\n"
          "X-GNOME-Autostart-enabled=true\n"_s;
}

// Gives nothing when the file cannot be opened, but an empty string when it opens and its main
// group has no Exec line. The first such line wins.
std::optional<QString> ExecLine(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inMainGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Space before the equals sign is allowed: "Exec = app" counts, while "ExecOther=app" does
        // not, since what follows the first four letters must begin with the equals sign.
        if (line.startsWith(u'['))
            inMainGroup = line == u"[Desktop Entry]"_s;
        else if (inMainGroup && line.startsWith(u"Exec"_s) && line.mid(4).trimmed().startsWith(u'='))
            return TXdgAutostart::UnescapeValue(line.mid(line.indexOf(u'=') + 1).trimmed());
    }
    return QString();
}

} // namespace

QString TXdgAutostart::Folder()
{
    return ConfigFolder() + u"/autostart"_s;
}

QString TXdgAutostart::EntryPath(const QString &name)
{
    // A slash could lead out of the folder; callers take the empty path as a refusal.
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/') || name.contains(QChar(0)))
        return {};
    const QString fileName = name + u".desktop"_s;
    const QDir dir(Folder());
    // An exact match wins over one that differs only in case. Writing "Quillory" where only
    // quillory.desktop exists reuses that file instead of adding a second entry.
    if (!dir.exists(fileName)) {
        for (const QString &existing : dir.entryList({u"*.desktop"_s}, QDir::Files))
            if (existing.compare(fileName, Qt::CaseInsensitive) == 0)
                return dir.filePath(existing);
    }
    return dir.filePath(fileName);
}

std::optional<QString> TXdgAutostart::ReadExec(const QString &name)
{
    const QString path = EntryPath(name);
    if (path.isEmpty())
        return std::nullopt;
    return ExecLine(path);
}

bool TXdgAutostart::Exists(const QString &name) const
{
    const QString path = EntryPath(name);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

std::optional<QString> TXdgAutostart::ReadCommand(const QString &name) const
{
    const auto exec = ReadExec(name);
    if (!exec)
        return std::nullopt;
    return CommandFromExec(*exec);
}

bool TXdgAutostart::WriteCommand(const QString &name, const QString &command, QString *error)
{
    const QString path = EntryPath(name);
    if (path.isEmpty() || !QDir().mkpath(Folder())) {
        if (error)
            *error = u"cannot write the autostart entry \"%1\""_s.arg(name);
        return false;
    }
    return WriteFileAtomically(path, DesktopEntry(name, ExecFromCommand(command)).toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
        error);
}

bool TXdgAutostart::Remove(const QString &name)
{
    const QString path = EntryPath(name);
    return !path.isEmpty() && QFile::remove(path);
}

QStringList TXdgAutostart::Names() const
{
    QStringList names;
    const QDir dir(Folder());
    // The eight characters cut off are the ".desktop" ending.
    for (const QString &file : dir.entryList({u"*.desktop"_s}, QDir::Files, QDir::Name))
        names.append(file.chopped(8));
    return names;
}

QString TXdgAutostart::ExecFromCommand(const QString &command)
{
    QString program;
    QString rest;
    // A path here may hold double quotes itself, so the program ends at the
    // last one; the arguments after it are plain words.
    if (command.startsWith(u'"') && command.lastIndexOf(u'"') > 0) {
        // For "/opt/my app/q" Start the program is /opt/my app/q and the rest is Start with its
        // leading space, which the split below skips.
        const qsizetype close = command.lastIndexOf(u'"');
        program = command.mid(1, close - 1);
        rest = command.mid(close + 1);
    } else {
        const qsizetype space = command.indexOf(u' ');
        program = space < 0 ? command : command.left(space);
        rest = space < 0 ? QString() : command.mid(space);
    }
    QString exec = QuoteArgument(program);
    for (const QString &arg : rest.split(u' ', Qt::SkipEmptyParts))
        exec += u' ' + (NeedsQuotes(arg) ? QuoteArgument(arg) : arg);
    // A single percent sign would start a field code. Doubling after the line is put together
    // covers program and arguments at once: 50% becomes 50%%.
    exec.replace(u'%', u"%%"_s);
    return exec;
}

QString TXdgAutostart::CommandFromExec(const QString &exec)
{
    const QStringList args = ExecArguments(exec);
    if (args.isEmpty())
        return {};
    QString command = u'"' + args.first() + u'"';
    for (qsizetype i = 1; i < args.size(); ++i)
        command += u' ' + args[i];
    return command;
}

QStringList TXdgAutostart::ExecArguments(const QString &exec)
{
    QStringList args;
    QString current;
    // Tells an empty quoted argument from a mere gap: a "" b yields three arguments, the middle
    // one empty.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += u'%';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t') {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else if (c == u'"') {
            quoted = true;
            inArg = true;
        } else if (c == u'%' && i + 1 < exec.size()) {
            // The character after the percent sign is consumed either way. A code standing alone
            // leaves inArg false, so app %U yields just app, with no empty argument behind it.
            if (exec[++i] == u'%') {
                current += u'%';
                inArg = true;
            }
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args.append(current);
    return args;
}

QString TXdgAutostart::EscapeValue(const QString &value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        default:
            out += c;
        }
    }
    // Readers trim the space after the equals sign, as ExecLine does, so a leading space is
    // written as \s. One is enough, since the spaces behind it are then no longer leading.
    if (out.startsWith(u' '))
        out.replace(0, 1, u"\\s"_s);
    return out;
}

QString TXdgAutostart::UnescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        switch (value[++i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        default:
            // An unknown escape keeps its backslash, so \$ in a hand-written file reaches
            // ExecArguments intact and is resolved there within quotes.
            out += u'\\';
            out += value[i];
        }
    }
    return out;
}
