/*
 * Turns the argument list into a TCliRequest and carries nothing out itself. ParseCliRequest hands
 * the list to a TCliArguments, whose Parse settles the action from the most exclusive options down
 * to plain translation and lets the Read methods fill in and check the values. Refusals travel
 * inside the request: ParseError is reported by RunCliRequest before anything else, Error later,
 * once the stored settings are loaded, and AddressError only where an address matters. The first
 * refusal ends the parsing, so fields read later keep their initial values. The order of the steps
 * matters, since some Read methods use what earlier ones stored.
 */
#include "cli/CliRequest.h"

#include "backend/ServiceSettings.h"
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"

#include <QCommandLineParser>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Codes go into the request URL as they are, so only the characters the
// service's codes use are let through ("en", "zh-CN", "auto").
bool IsLanguageCode(const QString &code)
{
    // Static, so the pattern is built once. It takes 1 to 16 characters: "zh-CN" passes, while an
    // empty code or one holding "&" or "/" does not.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,16}$"_s);
    return pattern.match(code).hasMatch();
}

// Only the catalogue's codes reach the service.
bool IsCatalogueCode(const QString &code)
{
    // The language data is loaded anew on each call; when it cannot be loaded, FillCatalogue works
    // from an empty list instead.
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    // Compared without case, but only a yes or no comes back: "ZH-cn" is accepted for "zh-CN" and
    // stays in the request as it was typed.
    for (const TLangRec &lang : FillCatalogue(TLanguageSection(lines.value_or(QStringList()))))
        if (lang.Code.compare(code, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The options, and the checks of their values in the order they are said.
class TCliArguments
{
public:
    TCliArguments();
    // Gives a request even on failure, so the caller has to look at ParseError and Error before
    // using the other fields.
    TCliRequest Parse(const QStringList &arguments);

private:
    // Each reads one option into the request; false, with the request's
    // Error set, when its value cannot be used.
    bool ReadEngine(TCliRequest &request) const;
    bool ReadApiKey(TCliRequest &request) const;
    bool ReadPair(TCliRequest &request) const;
    bool ReadMaxInput(TCliRequest &request) const;
    bool ReadTimeout(TCliRequest &request) const;
    // Shared by --retries and --jobs: option names the flag to read and appears in the message,
    // and count stays untouched when the flag is not given.
    bool ReadCount(const QCommandLineOption &option, int low, int high, std::optional<int> &count,
        TCliRequest &request) const;
    bool ReadSheet(TCliRequest &request) const;
    bool ReadSpeech(TCliRequest &request) const;
    bool ReadHtml(TCliRequest &request) const;
    bool ReadOcr(TCliRequest &request) const;
    // Gives no result, unlike its neighbours: a bad address is kept in AddressError, because an
    // action that never contacts a server can still run.
    void ReadAddress(TCliRequest &request) const;

    QCommandLineParser FParser;
    // The options registered with the parser, and also the names offered to UnknownOptionMessage.
    // A new option member has to be added here in the constructor, or the parser treats it as
    // unknown.
    QList<QCommandLineOption> FOptions;
    // QCommandLineOption has no default constructor, so this and FVersion start with a bare name;
    // the constructor replaces both with the options the parser itself creates.
    QCommandLineOption FHelp {u"h"_s};
    QCommandLineOption FVersion {u"v"_s};
    QCommandLineOption FFrom {u"from"_s, u"Source language code, or \"auto\" to detect it."_s, u"code"_s};
    QCommandLineOption FTo {u"to"_s, u"Destination language code."_s, u"code"_s};
    QCommandLineOption FService {u"service"_s,
        u"Address of the translation service, or of the apy or libretranslate server (http://host[:port])."_s,
        u"url"_s};
    QCommandLineOption FEngine {u"engine"_s,
        u"Translate with: web (the web service), apertium (on this computer), apy (an Apertium server) or "
        u"libretranslate (a LibreTranslate server). Default: the stored engine, else web."_s,
        u"name"_s};
    QCommandLineOption FApiKey {u"api-key"_s,
        u"The LibreTranslate server's key. Other users of this computer can read it in the process list: "
        u"prefer --api-key-file or QUILLORY_API_KEY."_s,
        u"key"_s};
    QCommandLineOption FApiKeyFile {u"api-key-file"_s,
        u"Read the LibreTranslate server's key from this file (the key alone, a line break after it allowed)."_s,
        u"file"_s};
    QCommandLineOption FNoFallback {u"no-fallback"_s,
        u"When the web service cannot be reached, do not translate with Apertium on this computer."_s};
    QCommandLineOption FMarkUnknown {u"mark-unknown"_s,
        u"With apertium or apy: keep Apertium's marks of unknown words (*, #, @) in the translation."_s};
    QCommandLineOption FTimeout {u"timeout"_s, u"Time-out of each request in milliseconds."_s, u"ms"_s};
    QCommandLineOption FRetries {u"retries"_s,
        u"How often a request the service turns away for now (429, 503) is tried again (default 3)."_s,
        u"n"_s};
    QCommandLineOption FJobs {
        u"jobs"_s, u"How many requests may be on their way at a time (default 4)."_s, u"n"_s};
    QCommandLineOption FVerbose {u"verbose"_s, u"Describe every request on standard error."_s};
    QCommandLineOption FList {u"list-languages"_s,
        u"List the languages: index, code and name, separated by tabs; with another engine than web, the "
        u"pairs it translates: the two codes and the two names."_s};
    // The limits in the help text come from the same constant that ReadMaxInput checks against, so
    // the two cannot drift apart.
    QCommandLineOption FMaxInput {u"max-input"_s,
        u"Refuse input larger than this many megabytes (default %1, at most %2)."_s.arg(DefaultMaxInputMb)
            .arg(MaxInputMb),
        u"MB"_s};
    QCommandLineOption FHtml {
        u"html"_s, u"Translate an HTML document, its markup kept, instead of text files."_s, u"file"_s};
    // Two names for one option: -o and --output set the same value, and isSet answers for either.
    QCommandLineOption FOutput {{u"o"_s, u"output"_s},
        u"With --html: write the document here instead of standard output."_s, u"file"_s};
    QCommandLineOption FShowHide {u"show-hide"_s,
        u"Show or hide the window of the running Quillory, as its hotkey does (exit status 5 when none runs)."_s};
    QCommandLineOption FTranslate {u"translate"_s,
        u"Start a translation in the running Quillory, as its hotkey does (exit status 5 when none runs)."_s};
    QCommandLineOption FTranslateSelection {u"translate-selection"_s,
        u"Translate the text selected in any program in the running Quillory, shown by the mouse pointer, as "
        u"its hotkey does (exit status 5 when none runs)."_s};
    QCommandLineOption FReplaceSelection {u"replace-selection"_s,
        u"Replace the text selected in the program that has the focus with its translation, through the "
        u"running "
        u"Quillory, as its hotkey does (exit status 5 when none runs)."_s};
    QCommandLineOption FSheet {u"sheet"_s,
        u"Translate cells of a workbook (xlsx, ods, xls...) in place, through a headless LibreOffice Calc."_s,
        u"book"_s};
    QCommandLineOption FWorksheet {u"worksheet"_s, u"With --sheet: the worksheet's name."_s, u"name"_s};
    QCommandLineOption FColumns {
        u"columns"_s, u"With --sheet: the columns to translate, as B,D-F."_s, u"list"_s};
    QCommandLineOption FRows {u"rows"_s, u"With --sheet: the rows to translate, as 2,4-7."_s, u"list"_s};
    QCommandLineOption FComments {
        u"comments"_s, u"With --sheet: put each translation in a hidden comment instead of over the cell."_s};
    QCommandLineOption FDetect {u"detect"_s,
        u"Tell the language of the files, or of standard input, on this computer: print its code, its name "
        u"and how sure it is (0-100), tab-separated. With the apertium engine, among the languages its "
        u"pairs translate from."_s};
    QCommandLineOption FSpeak {u"speak"_s,
        u"Speak the translation as well, with a voice of the destination language; returns when done."_s};
    QCommandLineOption FSpeakSource {u"speak-source"_s,
        u"Speak the files, or standard input, with a voice of --from (\"auto\": the language told on this "
        u"computer) instead of translating; returns when done."_s};
    QCommandLineOption FBackup {
        u"backup"_s, u"With --sheet: first save a copy, hhmmss_ and the file name, beside the workbook."_s};
    QCommandLineOption FOcr {u"ocr"_s,
        u"Print the text of a picture (PNG, JPEG...), read in the --from language (English when none or "
        u"auto); with --to, translate it. Exit status 2 when the picture cannot be read or the language's "
        u"recognition data is not installed."_s,
        u"image"_s};
    QCommandLineOption FNoHistory {u"no-history"_s, u"Keep nothing of this run in the history."_s};
    QCommandLineOption FNoMemory {
        u"no-memory"_s, u"Send every part to the engine, none taken from earlier translations."_s};
    QCommandLineOption FHistory {u"history"_s,
        u"Print the translations kept in the history that hold all the words given as arguments (all when "
        u"none), newest first."_s};
    QCommandLineOption FExportTmx {u"export-tmx"_s,
        u"Write the history (the matches of the words given as arguments) as a TMX 1.4b translation memory."_s,
        u"file"_s};
    QCommandLineOption FExportCsv {u"export-csv"_s,
        u"Write the history (the matches of the words given as arguments) as CSV, the columns named in the "
        u"first row."_s,
        u"file"_s};
    QCommandLineOption FImportTmx {u"import-tmx"_s,
        u"Fill the translation memory from a TMX file: all of it, or nothing when it cannot be read."_s,
        u"file"_s};
};

TCliArguments::TCliArguments()
{
    FParser.setApplicationDescription(
        u"Translates the given files, or standard input, and writes the translation to standard output."_s);
    // Keeping the returned options lets Parse ask for them like the others, and lets it add all
    // their names to the known ones.
    FHelp = FParser.addHelpOption();
    FVersion = FParser.addVersionOption();
    // The list holds copies, yet the members still work as keys, because the parser finds an
    // option by its name. The help text lists the options in the order they are added.
    FOptions = {FFrom, FTo, FService, FTimeout, FRetries, FJobs, FVerbose, FList, FMaxInput, FEngine, FApiKey,
        FApiKeyFile, FNoFallback, FMarkUnknown, FHtml, FOutput, FShowHide, FTranslate, FSheet, FWorksheet,
        FColumns, FRows, FComments, FBackup};
    FOptions += {FDetect, FSpeak, FSpeakSource};
    FOptions.append(FOcr);
    FOptions += {FNoHistory, FNoMemory, FHistory, FExportTmx, FExportCsv, FImportTmx};
    FOptions << FTranslateSelection << FReplaceSelection;
    FParser.addOptions(FOptions);
    FParser.addPositionalArgument(
        u"files"_s, u"Text files to translate; standard input when none."_s, u"[FILE...]"_s);
}

TCliRequest TCliArguments::Parse(const QStringList &arguments)
{
    TCliRequest request;
    // parse() only reports failure, where process() would print its own message and end the
    // program; the exit status is thus left to RunCliRequest.
    if (!FParser.parse(arguments)) {
        QStringList known = FHelp.names() + FVersion.names();
        for (const QCommandLineOption &option : std::as_const(FOptions))
            known += option.names();
        // No unknown names means another kind of failure, such as --timeout without its value, and
        // then the parser's own text is used. That text also serves when UnknownOptionMessage has
        // nothing to say.
        const QString glued =
            FParser.unknownOptionNames().isEmpty() ? QString() : UnknownOptionMessage(arguments, known);
        request.ParseError = glued.isEmpty() ? FParser.errorText() : glued;
        return request;
    }
    // Tested before every other action, so --help wins over --version and over options that do not
    // go together. The text is stored rather than shown with showHelp(), which would end the
    // program here.
    if (FParser.isSet(FHelp)) {
        request.Action = TCliAction::Help;
        request.HelpText = FParser.helpText() + ExitStatusHelp();
        return request;
    }
    if (FParser.isSet(FVersion)) {
        request.Action = TCliAction::Version;
        return request;
    }
    // The actions for a running instance come before all checks of languages and services, as they
    // need neither.
    if (FParser.isSet(FShowHide) || FParser.isSet(FTranslate)) {
        request.Action = TCliAction::InstanceAction;
        if (FParser.isSet(FShowHide) && FParser.isSet(FTranslate))
            request.ParseError = u"--show-hide and --translate go one at a time"_s;
        // With both flags set this picks "show-hide", but it is not sent: RunCliRequest stops at
        // ParseError first.
        request.InstanceAction = FParser.isSet(FShowHide) ? u"show-hide"_s : u"translate"_s;
    }
    // Both options follow one rule, and the option's own name is the action that is sent, so
    // renaming an option here also changes the message to the running instance.
    for (const QCommandLineOption *selection : {&FTranslateSelection, &FReplaceSelection}) {
        if (!FParser.isSet(*selection))
            continue;
        // The action doubles as the mark that an earlier flag was seen. With both selection flags,
        // the first pass sets it and the second pass finds the conflict; after --show-hide or
        // --translate the first pass already does.
        if (request.Action == TCliAction::InstanceAction)
            request.ParseError =
                u"--show-hide, --translate, --translate-selection and --replace-selection go "
                u"one at a time"_s;
        request.Action = TCliAction::InstanceAction;
        request.InstanceAction = selection->names().first();
    }
    // Other arguments are left unread from here: --translate together with --from is accepted, and
    // the --from has no effect.
    if (request.Action == TCliAction::InstanceAction)
        return request;

    // Each bool counts as 0 or 1, so --history with --export-csv gives 2 and is refused, while a
    // single flag gives 1.
    const int historyActions = int(FParser.isSet(FHistory)) + int(FParser.isSet(FExportTmx))
        + int(FParser.isSet(FExportCsv)) + int(FParser.isSet(FImportTmx));
    if (historyActions > 0) {
        request.Action = TCliAction::History;
        if (historyActions > 1)
            request.ParseError = u"--history, --export-tmx, --export-csv and --import-tmx go one at a time"_s;
        else if (FParser.isSet(FImportTmx) && !FParser.positionalArguments().isEmpty())
            request.ParseError = u"--import-tmx takes one file"_s;
        // Positional arguments are search words here, not files. An import has no use for them,
        // which is why they were refused above.
        request.HistoryWords = FParser.positionalArguments();
        // value() gives an empty string for an option that is not set. RunHistoryRequest tells the
        // actions apart by which of these three is filled, and prints the entries when none is.
        request.ExportTmx = FParser.value(FExportTmx);
        request.ExportCsv = FParser.value(FExportCsv);
        request.ImportTmx = FParser.value(FImportTmx);
        return request;
    }
    // These switches have no value to check, so they are read before the first step that can end
    // the parsing.
    request.NoHistory = FParser.isSet(FNoHistory);
    request.NoMemory = FParser.isSet(FNoMemory);
    request.NoFallback = FParser.isSet(FNoFallback);
    request.MarkUnknown = FParser.isSet(FMarkUnknown);
    request.Verbose = FParser.isSet(FVerbose);
    request.Files = FParser.positionalArguments();
    // Read early so that --list-languages has the address too; whether a refused one matters is
    // decided later.
    ReadAddress(request);
    // Must come before the --list-languages test: the engine decides whether languages or pairs
    // are listed, and a server may be asked with the key.
    if (!ReadEngine(request) || !ReadApiKey(request))
        return request;
    // Listing needs no pair and no input, so it returns before --from and --to are demanded; it
    // also wins over --detect and the other actions below.
    if (FParser.isSet(FList)) {
        request.Action = TCliAction::ListLanguages;
        return request;
    }
    // Goes before ReadPair because --detect and --speak-source work without --to. The test after
    // it lets those two leave, while --speak carries on as an ordinary translation.
    if (!ReadSpeech(request))
        return request;
    if (request.Action == TCliAction::Detect || request.Action == TCliAction::SpeakSource)
        return request;
    // Recognition alone needs no pair.
    if (FParser.isSet(FOcr) && (!ReadOcr(request) || request.To.isEmpty()))
        return request;
    // A picture with --to arrives here as well and then needs a full pair: --from may be left out
    // only when the text is recognized without being translated.
    if (!ReadPair(request) || !ReadMaxInput(request))
        return request;
    // The refusal kept by ReadAddress becomes an ordinary error for translations. Listing has
    // returned by now, and RunCliRequest looks at AddressError there only for an engine other than
    // web.
    if (!request.AddressError.isEmpty()) {
        request.Error = request.AddressError;
        return request;
    }
    // The chain stops at the first refusal, so that one message is reported. ReadPair has to be
    // done by now, as ReadSheet copies the pair, and ReadHtml relies on the action ReadSheet may
    // have set. Retries may be 0, while jobs start at 1.
    if (!ReadTimeout(request)
        || !ReadCount(FRetries, 0, TServiceSettings::MaxRetries, request.Retries, request)
        || !ReadCount(FJobs, 1, TServiceSettings::MaxParallel, request.Parallel, request)
        || !ReadSheet(request) || !ReadHtml(request))
        return request;
    return request;
}

bool TCliArguments::ReadEngine(TCliRequest &request) const
{
    if (!FParser.isSet(FEngine))
        return true;
    // Kept apart from Engine, which stays empty for an unknown name. RunCliRequest then knows a
    // flag was given and reports that name, not a problem with the stored engine.
    request.EngineGiven = true;
    request.Engine = ParseEngineName(FParser.value(FEngine));
    if (!request.Engine)
        request.Error = u"unknown engine \"%1\": expected web, apertium, apy or libretranslate"_s.arg(
            FParser.value(FEngine));
    // Error serves as the result here and in the methods below. This works because Parse stops at
    // the first failure, so Error is still empty whenever the next method starts.
    return request.Error.isEmpty();
}

// The key the flags give; the environment's is taken when the request runs.
bool TCliArguments::ReadApiKey(TCliRequest &request) const
{
    // Refused rather than ranked, so it is never unclear which of two keys was used.
    if (FParser.isSet(FApiKey) && FParser.isSet(FApiKeyFile)) {
        request.Error = u"--api-key and --api-key-file go one at a time"_s;
        return false;
    }
    // Either flag takes precedence over QUILLORY_API_KEY: RunCliRequest reads the environment only
    // when ApiKey is unset. A failure to read the file arrives through Error.
    if (FParser.isSet(FApiKey))
        request.ApiKey = FParser.value(FApiKey);
    else if (FParser.isSet(FApiKeyFile))
        request.ApiKey = ReadKeyFile(FParser.value(FApiKeyFile), &request.Error);
    return request.Error.isEmpty();
}

bool TCliArguments::ReadPair(TCliRequest &request) const
{
    // The checks run from the general to the particular, and the first that fails gives the
    // message. "en" to "fr" passes them all, "e n" fails on its characters, and a well-formed code
    // the catalogue lacks is named as unknown. "auto" is refused as the destination in any case,
    // "AUTO" included, but allowed as the source.
    request.From = FParser.value(FFrom);
    request.To = FParser.value(FTo);
    if (request.From.isEmpty() || request.To.isEmpty())
        request.Error = u"both --from and --to need a language code"_s;
    else if (!IsLanguageCode(request.From) || !IsLanguageCode(request.To))
        request.Error = u"a language code holds only letters, digits, '-' and '_'"_s;
    else if (!IsCatalogueCode(request.From))
        request.Error = u"unknown language code \"%1\"; --list-languages lists them"_s.arg(request.From);
    else if (!IsCatalogueCode(request.To))
        request.Error = u"unknown language code \"%1\"; --list-languages lists them"_s.arg(request.To);
    else if (request.To.compare(u"auto"_s, Qt::CaseInsensitive) == 0)
        request.Error = u"\"auto\" can only be the source language"_s;
    return request.Error.isEmpty();
}

bool TCliArguments::ReadMaxInput(TCliRequest &request) const
{
    // Without the flag the request keeps the limit it was created with.
    if (!FParser.isSet(FMaxInput))
        return true;
    bool ok = false;
    // toLongLong takes the whole text or nothing: "12MB" leaves ok false. With "3" the value is 3,
    // which RunCliRequest turns into 3 * 1024 * 1024 = 3145728 bytes; the range check also bounds
    // that product.
    request.MaxInputMb = FParser.value(FMaxInput).toLongLong(&ok);
    if (!ok || request.MaxInputMb < 1 || request.MaxInputMb > MaxInputMb)
        request.Error =
            u"invalid --max-input \"%1\": expected megabytes from 1 to %2"_s.arg(FParser.value(FMaxInput))
                .arg(MaxInputMb);
    return request.Error.isEmpty();
}

void TCliArguments::ReadAddress(TCliRequest &request) const
{
    // Without the flag Address stays unset, and RunCliRequest keeps the address from the
    // environment or the stored settings.
    if (FParser.isSet(FService))
        request.Address = TServiceSettings::NormalizeAddress(FParser.value(FService), &request.AddressError);
}

bool TCliArguments::ReadTimeout(TCliRequest &request) const
{
    // Only a given flag sets TimeoutMs. That matters beyond the value itself: a stored time-out
    // that cannot be used is refused unless this or the environment replaces it.
    if (FParser.isSet(FTimeout))
        request.TimeoutMs = TServiceSettings::ParseTimeout(FParser.value(FTimeout), &request.Error);
    return request.Error.isEmpty();
}

// A count, when it is in range.
bool TCliArguments::ReadCount(const QCommandLineOption &option, int low, int high, std::optional<int> &count,
    TCliRequest &request) const
{
    if (!FParser.isSet(option))
        return true;
    // Collected separately so that the option's name can be put in front: a bad value for
    // --retries is reported as "--retries: " and the reason.
    QString error;
    count = TServiceSettings::ParseCount(FParser.value(option), low, high, &error);
    if (!count)
        request.Error = u"--%1: %2"_s.arg(option.names().constFirst(), error);
    return request.Error.isEmpty();
}

bool TCliArguments::ReadSheet(TCliRequest &request) const
{
    // Any one of the workbook options starts the check, so --columns without --sheet is refused
    // instead of being silently ignored.
    const bool asked = FParser.isSet(FSheet) || FParser.isSet(FWorksheet) || FParser.isSet(FColumns)
        || FParser.isSet(FRows) || FParser.isSet(FComments) || FParser.isSet(FBackup);
    if (!asked)
        return true;
    // The comparison of --columns and --rows is true when both or neither are set, and both cases
    // are refused; only exactly one of them gets through.
    if (!FParser.isSet(FSheet) || !FParser.isSet(FWorksheet)
        || FParser.isSet(FColumns) == FParser.isSet(FRows) || FParser.isSet(FHtml) || FParser.isSet(FOutput)
        || !request.Files.isEmpty()) {
        request.Error =
            u"--sheet takes a workbook, --worksheet and one of --columns or --rows, and no other files"_s;
        return false;
    }
    request.Action = TCliAction::TranslateSheet;
    request.Sheet.Book = FParser.value(FSheet);
    request.Sheet.Worksheet = FParser.value(FWorksheet);
    // Rows says how Selection is to be read: "2,4-7" with --rows, "B,D-F" with --columns. The text
    // of the list is not checked here.
    request.Sheet.Rows = FParser.isSet(FRows);
    request.Sheet.Selection = FParser.value(request.Sheet.Rows ? FRows : FColumns);
    request.Sheet.AsComment = FParser.isSet(FComments);
    request.Sheet.Backup = FParser.isSet(FBackup);
    // RunSheetTranslation receives the Sheet part and no separate pair, so the languages are
    // copied into it; ReadPair must have checked them before.
    request.Sheet.From = request.From;
    request.Sheet.To = request.To;
    return true;
}

// --detect and --speak-source read only the input, and the latter the
// language of the voice; --speak goes with a translation of text.
bool TCliArguments::ReadSpeech(TCliRequest &request) const
{
    // --speak is counted with the other two although it is no action of its own: it only adds
    // speech to a translation.
    const int actions =
        int(FParser.isSet(FDetect)) + int(FParser.isSet(FSpeak)) + int(FParser.isSet(FSpeakSource));
    if (actions > 1) {
        request.Error = u"--detect, --speak and --speak-source go one at a time"_s;
        return false;
    }
    if (FParser.isSet(FDetect)) {
        request.Action = TCliAction::Detect;
        // Detection takes no languages, so --from and --to are not looked at; the input limit
        // still applies because the files are read.
        return ReadMaxInput(request);
    }
    request.Speak = FParser.isSet(FSpeak);
    // Tested here, before ReadSheet and ReadHtml run, so the options themselves are asked and not
    // the action, which is not set yet.
    if (request.Speak && (FParser.isSet(FSheet) || FParser.isSet(FHtml))) {
        request.Error = u"--speak goes with a translation of text, not with --sheet or --html"_s;
        return false;
    }
    if (!FParser.isSet(FSpeakSource))
        return true;
    request.Action = TCliAction::SpeakSource;
    // ReadPair is never reached for this action, so the source language is read and checked here.
    // "auto" may stand: RunCliRequest then detects the language and speaks with a voice for it.
    request.From = FParser.value(FFrom);
    if (request.From.isEmpty())
        request.Error = u"--speak-source needs --from: the language of the text, or \"auto\""_s;
    else if (!IsLanguageCode(request.From) || !IsCatalogueCode(request.From))
        request.Error = u"unknown language code \"%1\"; --list-languages lists them"_s.arg(request.From);
    return request.Error.isEmpty() && ReadMaxInput(request);
}

bool TCliArguments::ReadHtml(TCliRequest &request) const
{
    // ReadSheet has already refused --html and --output beside --sheet, so a workbook request has
    // nothing to read here.
    if (request.Action == TCliAction::TranslateSheet || (!FParser.isSet(FHtml) && !FParser.isSet(FOutput)))
        return true;
    // --output alone ends here too: it names the target of an HTML document and has no meaning for
    // text files.
    if (!FParser.isSet(FHtml) || !request.Files.isEmpty()) {
        request.Error = u"-o goes with --html, and --html takes no other files"_s;
        return false;
    }
    request.Action = TCliAction::TranslateHtml;
    request.Html = FParser.value(FHtml);
    request.Output = FParser.value(FOutput);
    return true;
}

// The picture goes alone: no files, no document, no workbook. A --from of
// its own chooses the recognition's language.
bool TCliArguments::ReadOcr(TCliRequest &request) const
{
    // To is stored even though it is not checked here: Parse looks at it to decide whether the
    // request is complete or goes on to ReadPair, which does the checking.
    request.Action = TCliAction::RecognizeImage;
    request.Image = FParser.value(FOcr);
    request.From = FParser.value(FFrom);
    request.To = FParser.value(FTo);
    // An empty --from is fine at this point, since RunCliRequest passes "auto" on in its place
    // when only the text is wanted.
    if (!request.Files.isEmpty() || FParser.isSet(FHtml) || FParser.isSet(FOutput) || FParser.isSet(FSheet))
        request.Error = u"--ocr takes one picture, and no other files, --html or --sheet"_s;
    else if (!request.From.isEmpty() && (!IsLanguageCode(request.From) || !IsCatalogueCode(request.From)))
        request.Error = u"unknown language code \"%1\"; --list-languages lists them"_s.arg(request.From);
    return request.Error.isEmpty();
}

} // namespace

// The list must begin with the program's name, as QCoreApplication::arguments() gives it, because
// the parser skips the first entry. The parser lives only for this call; the request carries its
// own values.
TCliRequest ParseCliRequest(const QStringList &arguments)
{
    return TCliArguments().Parse(arguments);
}
