/*
 * Reads the command line's input and key files and writes its output and messages. The readers
 * return no value on failure and put a sentence in error for the caller to print; they print
 * nothing themselves. Files and standard input share ReadBounded(), so both keep to a byte bound
 * in the same way, and bytes become text only after a whole input has been read. Messages leave
 * through PrintError() to standard error, while WriteCliOutput() writes to standard output.
 */
#include "cli/CliInput.h"

#include "text/SourceFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Reads at most maxBytes + 1 bytes, so that an input over the bound is seen
// without reading the rest of it.
std::optional<QByteArray> ReadBounded(QFile &in, const QString &name, qint64 maxBytes, QString *error)
{
    QByteArray bytes;
    constexpr qint64 Chunk = 1 << 20;
    while (true) {
        // At least one byte is asked for, since a size over maxBytes has already returned below.
        // With a bound of 10485760, ten full chunks leave a request for 1 byte: if nothing comes
        // the input just fits, if a byte comes it is over.
        const QByteArray part = in.read(std::min(Chunk, maxBytes + 1 - bytes.size()));
        // Tested before the empty part, because a failed read gives an empty array too and would
        // pass for the end of the input.
        if (in.error() != QFileDevice::NoError) {
            *error = u"cannot read %1: %2"_s.arg(name, in.errorString());
            return std::nullopt;
        }
        if (part.isEmpty())
            return bytes;
        bytes += part;
        if (bytes.size() > maxBytes) {
            *error = u"%1: the input is over %2 MB; --max-input MB sets the bound"_s.arg(name).arg(
                maxBytes / (1024 * 1024));
            return std::nullopt;
        }
    }
}

QString NulNote(const QString &name, const QByteArray &bytes)
{
    const qsizetype offset = TextEndingNulOffset(bytes);
    return offset < 0 ? QString() : u"%1: input ends at a NUL byte at offset %2"_s.arg(name).arg(offset);
}

} // namespace

std::optional<QByteArray> ReadInputFile(const QString &name, qint64 maxBytes, QString *error)
{
    const QFileInfo info(name);
    if (info.isDir()) {
        *error = u"cannot read %1: is a directory"_s.arg(name);
        return std::nullopt;
    }
    if (!info.exists()) {
        *error = u"cannot read %1: no such file"_s.arg(name);
        return std::nullopt;
    }
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"cannot read %1: %2"_s.arg(name, in.errorString());
        return std::nullopt;
    }
    return ReadBounded(in, name, maxBytes, error);
}

// Gives the text of all files joined in the order named, or of standard input when none is named.
// One unreadable file fails the whole call; notes are appended as inputs are read, so those of
// earlier files stay in the list even then.
std::optional<QString> ReadCliInput(
    const QStringList &files, qint64 maxBytes, QString *error, QStringList *notes)
{
    if (files.isEmpty()) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = u"cannot read standard input"_s;
            return std::nullopt;
        }
        const auto bytes = ReadBounded(in, u"standard input"_s, maxBytes, error);
        if (!bytes)
            return std::nullopt;
        if (const QString note = NulNote(u"standard input"_s, *bytes); !note.isEmpty())
            notes->append(note);
        return SourceTextFromBytes(*bytes);
    }
    // Each text ends with a line break, so the next file starts on a line of
    // its own.
    QString text;
    qint64 left = maxBytes;
    for (const QString &name : files) {
        const auto bytes = ReadInputFile(name, left, error);
        if (!bytes)
            return std::nullopt;
        // The bound holds for all files together: with 10 MB, a first file of 4 MB leaves 6 MB,
        // and a second of 7 MB is refused.
        left -= bytes->size();
        if (const QString note = NulNote(name, *bytes); !note.isEmpty())
            notes->append(note);
        text += SourceTextFromBytes(*bytes);
    }
    return text;
}

std::optional<QString> ReadKeyFile(const QString &name, QString *error)
{
    const QFileInfo info(name);
    QFile in(name);
    if (info.isDir()) {
        *error = u"cannot read the key file %1: is a directory"_s.arg(name);
        return std::nullopt;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the key file %1: %2"_s.arg(name, in.errorString());
        return std::nullopt;
    }
    // Read no further than the bound, whatever the file is (a pipe, a device).
    const QByteArray bytes = in.read(MaxKeyFileBytes + 1);
    if (in.error() != QFileDevice::NoError) {
        *error = u"cannot read the key file %1: %2"_s.arg(name, in.errorString());
        return std::nullopt;
    }
    // One byte past the bound was asked for, so a file of exactly MaxKeyFileBytes passes and a
    // longer one shows here.
    if (bytes.size() > MaxKeyFileBytes) {
        *error = u"the key file %1 is over %2 bytes: it should hold the key alone"_s.arg(name).arg(
            MaxKeyFileBytes);
        return std::nullopt;
    }
    QString key = QString::fromUtf8(bytes);
    // Line ends after the key are not part of it: a key abc followed by CR LF loses the LF, then
    // the CR. Spaces stay, and a file of line ends alone is refused below.
    while (key.endsWith(u'\n') || key.endsWith(u'\r'))
        key.chop(1);
    if (key.isEmpty()) {
        *error = u"the key file %1 holds no key"_s.arg(name);
        return std::nullopt;
    }
    return key;
}

