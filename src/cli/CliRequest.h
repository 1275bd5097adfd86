#pragma once

#include "backend/TranslationBackend.h"
#include "cli/CliInput.h"
#include "cli/CliSheet.h"

#include <QString>
#include <QStringList>

#include <optional>

// What quillory-cli is asked to do.
enum class TCliAction
{
    TranslateText, // the files, or standard input
    TranslateHtml, // --html
    TranslateSheet, // --sheet
    RecognizeImage, // --ocr: the picture's text, translated with --to
    ListLanguages, // --list-languages
    InstanceAction, // --show-hide or --translate, to the running Quillory
    Detect, // --detect
    SpeakSource, // --speak-source
    Help,
    Version,
    History, // --history, --export-tmx, --export-csv or --import-tmx
};

// quillory-cli's arguments, read once: each option is taken and checked
// here, and the program runs the request. It holds only what the arguments
// say; the stored settings and the environment are read when it runs.
struct TCliRequest
{
    TCliAction Action = TCliAction::TranslateText;
    // The arguments cannot be read (an unknown option, two actions at once):
    // said before anything else.
    QString ParseError;
    // An option's value that cannot be used: said after the stored
    // settings have been read and what they could not read reported.
    QString Error;
    QString HelpText;
    QString InstanceAction; // "show-hide" or "translate"

    bool EngineGiven = false; // --engine, a name that Error may refuse
    std::optional<TEngineKind> Engine;
    std::optional<QString> ApiKey; // from --api-key or --api-key-file
    bool NoFallback = false;
    bool MarkUnknown = false;
    bool Verbose = false;
    // --service, normalized; with --list-languages a bad address matters
    // only to an engine that is no web service, so its error stands apart.
    std::optional<QString> Address;
    QString AddressError;
    std::optional<int> TimeoutMs;
    std::optional<int> Retries;
    std::optional<int> Parallel;
    qint64 MaxInputMb = DefaultMaxInputMb;

    bool Speak = false; // --speak: the translation is spoken as well
    QString From;
    QString To;
    QString Html; // the document, with TranslateHtml
    QString Output; // -o
    TSheetRequest Sheet; // with TranslateSheet
    QString Image; // the picture, with RecognizeImage
    QStringList Files;

    // --no-history: nothing of this run is kept; --no-memory: every part is
    // sent, none taken from earlier translations.
    bool NoHistory = false;
    bool NoMemory = false;
    // With the History action: the words searched for (the positional
    // arguments), and the file an export writes or an import reads.
    QStringList HistoryWords;
    QString ExportTmx;
    QString ExportCsv;
    QString ImportTmx;
};

// Reads the arguments (the program's name first, as QCoreApplication
// gives them).
TCliRequest ParseCliRequest(const QStringList &arguments);
