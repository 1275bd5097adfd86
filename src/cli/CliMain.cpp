// quillory-cli: translates files, or standard input, from the command line.

#include "backend/ServiceSettings.h"
#include "cli/CliDocument.h"
#include "cli/CliInput.h"
#include "cli/CliSheet.h"
#include "engine/TranslationController.h"
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "options/Options.h"
#include "platform/Backends.h"
#include "platform/DataDir.h"
#include "platform/InstanceChannel.h"
#include "platform/QuitSignals.h"
#include "text/SourceFile.h"
#include "util/Version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A write error ends the program with its reason: output that did not
// arrive is never reported as done.
void WriteOut(const QString &text)
{
    // Runs both straight from main and inside event loop handlers. std::exit ends the process at
    // once in either place, where QCoreApplication::exit would only ask the loop to return and let
    // the caller go on. The locals of main are not destroyed on this way out.
    QString error;
    if (!WriteCliOutput(text.toUtf8(), &error)) {
        PrintError(error);
        std::exit(ExitOutputFailed);
    }
}

// Codes go into the request URL as they are, so only the characters the
// service's codes use are let through ("en", "zh-CN", "auto").
bool IsLanguageCode(const QString &code)
{
    // Static, so the pattern is compiled once and reused for the later codes. An empty code fails
    // here because at least one character is required.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,16}$"_s);
    return pattern.match(code).hasMatch();
}

// Brings every kind of line break to a single \n before the result is written out.
QString WithPlatformLineBreaks(QString text)
{
    // The pair has to go first: "a\r\nb" becomes "a\nb". With the lone \r replaced first it would
    // become "a\n\nb", a blank line too many.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// The catalogue as the pickers show it in the user's language.
void ListLanguages()
{
    // When no language data loads, FillCatalogue still runs, on an empty section, instead of the
    // listing ending in an error.
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines.value_or(QStringList())));
    QString out;
    // The index column counts from 0, in the order FillCatalogue returns.
    for (qsizetype i = 0; i < langs.size(); ++i)
        out += QString::number(i) + u'\t' + langs[i].Code + u'\t' + langs[i].Name + u'\n';
    WriteOut(out);
}

// A server's address with its port, the scheme's own where it names none.
QString WithPort(const QString &address)
{
    QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    // QUrl::port returns its argument only when the URL names no port, so an explicit one is kept.
    url.setPort(url.port(url.scheme() == u"https"_s ? 443 : 80));
    return url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
}

// The pairs an engine other than the web service translates, a line each:
// the two codes and the two names, separated by tabs. A server that cannot
// list them is a service setting that cannot be used.
int ListPairs(TTranslationController &controller, const TServiceSettings &settings)
{
    // The pairs come as codes only; the catalogue supplies the names in the user's language.
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines.value_or(QStringList())));
    // The name for a code, or an empty string when the catalogue lacks it. The match is exact,
    // upper and lower case included, unlike the one in IsCatalogueCode.
    const auto name = [&langs](const QString &code) {
        for (const TLangRec &lang : langs)
            if (lang.Code == code)
                return lang.Name;
        return QString();
    };
    // Connected before the list is asked for, so the answer finds its handler. The handler holds
    // langs, name and settings by reference, which works because exec() below keeps this function,
    // and with it those locals, alive until the handler has ended the loop.
    QObject::connect(&controller.Backend(), &TTranslationBackend::pairsListed, &controller,
        [&](const QList<TEnginePair> &pairs, const QString &failure) {
            if (!failure.isEmpty()) {
                // Apertium on this computer has no server to name; for the other engines the
                // address with its port shows which server was asked.
                if (settings.Engine == TEngineKind::Apertium)
                    PrintError(u"the languages could not be listed: %1"_s.arg(failure));
                else
                    PrintError(u"the languages could not be listed from %1: %2"_s.arg(
                        WithPort(settings.EngineAddress()), failure));
                QCoreApplication::exit(ExitUsage);
                return;
            }
            // Gathered whole and written in one go, so WriteOut has a single result to check.
            QString out;
            for (const TEnginePair &pair : pairs) {
                const QString from = name(pair.Source);
                const QString to = name(pair.Target);
                // A pair with a code the catalogue cannot name is left out, so each line written
                // has all four columns filled.
                if (!from.isEmpty() && !to.isEmpty())
                    out += pair.Source + u'\t' + pair.Target + u'\t' + from + u'\t' + to + u'\n';
            }
            WriteOut(out);
            QCoreApplication::exit(ExitOk);
        });
    // Only asks; the answer arrives through pairsListed, and the status given to
    // QCoreApplication::exit there becomes the return value of exec().
    controller.Backend().ListPairs();
    return QCoreApplication::exec();
}