bool WriteCliOutput(const QByteArray &bytes, QString *error)
{
    // Cleared so that a code left by an earlier call is not reported as the cause; when none is
    // set, EIO stands in.
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // fwrite() may only fill the buffer, so a full disk or a closed pipe can first show in the
    // flush.
    if (written == size_t(bytes.size()) && std::fflush(stdout) == 0)
        return true;
    const int code = errno ? errno : EIO;
    *error = u"cannot write the output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// Gives a message for the first unknown option, or an empty string. The part before an equals sign
// is looked up without its dashes, --timeout=500 as timeout, so optionNames must hold bare names.
// A lone dash counts as a file name, and a double dash ends the search.
QString UnknownOptionMessage(const QStringList &arguments, const QStringList &optionNames)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == u"--"_s)
            break;
        if (!arg.startsWith(u'-') || arg == u"-"_s)
            continue;
        const QString name = arg.mid(arg.startsWith(u"--"_s) ? 2 : 1).section(u'=', 0, 0);
        if (!optionNames.contains(name))
            return u"%1: unknown option; for a file starting with '-', use ./ or --"_s.arg(arg);
    }
    return {};
}

QString ExitStatusHelp()
{
    static const std::pair<int, const char *> statuses[] = {
        {ExitOk, "translated"},
        {ExitUsage,
            "a bad argument, an unknown language code, an unusable service setting, an unreadable file, "
            "input over the bound"},
        {ExitRequestsFailed,
            "some parts could not be translated and kept their source text; standard error says how many "
            "and why; --detect: no language could be told"},
        {ExitOutputFailed, "the translation could not be written (a full disk, a closed pipe)"},
        {ExitNoInstance,
            "--show-hide, --translate, --translate-selection, --replace-selection: no Quillory runs"},
        {ExitNotDelivered,
            "--show-hide, --translate, --translate-selection, --replace-selection: the running Quillory did "
            "not take it"},
        {ExitOfficeFailed, "--sheet: LibreOffice is missing, or it refused the workbook or the run"},
        {ExitNotSpoken, "--speak, --speak-source: no speech service, or no voice for the language"},
        {ExitInterrupted, "interrupted by Ctrl+C; what came back was written"},
    };
    QString out = QStringLiteral("\nExit statuses:\n");
    // The width of -3 pads on the right, so the meanings line up for statuses of one to three
    // digits.
    for (const auto &[status, meaning] : statuses)
        out += QStringLiteral("  %1  %2\n").arg(status, -3).arg(QString::fromUtf8(meaning));
    out += QStringLiteral("\nEnvironment:\n"
                          "  QUILLORY_API_KEY     the LibreTranslate server's key, in place of the stored\n"
                          "                       one; --api-key and --api-key-file go before it\n"
                          "  QUILLORY_SERVICE     the service address, in place of the stored one;\n"
                          "                       --service goes before it\n"
                          "  QUILLORY_TIMEOUT_MS  the time-out of each request in milliseconds, in place\n"
                          "                       of the stored one; --timeout goes before it\n"
                          "  XDG_RUNTIME_DIR      where --show-hide and --translate find the running\n"
                          "                       Quillory\n");
    return out;
}

void PrintError(const QString &message)
{
    // The message is an argument and not the format, so a percent sign in a file name prints as it
    // is.
    std::fprintf(stderr, "quillory-cli: %s\n", qUtf8Printable(message));
}

// Goes from the most to the least certain case: a sure code, an unsure code, a language named only
// in Other, then none of these. Without a detection nothing is printed.
void PrintDetected(const std::optional<TDetection> &detected, const QString &dstCode)
{
    if (!detected)
        return;
    if (detected->Sure)
        PrintError(u"the source language was detected on this computer: %1"_s.arg(detected->Code));
    else if (!detected->Code.isEmpty())
        PrintError(u"the source language was detected on this computer as %1, but the text is too short or "
                   u"mixed to be sure"_s.arg(detected->Code));
    else if (!detected->Other.isEmpty())
        PrintError(
            u"the text seems to be in %1, which Apertium on this computer does not translate into %2"_s.arg(
                detected->Other, dstCode));
    else
        PrintError(
            u"the text is in none of the languages that Apertium on this computer translates into %1"_s.arg(
                dstCode));
}

void PrintFellBack(const QString &reason)
{
    PrintError(u"the web service could not be reached (%1): translating with Apertium on this computer"_s.arg(
        reason));
}
