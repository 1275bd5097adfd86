#pragma once

#include "detect/LanguageDetector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What quillory-cli reads and writes: its input, bounded so that an endless
// stream is refused instead of filling the memory, and its output, whose
// write errors are not passed over.

// How quillory-cli ends.
enum TExitCode
{
    ExitOk = 0,
    ExitUsage = 2,
    ExitRequestsFailed = 3,
    ExitOutputFailed = 4,
    ExitNoInstance = 5, // --show-hide, --translate: no Quillory runs
    ExitNotDelivered = 6, // --show-hide, --translate: Quillory did not take it
    ExitOfficeFailed = 7, // --sheet: no office, or the office refused the workbook
    ExitNotSpoken = 8, // --speak, --speak-source: no speech service, or no voice for the language
    ExitInterrupted = 130, // 128 + SIGINT, as the shell reports it
};

// What --help says after the options: each exit status with its meaning,
// and the environment variables the program reads.
QString ExitStatusHelp();

// Says a failure on standard error, after the program's name.
void PrintError(const QString &message);

// Says on standard error that the web service could not be reached (reason)
// and the translation goes on with Apertium on this computer.
void PrintFellBack(const QString &reason);

// Says on standard error what language a text to be detected was taken to
// be in on this computer, for Apertium: surely, as a guess, or none that
// Apertium translates into dstCode. Nothing when there was no detection.
void PrintDetected(const std::optional<TDetection> &detected, const QString &dstCode);

// The bound on the input, 64 MB unless --max-input says otherwise. A text
// is held several times over on its way (bytes, text, parts, translations),
// so a bound above MaxInputMb could not be kept in memory.
inline constexpr qint64 DefaultMaxInputMb = 64;
inline constexpr qint64 MaxInputMb = 1024;

// The bytes of one file, or nothing with error set when it cannot be read
// or is over maxBytes; an endless file is read no further than the bound.
std::optional<QByteArray> ReadInputFile(const QString &name, qint64 maxBytes, QString *error);

// The text to translate: the files read as the source pane reads them, one
// after the other with a line break kept between them, or standard input
// when there are none. Nothing, with error set, when an input cannot be read
// or all of them together are over maxBytes. notes gets what the reader
// passed over on the way (a NUL that ends a text).
std::optional<QString> ReadCliInput(
    const QStringList &files, qint64 maxBytes, QString *error, QStringList *notes);

// The most a key file may hold; a key is some dozens of characters.
inline constexpr qint64 MaxKeyFileBytes = 4096;

// The key in a key file (--api-key-file): its text as UTF-8 with the line
// breaks at its end taken off. Nothing, with error set, when the file cannot
// be read, is over MaxKeyFileBytes or holds no key.
std::optional<QString> ReadKeyFile(const QString &name, QString *error);

// Writes to standard output and flushes it; false, with the system's reason,
// when the output could not take it (a full disk, a closed pipe).
bool WriteCliOutput(const QByteArray &bytes, QString *error);

// An argument that starts with '-' and is none of the options, in the words
// the user needs: a file named so is given as ./-name or after --.
QString UnknownOptionMessage(const QStringList &arguments, const QStringList &optionNames);