// A count given on the command line, when it is in range.
bool ApplyCount(
    const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high, int &count)
{
    // An absent option counts as success and leaves count as it was, so the value from the
    // settings stays in force. False means that the message is already printed and the caller has
    // only to return its exit status.
    if (!parser.isSet(option))
        return true;
    QString error;
    const auto n = TServiceSettings::ParseCount(parser.value(option), low, high, &error);
    if (!n) {
        // The option's own first name goes into the message, which lets --retries and --jobs share
        // this function.
        PrintError(u"--%1: %2"_s.arg(option.names().constFirst(), error));
        return false;
    }
    count = *n;
    return true;
}

// Only the catalogue's codes reach the service.
bool IsCatalogueCode(const QString &code)
{
    // Compares without regard to case, so "zh-cn" is accepted where the catalogue has "zh-CN". The
    // catalogue is read anew on each call; main calls this once for the source and once for the
    // destination.
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    for (const TLangRec &lang : FillCatalogue(TLanguageSection(lines.value_or(QStringList()))))
        if (lang.Code.compare(code, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What the settings store could not read, said once.
void ReportIgnoredSettings(const TOptions &options)
{
    // Only reports: the program goes on with the settings that could be read. The two messages are
    // independent, so both may appear.
    if (!options.ignoredValues.isEmpty())
        PrintError(u"settings of the wrong type ignored: "_s + options.ignoredValues.join(u", "_s));
    if (options.unreadLines > 0)
        PrintError(u"%1 lines of the settings file could not be read"_s.arg(options.unreadLines));
}

// The running program's hotkey actions.
int SendAction(const QString &action)
{
    // The action is also the option's name without its dashes, and the failure message below
    // relies on that to print "--show-hide" or "--translate". A new action needs the same spelling
    // in both places.
    QString error;
    switch (SendToInstance(QJsonObject {{u"action"_s, action}}, 3000, &error)) {
    case TSendResult::Delivered:
        return ExitOk;
    case TSendResult::NoInstance:
        PrintError(u"Quillory is not running; start it first"_s);
        return ExitNoInstance;
    // Leaves the switch for the message below, which carries the reason from SendToInstance. The
    // other two results have returned by then.
    case TSendResult::Failed:
        break;
    }
    PrintError(u"Quillory did not take --%1: %2"_s.arg(action, error));
    return ExitNotDelivered;
}

// The key the flags or the environment give, in that order; nothing, with
// error left empty, when none of them gives one and the stored key stands.
std::optional<QString> ApiKey(const QCommandLineParser &parser, const QCommandLineOption &keyOption,
    const QCommandLineOption &fileOption, QString *error)
{
    // Tested before either option is used, so the outcome does not depend on which would have won.
    // An empty result with error set is a refusal; the caller has to look at error to tell it from
    // "no key given".
    if (parser.isSet(keyOption) && parser.isSet(fileOption)) {
        *error = u"--api-key and --api-key-file go one at a time"_s;
        return std::nullopt;
    }
    if (parser.isSet(keyOption))
        return parser.value(keyOption);
    if (parser.isSet(fileOption))
        return ReadKeyFile(parser.value(fileOption), error);
    // A variable that is set but empty counts as not given, so it does not replace the stored key.
    if (!qEnvironmentVariableIsEmpty("QUILLORY_API_KEY"))
        return qEnvironmentVariable("QUILLORY_API_KEY");
    return std::nullopt;
}

} // namespace

// Works in stages, and their order matters. Parse errors, help, version and the messages to a
// running instance are dealt with before any settings are loaded. Then the settings are put
// together, --list-languages is answered, and the languages and remaining values are checked.
// Last, one of three translations runs: a workbook, an HTML document, or plain text through the
// event loop at the end. Each stage returns its own exit status, so a later one may rely on all
// the checks before it.
int main(int argc, char *argv[])
{
    // Has to exist before QCoreApplication::arguments() and any event loop are used below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quillory-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORY_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Translates the given files, or standard input, and writes the translation to standard output."_s);
    // Kept in a variable because parse(), unlike process(), does not act on --help and --version
    // itself; main tests for both further down.
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption fromOption(
        u"from"_s, u"Source language code, or \"auto\" to detect it."_s, u"code"_s);
    const QCommandLineOption toOption(u"to"_s, u"Destination language code."_s, u"code"_s);
    const QCommandLineOption serviceOption(u"service"_s,
        u"Address of the translation service, or of the apy or libretranslate server (http://host[:port])."_s,
        u"url"_s);
    const QCommandLineOption engineOption(u"engine"_s,
        u"Translate with: web (the web service), apertium (on this computer), apy (an Apertium server) or "
        u"libretranslate (a LibreTranslate server). Default: the stored engine, else web."_s,
        u"name"_s);
    const QCommandLineOption apiKeyOption(u"api-key"_s,
        u"The LibreTranslate server's key. Other users of this computer can read it in the process list: "
        u"prefer --api-key-file or QUILLORY_API_KEY."_s,
        u"key"_s);
    const QCommandLineOption apiKeyFileOption(u"api-key-file"_s,
        u"Read the LibreTranslate server's key from this file (the key alone, a line break after it allowed)."_s,
        u"file"_s);
    const QCommandLineOption noFallbackOption(u"no-fallback"_s,
        u"When the web service cannot be reached, do not translate with Apertium on this computer."_s);
    const QCommandLineOption markUnknownOption(u"mark-unknown"_s,
        u"With apertium or apy: keep Apertium's marks of unknown words (*, #, @) in the translation."_s);
    const QCommandLineOption timeoutOption(
        u"timeout"_s, u"Time-out of each request in milliseconds."_s, u"ms"_s);
    const QCommandLineOption retriesOption(u"retries"_s,
        u"How often a request the service turns away for now (429, 503) is tried again (default 3)."_s,
        u"n"_s);
    const QCommandLineOption jobsOption(
        u"jobs"_s, u"How many requests may be on their way at a time (default 4)."_s, u"n"_s);
    const QCommandLineOption verboseOption(u"verbose"_s, u"Describe every request on standard error."_s);
    const QCommandLineOption listOption(u"list-languages"_s,
        u"List the languages: index, code and name, separated by tabs; with another engine than web, the "
        u"pairs it translates: the two codes and the two names."_s);
    const QCommandLineOption maxInputOption(u"max-input"_s,
        u"Refuse input larger than this many megabytes (default %1, at most %2)."_s.arg(DefaultMaxInputMb)
            .arg(MaxInputMb),
        u"MB"_s);
    // An option is recognised only once it is added here or in one of the later addOptions calls.
    // It also belongs in the list of known names used for parse errors.
    parser.addOptions({fromOption, toOption, serviceOption, timeoutOption, retriesOption, jobsOption,
        verboseOption, listOption, maxInputOption, engineOption, apiKeyOption, apiKeyFileOption,
        noFallbackOption, markUnknownOption});
    const QCommandLineOption htmlOption(
        u"html"_s, u"Translate an HTML document, its markup kept, instead of text files."_s, u"file"_s);
    const QCommandLineOption outputOption({u"o"_s, u"output"_s},
        u"With --html: write the document here instead of standard output."_s, u"file"_s);
    parser.addOptions({htmlOption, outputOption});
    const QCommandLineOption showHideOption(u"show-hide"_s,
        u"Show or hide the window of the running Quillory, as its hotkey does (exit status 5 when none runs)."_s);
    const QCommandLineOption translateOption(u"translate"_s,
        u"Start a translation in the running Quillory, as its hotkey does (exit status 5 when none runs)."_s);
    parser.addOptions({showHideOption, translateOption});
    const QCommandLineOption sheetOption(u"sheet"_s,
        u"Translate cells of a workbook (xlsx, ods, xls...) in place, through a headless LibreOffice Calc."_s,
        u"book"_s);
    const QCommandLineOption worksheetOption(
        u"worksheet"_s, u"With --sheet: the worksheet's name."_s, u"name"_s);
    const QCommandLineOption columnsOption(
        u"columns"_s, u"With --sheet: the columns to translate, as B,D-F."_s, u"list"_s);
    const QCommandLineOption rowsOption(
        u"rows"_s, u"With --sheet: the rows to translate, as 2,4-7."_s, u"list"_s);
    const QCommandLineOption commentsOption(
        u"comments"_s, u"With --sheet: put each translation in a hidden comment instead of over the cell."_s);
    const QCommandLineOption backupOption(
        u"backup"_s, u"With --sheet: first save a copy, hhmmss_ and the file name, beside the workbook."_s);
    parser.addOptions(
        {sheetOption, worksheetOption, columnsOption, rowsOption, commentsOption, backupOption});
    parser.addPositionalArgument(
        u"files"_s, u"Text files to translate; standard input when none."_s, u"[FILE...]"_s);

    // A closed pipe is a write error to report, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    // parse() rather than process(): process() would print its own message and exit with its own
    // status, while here a bad command line ends with ExitUsage and a message in the program's
    // form.
    if (!parser.parse(QCoreApplication::arguments())) {
        // The names of all options, help and version included, for UnknownOptionMessage. An option
        // missing from this list would be treated there as unknown.
        QStringList known;
        for (const QCommandLineOption &o : {helpOption, versionOption, fromOption, toOption, serviceOption,
                 timeoutOption, retriesOption, jobsOption, verboseOption, listOption, maxInputOption,
                 htmlOption, outputOption, showHideOption, translateOption, sheetOption, worksheetOption,
                 columnsOption, rowsOption, commentsOption, backupOption, engineOption, apiKeyOption,
                 apiKeyFileOption, noFallbackOption, markUnknownOption})
            known += o.names();
        // Asked only when the parser met an unknown option. Other errors, such as an option
        // without its value, leave this empty and use the parser's own text, as does an empty
        // answer from UnknownOptionMessage.
        const QString glued = parser.unknownOptionNames().isEmpty()
            ? QString()
            : UnknownOptionMessage(QCoreApplication::arguments(), known);
        PrintError(glued.isEmpty() ? parser.errorText() : glued);
        return ExitUsage;
    }
    // Before the settings are loaded, so a stored value that would be refused later does not stand
    // in the way of the help.
    if (parser.isSet(helpOption)) {
        WriteOut(parser.helpText() + ExitStatusHelp());
        return ExitOk;
    }
    if (parser.isSet(versionOption)) {
        // The data folder too, so that a report shows which installation ran.
        const QString data = DataDir();
        WriteOut(u"quillory-cli "_s + QCoreApplication::applicationVersion() + u"\ndata: "_s
            + (data.isEmpty() ? u"(none found)"_s : data) + u'\n');
        return ExitOk;
    }

    // These two talk to the running program and translate nothing here, so they return before
    // settings and languages are looked at.
    if (parser.isSet(showHideOption) || parser.isSet(translateOption)) {
        if (parser.isSet(showHideOption) && parser.isSet(translateOption)) {
            PrintError(u"--show-hide and --translate go one at a time"_s);
            return ExitUsage;
        }
        return SendAction(parser.isSet(showHideOption) ? u"show-hide"_s : u"translate"_s);
    }

    // The stored settings, then the environment, then the flags.
    TOptions options;
    // Has to come before the copy below, which takes its values from what was loaded.
    options.Load();
    ReportIgnoredSettings(options);
    // A copy: the environment and the flags change this run's settings and leave options as
    // loaded, whose error texts are still needed further down.
    TServiceSettings settings = options.service;
    QString error;
    // A stored engine that could not be read matters only when --engine does not name another,
    // hence the else branch.
    if (parser.isSet(engineOption)) {
        const auto engine = ParseEngineName(parser.value(engineOption));
        if (!engine) {
            PrintError(u"unknown engine \"%1\": expected web, apertium, apy or libretranslate"_s.arg(
                parser.value(engineOption)));
            return ExitUsage;
        }
        settings.Engine = *engine;
    } else if (!options.serviceEngineError.isEmpty()) {
        PrintError(options.serviceEngineError);
        return ExitUsage;
    }
    // error is still empty at this point, since nothing above writes to it. That is what lets the
    // else branch tell a refused key from no key at all.
    if (const auto key = ApiKey(parser, apiKeyOption, apiKeyFileOption, &error))
        settings.ApiKey = *key;
    else if (!error.isEmpty()) {
        PrintError(error);
        return ExitUsage;
    }
    if (parser.isSet(noFallbackOption))
        settings.OfflineFallback = false;
    if (parser.isSet(markUnknownOption))
        settings.MarkUnknown = true;

    // Answered before --from and --to are asked for, so a listing needs neither.
    if (parser.isSet(listOption)) {
        // The web service's languages are the catalogue itself, so no controller is made and no
        // backend is asked.
        if (settings.Engine == TEngineKind::Web) {
            ListLanguages();
            return ExitOk;
        }
        // The listing returns before the general handling of --service below, so the address has
        // to be applied here as well for a server named on the command line to be the one asked.
        if (parser.isSet(serviceOption)) {
            const auto address = TServiceSettings::NormalizeAddress(parser.value(serviceOption), &error);
            if (!address) {
                PrintError(error);
                return ExitUsage;
            }
            settings.Address = *address;
        }
        TTranslationController controller;
        controller.ApplySettings(settings);
        return ListPairs(controller, settings);
    }

    const QString from = parser.value(fromOption);
    const QString to = parser.value(toOption);
    // parser.value() is empty for an option that was not given, so this covers a missing option
    // and an empty value alike.
    if (from.isEmpty() || to.isEmpty()) {
        PrintError(u"both --from and --to need a language code"_s);
        return ExitUsage;
    }
    // Checked for form first, so the message can say which characters are allowed; the catalogue
    // then decides whether the code exists.
    if (!IsLanguageCode(from) || !IsLanguageCode(to)) {
        PrintError(u"a language code holds only letters, digits, '-' and '_'"_s);
        return ExitUsage;
    }
    for (const QString &code : {from, to}) {
        if (!IsCatalogueCode(code)) {
            PrintError(u"unknown language code \"%1\"; --list-languages lists them"_s.arg(code));
            return ExitUsage;
        }
    }
    // Ignores case because IsCatalogueCode does too: "AUTO" would otherwise pass as a destination.
    if (to.compare(u"auto"_s, Qt::CaseInsensitive) == 0) {
        PrintError(u"\"auto\" can only be the source language"_s);
        return ExitUsage;
    }

    // Comes before --service, --timeout, --retries and --jobs are applied, so a flag overwrites
    // what the environment set.
    if (!settings.ApplyEnvironment(&error)) {
        PrintError(error);
        return ExitUsage;
    }
    // A stored address or time-out that cannot be used is refused unless
    // the environment or a flag puts another in its place.
    if (!parser.isSet(serviceOption) && !qEnvironmentVariableIsSet("QUILLORY_SERVICE")
        && !options.serviceAddressError.isEmpty()) {
        PrintError(options.serviceAddressError);
        return ExitUsage;
    }
    // The same rule as for the address: the stored time-out's error is held back when the variable
    // or the flag gives a value, which is then checked by itself.
    if (!parser.isSet(timeoutOption) && !qEnvironmentVariableIsSet("QUILLORY_TIMEOUT_MS")
        && !options.serviceTimeoutError.isEmpty()) {
        PrintError(options.serviceTimeoutError);
        return ExitUsage;
    }
    // In megabytes until it is handed on, where it is multiplied out: 64 becomes 67108864 bytes.
    qint64 maxInputMb = DefaultMaxInputMb;
    if (parser.isSet(maxInputOption)) {
        bool ok = false;
        // ok turns false for text that is not a whole number, such as "12x". The upper bound also
        // keeps the later multiplication far inside qint64: 1024 MB is 1073741824 bytes.
        maxInputMb = parser.value(maxInputOption).toLongLong(&ok);
        if (!ok || maxInputMb < 1 || maxInputMb > MaxInputMb) {
            PrintError(u"invalid --max-input \"%1\": expected megabytes from 1 to %2"_s
                           .arg(parser.value(maxInputOption))
                           .arg(MaxInputMb));
            return ExitUsage;
        }
    }
    if (parser.isSet(serviceOption)) {
        const auto address = TServiceSettings::NormalizeAddress(parser.value(serviceOption), &error);
        if (!address) {
            PrintError(error);
            return ExitUsage;
        }
        settings.Address = *address;
    }
    if (parser.isSet(timeoutOption)) {
        const auto ms = TServiceSettings::ParseTimeout(parser.value(timeoutOption), &error);
        if (!ms) {
            PrintError(error);
            return ExitUsage;
        }
        settings.TimeoutMs = *ms;
    }
    // Zero retries is a valid choice, while at least one request must be allowed at a time. The ||
    // stops at the first bad count, so one message is printed even if both are wrong.
    if (!ApplyCount(parser, retriesOption, 0, TServiceSettings::MaxRetries, settings.Retries)
        || !ApplyCount(parser, jobsOption, 1, TServiceSettings::MaxParallel, settings.Parallel))
        return ExitUsage;

    // Any of the sheet options leads into this branch, so --rows without --sheet is refused
    // instead of being passed over.
    const bool sheetAsked = parser.isSet(sheetOption) || parser.isSet(worksheetOption)
        || parser.isSet(columnsOption) || parser.isSet(rowsOption) || parser.isSet(commentsOption)
        || parser.isSet(backupOption);
    if (sheetAsked) {
        // The == is true when both --columns and --rows are given and when neither is, so just one
        // of them gets through. -o and --html are refused too, because the workbook is translated
        // in place.
        if (!parser.isSet(sheetOption) || !parser.isSet(worksheetOption)
            || parser.isSet(columnsOption) == parser.isSet(rowsOption) || parser.isSet(htmlOption)
            || parser.isSet(outputOption) || !parser.positionalArguments().isEmpty()) {
            PrintError(
                u"--sheet takes a workbook, --worksheet and one of --columns or --rows, and no other files"_s);
            return ExitUsage;
        }
        TSheetRequest request;
        request.Book = parser.value(sheetOption);
        request.Worksheet = parser.value(worksheetOption);
        request.Rows = parser.isSet(rowsOption);
        // Rows was set just above and picks the option read here; the check before it guarantees
        // that this option was given.
        request.Selection = parser.value(request.Rows ? rowsOption : columnsOption);
        request.AsComment = parser.isSet(commentsOption);
        request.Backup = parser.isSet(backupOption);
        request.From = from;
        request.To = to;
        // What the sheet translation returns becomes the exit status of the program.
        return RunSheetTranslation(request, settings, parser.isSet(verboseOption));
    }

    // Entered for -o alone as well, so that it is refused rather than ignored when plain text is
    // translated.
    if (parser.isSet(htmlOption) || parser.isSet(outputOption)) {
        if (!parser.isSet(htmlOption) || !parser.positionalArguments().isEmpty()) {
            PrintError(u"-o goes with --html, and --html takes no other files"_s);
            return ExitUsage;
        }
        // Without -o the output name is an empty string. The bound goes over in bytes, as it does
        // for plain text below.
        return RunHtmlTranslation(parser.value(htmlOption), parser.value(outputOption), settings, from, to,
            parser.isSet(verboseOption), maxInputMb * 1024 * 1024);
    }

    // Every input is read before the first request, so a bad file name costs
    // no translation. Files are read as the source pane reads them:
    // byte-order marks, encodings, RTF.
    QList<QString> texts;
    QStringList notes;
    // All files together come back as one text, so the bound holds for their sum and not for each
    // file.
    const auto input = ReadCliInput(parser.positionalArguments(), maxInputMb * 1024 * 1024, &error, &notes);
    if (!input) {
        PrintError(error);
        return ExitUsage;
    }
    // as_const keeps the loop from detaching the Qt list, which would copy it. The notes are no
    // errors: they go to standard error and the translation goes on.
    for (const QString &note : std::as_const(notes))
        PrintError(note);
    texts.append(*input);

    // The texts are translated one after another, each job started when the
    // one before has finished; the program ends with the last.
    TTranslationController controller;
    controller.ApplySettings(settings);
    // Asked after ApplySettings, because the answer can depend on the engine chosen. A refusal
    // ends the program before any job is started.
    if (const QString refusal = controller.RefusePair(from, to); !refusal.isEmpty()) {
        PrintError(refusal);
        return ExitUsage;
    }
    const bool verbose = parser.isSet(verboseOption);
    // Progress is drawn only on a terminal; standard error sent to a file stays free of lines that
    // overwrite themselves.
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    // From here on the locals are shared by the handlers below through references. They stay valid
    // because main does not return until app.exec() has ended.
    qsizetype next = 0;
    int parts = 0;
    int failed = 0;
    QString firstFailure;
    int reported = 0;
    bool interrupted = false;
    // Ctrl+C stops the running text: what came back is written with the
    // rest of it as it is, and no further text is started.
    const std::unique_ptr<TQuitSignals> quitSignals = CreateQuitSignals();
    // Does not exit by itself. The stopped job's finished handler writes the result and calls
    // translateNext, which sees interrupted and ends the loop.
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &controller, [&] {
        interrupted = true;
        controller.Stop();
    });
    // A std::function, because the lambda has to call itself by name from the finished handler.
    // With the single text read above, the first call starts the job and moves next from 0 to 1;
    // the second finds next equal to texts.size() and ends the program.
    std::function<void()> translateNext = [&] {
        if (next == texts.size() || interrupted) {
            std::fflush(stdout);
            if (failed > 0)
                PrintError(u"%1 of %2 parts could not be translated: %3."_s.arg(failed).arg(parts).arg(
                    firstFailure));
            // An interruption decides the status even when parts have failed: the failure is still
            // printed above, but the program ends with 130 and not 3.
            if (interrupted) {
                PrintError(u"interrupted"_s);
                QCoreApplication::exit(ExitInterrupted);
            } else {
                QCoreApplication::exit(failed > 0 ? ExitRequestsFailed : ExitOk);
            }
            return;
        }
        TTranslationJob *job = controller.TranslateText(texts[next++], from, to);
        QObject::connect(job, &TTranslationJob::fellBack, &controller, &PrintFellBack);
        if (verbose) {
            QObject::connect(job, &TTranslationJob::requestFinished, &controller,
                [&reported](qsizetype urlLength, bool ok, const QString &detail) {
                    std::fprintf(stderr, "quillory-cli: request %d: URL of %lld characters, %s (%s)\n",
                        ++reported, static_cast<long long>(urlLength), ok ? "ok" : "failed",
                        qUtf8Printable(detail));
                });
        }
        // A text of one request gets no counter, and neither does --verbose, whose own lines on
        // standard error would be broken up by it.
        if (showProgress && !verbose && job->Total() > 1) {
            QObject::connect(job, &TTranslationJob::progress, &controller, [](int done, int total) {
                // The \r without a line break draws each count over the last one, so the output
                // has to be flushed by hand to show at once.
                std::fprintf(stderr, "\rquillory-cli: %d of %d", done, total);
                std::fflush(stderr);
            });
        }
        QObject::connect(job, &TTranslationJob::finished, &controller, [&, job] {
            // Goes back to the start of the line and erases to its end, so the counter does not
            // run into the translation or a message. The condition matches the one that drew it.
            if (showProgress && !verbose && job->Total() > 1)
                std::fprintf(stderr, "\r\033[K");
            // Written before the failures are counted, and also when parts have failed. If the
            // output cannot take it, the program ends here with ExitOutputFailed and no summary
            // follows.
            WriteOut(WithPlatformLineBreaks(job->Result()));
            PrintDetected(job->Detected(), to);
            parts += job->PartCount();
            failed += job->FailedParts();
            // Keeps the first reason met, which the summary then gives for all the failed parts.
            if (firstFailure.isEmpty())
                firstFailure = job->FirstFailure();
            // Last in the handler, since the call may print the summary and needs this job's
            // counts to be in already.
            translateNext();
        });
    };
    // Queued, so that the first call comes from inside the running loop. QCoreApplication::exit
    // has no effect before exec() has started, so ending the program from translateNext relies on
    // this.
    QMetaObject::invokeMethod(&controller, translateNext, Qt::QueuedConnection);
    // Returns the status that translateNext gave to QCoreApplication::exit.
    return app.exec();
}
