#include "cli/CliProgram.h"

#include "backend/ServiceSettings.h"
#include "cli/CliDocument.h"
#include "cli/CliInput.h"
#include "cli/CliOcr.h"
#include "cli/CliRequest.h"
#include "cli/CliSheet.h"
#include "engine/TranslationController.h"
#include "history/History.h"
#include "history/HistoryDatabase.h"
#include "history/Tmx.h"
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "options/Options.h"
#include "platform/Backends.h"
#include "platform/DataDir.h"
#include "platform/InstanceChannel.h"
#include "platform/QuitSignals.h"
#include "speech/Speaker.h"
#include "text/SourceFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A write error ends the program with its reason: output that did not
// arrive is never reported as done.
void WriteOut(const QString &text)
{
    QString error;
    if (!WriteCliOutput(text.toUtf8(), &error)) {
        PrintError(error);
        std::exit(ExitOutputFailed);
    }
}

QString WithPlatformLineBreaks(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// The catalogue as the pickers show it in the user's language.
void ListLanguages()
{
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines.value_or(QStringList())));
    QString out;
    for (qsizetype i = 0; i < langs.size(); ++i)
        out += QString::number(i) + u'\t' + langs[i].Code + u'\t' + langs[i].Name + u'\n';
    WriteOut(out);
}

// The name of a language in the user's language; the code where the
// catalogue has none.
QString LanguageName(const QString &code)
{
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    for (const TLangRec &lang : FillCatalogue(TLanguageSection(lines.value_or(QStringList()))))
        if (lang.Code == code)
            return lang.Name;
    return code;
}

// The input's language, told on this computer: its code, its name and how
// sure, tab-separated; standard error says when the text is too short or
// mixed to be sure.
int DetectLanguage(TTranslationController &controller, const QString &text)
{
    const TDetection found = controller.DetectLanguage(text);
    if (found.Code.isEmpty()) {
        if (!found.Other.isEmpty())
            PrintError(
                u"the text seems to be in %1, which Apertium on this computer does not translate from"_s.arg(
                    found.Other));
        else
            PrintError(u"the language of the text could not be told"_s);
        return ExitRequestsFailed;
    }
    WriteOut(
        found.Code + u'\t' + LanguageName(found.Code) + u'\t' + QString::number(found.Confidence) + u'\n');
    if (!found.Sure)
        PrintError(u"the text is too short or mixed to be sure: %1 is a guess"_s.arg(found.Code));
    return ExitOk;
}

// Speaks text with a voice of language and returns when it has been
// spoken, with status, or at Ctrl+C.
int SpeakText(TSpeaker &speaker, const QString &text, const QString &language, int status)
{
    int result = status;
    const std::unique_ptr<TQuitSignals> quitSignals = CreateQuitSignals();
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &speaker, [&] {
        result = ExitInterrupted;
        PrintError(u"interrupted"_s);
        speaker.Stop();
    });
    QObject::connect(
        &speaker, &TSpeaker::failed, &speaker, [&](TSpeechProblem problem, const QString &detail) {
            PrintError(SpeechProblemText(problem, LanguageName(language), detail));
            result = ExitNotSpoken;
        });
    QObject::connect(&speaker, &TSpeaker::finished, &speaker, [&] { QCoreApplication::exit(result); });
    if (!speaker.Speak(text, language))
        return status;
    return QCoreApplication::exec();
}

// A server's address with its port, the scheme's own where it names none.
QString WithPort(const QString &address)
{
    QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    url.setPort(url.port(url.scheme() == u"https"_s ? 443 : 80));
    return url.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
}

// The pairs an engine other than the web service translates, a line each:
// the two codes and the two names, separated by tabs. A server that cannot
// list them is a service setting that cannot be used.
int ListPairs(TTranslationController &controller, const TServiceSettings &settings)
{
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines.value_or(QStringList())));
    const auto name = [&langs](const QString &code) {
        for (const TLangRec &lang : langs)
            if (lang.Code == code)
                return lang.Name;
        return QString();
    };
    QObject::connect(&controller.Backend(), &TTranslationBackend::pairsListed, &controller,
        [&](const QList<TEnginePair> &pairs, const QString &failure) {
            if (!failure.isEmpty()) {
                if (settings.Engine == TEngineKind::Apertium)
                    PrintError(u"the languages could not be listed: %1"_s.arg(failure));
                else
                    PrintError(u"the languages could not be listed from %1: %2"_s.arg(
                        WithPort(settings.EngineAddress()), failure));
                QCoreApplication::exit(ExitUsage);
                return;
            }
            QString out;
            for (const TEnginePair &pair : pairs) {
                const QString from = name(pair.Source);
                const QString to = name(pair.Target);
                if (!from.isEmpty() && !to.isEmpty())
                    out += pair.Source + u'\t' + pair.Target + u'\t' + from + u'\t' + to + u'\n';
            }
            WriteOut(out);
            QCoreApplication::exit(ExitOk);
        });
    controller.Backend().ListPairs();
    return QCoreApplication::exec();
}

// What the settings store could not read, said once.
void ReportIgnoredSettings(const TOptions &options)
{
    if (!options.ignoredValues.isEmpty())
        PrintError(u"settings of the wrong type ignored: "_s + options.ignoredValues.join(u", "_s));
    if (options.unreadLines > 0)
        PrintError(u"%1 lines of the settings file could not be read"_s.arg(options.unreadLines));
}

// The running program's hotkey actions.
int SendAction(const QString &action)
{
    QString error;
    switch (SendToInstance(QJsonObject {{u"action"_s, action}}, 3000, &error)) {
    case TSendResult::Delivered:
        return ExitOk;
    case TSendResult::NoInstance:
        PrintError(u"Quillory is not running; start it first"_s);
        return ExitNoInstance;
    case TSendResult::Failed:
        break;
    }
    PrintError(u"Quillory did not take --%1: %2"_s.arg(action, error));
    return ExitNotDelivered;
}

// One entry of the history as a block: its time, kind, languages and
// engine, then its source and translation (a document's or a run's name and
// size), then a blank line.
QString EntryBlock(const THistoryEntry &entry)
{
    QString block = entry.Time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"  "_s
        + EntryKindName(entry.Kind) + u"  "_s + entry.SrcCode + u" -> "_s + entry.DstCode + u"  ("_s
        + entry.Engine + u")\n"_s;
    if (!entry.Name.isEmpty() || (entry.Source.isEmpty() && entry.Size > 0))
        block += entry.Name + u" (%1 characters)\n"_s.arg(entry.Size);
    else
        block += WithPlatformLineBreaks(entry.Source) + u"\n--\n"_s
            + WithPlatformLineBreaks(entry.Translation) + u'\n';
    return block + u'\n';
}

// The program's code for a language code of a TMX file, compared without
// case; empty when the catalogue has none.
QString CatalogueCode(const QList<TLangRec> &langs, const QString &code)
{
    for (const TLangRec &lang : langs)
        if (lang.Code.compare(code, Qt::CaseInsensitive) == 0 && lang.Code != u"auto"_s)
            return lang.Code;
    return QString();
}

// --history, --export-tmx, --export-csv, --import-tmx: on the history file
// itself, on this thread; there is no window to keep going.
int RunHistoryRequest(const TCliRequest &request)
{
    TOptions options;
    options.Load();
    THistoryDatabase db;
    db.SetMaxEntries(options.historyMaxEntries);
    const QString file = HistoryFileToUse();
    if (file.isEmpty()) {
        PrintError(u"there is no history: QUILLORY_HISTORY is off"_s);
        return ExitUsage;
    }
    if (!db.Open(file)) {
        PrintError(u"the history cannot be opened: "_s + db.Error());
        return ExitUsage;
    }
    if (!db.DamagedCopy().isEmpty())
        PrintError(
            u"the history file was damaged: it was kept as %1 and a new one started"_s.arg(db.DamagedCopy()));
    const QString words = request.HistoryWords.join(u' ');
    if (!request.ImportTmx.isEmpty()) {
        QFile file(request.ImportTmx);
        if (!file.open(QIODevice::ReadOnly)) {
            PrintError(u"%1: %2"_s.arg(request.ImportTmx, file.errorString()));
            return ExitUsage;
        }
        const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
        const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines.value_or(QStringList())));
        QList<THistoryDatabase::TMemoryRow> rows;
        QString error;
        if (!ReadTmx(
                &file, [&langs](const QString &code) { return CatalogueCode(langs, code); }, &rows, &error)) {
            PrintError(u"%1: nothing was imported: %2"_s.arg(request.ImportTmx, error));
            return ExitUsage;
        }
        if (!db.RememberAll(rows)) {
            PrintError(u"%1: nothing was imported: %2"_s.arg(request.ImportTmx, db.Error()));
            return ExitOutputFailed;
        }
        PrintError(u"%1 pairs of translations taken into the memory"_s.arg(rows.size()));
        return ExitOk;
    }
    const QList<THistoryEntry> entries = db.Search(words);
    if (!request.ExportTmx.isEmpty() || !request.ExportCsv.isEmpty()) {
        const bool tmx = !request.ExportTmx.isEmpty();
        QSaveFile file(tmx ? request.ExportTmx : request.ExportCsv);
        QString error;
        int skipped = 0;
        const bool written = file.open(QIODevice::WriteOnly)
            && (tmx ? WriteTmx(&file, entries, &error, &skipped) : WriteCsv(&file, entries, &error))
            && file.commit();
        if (!written) {
            PrintError(u"%1: %2"_s.arg(file.fileName(), error.isEmpty() ? file.errorString() : error));
            return ExitOutputFailed;
        }
        if (skipped > 0)
            PrintError(u"%1 entries without texts of known languages (documents, worksheet runs, detected "
                       u"sources) were left out"_s.arg(skipped));
        return ExitOk;
    }
    QString out;
    for (const THistoryEntry &entry : entries)
        out += EntryBlock(entry);
    WriteOut(out);
    return ExitOk;
}

} // namespace

int RunCliRequest(const TCliRequest &request)
{
    if (!request.ParseError.isEmpty()) {
        PrintError(request.ParseError);
        return ExitUsage;
    }
    switch (request.Action) {
    case TCliAction::Help:
        WriteOut(request.HelpText);
        return ExitOk;
    case TCliAction::Version: {
        // The data folder too, so that a report shows which installation ran.
        const QString data = DataDir();
        WriteOut(u"quillory-cli "_s + QCoreApplication::applicationVersion() + u"\ndata: "_s
            + (data.isEmpty() ? u"(none found)"_s : data) + u'\n');
        return ExitOk;
    }
    case TCliAction::InstanceAction:
        return SendAction(request.InstanceAction);
    case TCliAction::History:
        return RunHistoryRequest(request);
    default:
        break;
    }
    // A picture's text alone needs no settings.
    if (request.Action == TCliAction::RecognizeImage && request.To.isEmpty()) {
        if (!request.Error.isEmpty()) {
            PrintError(request.Error);
            return ExitUsage;
        }
        QString error;
        const auto text =
            RecognizeImageFile(request.Image, request.From.isEmpty() ? u"auto"_s : request.From, &error);
        if (!text) {
            PrintError(error);
            return ExitUsage;
        }
        WriteOut(*text + u'\n');
        return ExitOk;
    }

    // The stored settings, then the environment, then the flags.
    TOptions options;
    options.Load();
    ReportIgnoredSettings(options);
    TServiceSettings settings = options.service;
    QString error;
    // A stored engine that cannot be used is refused unless --engine puts
    // another in its place.
    if (request.Engine)
        settings.Engine = *request.Engine;
    else if (!request.EngineGiven && !options.serviceEngineError.isEmpty()) {
        PrintError(options.serviceEngineError);
        return ExitUsage;
    }
    if (!request.Error.isEmpty()) {
        PrintError(request.Error);
        return ExitUsage;
    }
    if (request.ApiKey)
        settings.ApiKey = *request.ApiKey;
    else if (!qEnvironmentVariableIsEmpty("QUILLORY_API_KEY"))
        settings.ApiKey = qEnvironmentVariable("QUILLORY_API_KEY");
    if (request.NoFallback)
        settings.OfflineFallback = false;
    if (request.MarkUnknown)
        settings.MarkUnknown = true;

    if (request.Action == TCliAction::ListLanguages) {
        if (settings.Engine == TEngineKind::Web) {
            ListLanguages();
            return ExitOk;
        }
        if (!request.AddressError.isEmpty()) {
            PrintError(request.AddressError);
            return ExitUsage;
        }
        if (request.Address)
            settings.Address = *request.Address;
        TTranslationController controller;
        controller.ApplySettings(settings);
        return ListPairs(controller, settings);
    }

    if (!settings.ApplyEnvironment(&error)) {
        PrintError(error);
        return ExitUsage;
    }
    // A stored address or time-out that cannot be used is refused unless
    // the environment or a flag puts another in its place.
    if (!request.Address && !qEnvironmentVariableIsSet("QUILLORY_SERVICE")
        && !options.serviceAddressError.isEmpty()) {
        PrintError(options.serviceAddressError);
        return ExitUsage;
    }
    if (!request.TimeoutMs && !qEnvironmentVariableIsSet("QUILLORY_TIMEOUT_MS")
        && !options.serviceTimeoutError.isEmpty()) {
        PrintError(options.serviceTimeoutError);
        return ExitUsage;
    }
    if (request.Address)
        settings.Address = *request.Address;
    if (request.TimeoutMs)
        settings.TimeoutMs = *request.TimeoutMs;
    if (request.Retries)
        settings.Retries = *request.Retries;
    if (request.Parallel)
        settings.Parallel = *request.Parallel;
    const QString &from = request.From;
    const QString &to = request.To;
    const qint64 maxInputBytes = request.MaxInputMb * 1024 * 1024;

    // The history on a thread of its own; what it was given is written
    // before the program ends.
    std::unique_ptr<THistory> history;
    if (const QString file = HistoryFileToUse();
        !file.isEmpty() && !(request.NoHistory && request.NoMemory)) {
        history = std::make_unique<THistory>(file);
        history->SetKeep(options.historyKeep && !request.NoHistory);
        history->SetReuse(options.historyReuse && !request.NoMemory);
        history->SetMaxEntries(options.historyMaxEntries);
        QObject::connect(history.get(), &THistory::damaged, history.get(), [](const QString &copy) {
            PrintError(u"the history file was damaged: it was kept as %1 and a new one started"_s.arg(copy));
        });
        QObject::connect(history.get(), &THistory::failed, history.get(),
            [verbose = request.Verbose](const QString &error) {
                if (verbose)
                    PrintError(u"history: "_s + error);
            });
    }

    if (request.Action == TCliAction::TranslateSheet)
        return RunSheetTranslation(request.Sheet, settings, request.Verbose, history.get());
    if (request.Action == TCliAction::TranslateHtml)
        return RunHtmlTranslation(
            request.Html, request.Output, settings, from, to, request.Verbose, maxInputBytes, history.get());

    // Every input is read before the first request, so a bad file name costs
    // no translation. Files are read as the source pane reads them:
    // byte-order marks, encodings, RTF.
    QList<QString> texts;
    QStringList notes;
    const auto input = request.Action == TCliAction::RecognizeImage
        ? RecognizeImageFile(request.Image, from, &error)
        : ReadCliInput(request.Files, maxInputBytes, &error, &notes);
    if (!input) {
        PrintError(error);
        return ExitUsage;
    }
    for (const QString &note : std::as_const(notes))
        PrintError(note);
    texts.append(*input);

    if (request.Action == TCliAction::Detect || request.Action == TCliAction::SpeakSource) {
        TTranslationController controller;
        controller.ApplySettings(settings);
        if (request.Action == TCliAction::Detect)
            return DetectLanguage(controller, texts.constFirst());
        QString language = request.From;
        if (language == u"auto"_s) {
            const TDetection found = controller.DetectLanguage(texts.constFirst());
            if (found.Code.isEmpty()) {
                PrintError(u"the language of the text could not be told: give it with --from"_s);
                return ExitUsage;
            }
            if (!found.Sure)
                PrintError(
                    u"spoken as %1, a guess: the text is too short or mixed to be sure"_s.arg(found.Code));
            language = found.Code;
        }
        TSpeaker speaker;
        return SpeakText(speaker, texts.constFirst(), language, ExitOk);
    }

    // The texts are translated one after another, each job started when the
    // one before has finished; the program ends with the last.
    TTranslationController controller;
    controller.ApplySettings(settings);
    controller.SetHistory(history.get());
    if (const QString refusal = controller.RefusePair(from, to); !refusal.isEmpty()) {
        PrintError(refusal);
        return ExitUsage;
    }
    const bool verbose = request.Verbose;
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    qsizetype next = 0;
    int parts = 0;
    int failed = 0;
    QString firstFailure;
    int reported = 0;
    bool interrupted = false;
    QString translated; // for --speak
    QString spokenLanguage = to;
    // Opening the speech service takes seconds: it is done while translating.
    std::unique_ptr<TSpeaker> speaker;
    if (request.Speak) {
        speaker = std::make_unique<TSpeaker>();
        speaker->Prepare();
    }
    // Ctrl+C stops the running text: what came back is written with the
    // rest of it as it is, and no further text is started.
    const std::unique_ptr<TQuitSignals> quitSignals = CreateQuitSignals();
    QObject::connect(quitSignals.get(), &TQuitSignals::QuitRequested, &controller, [&] {
        interrupted = true;
        controller.Stop();
    });
    std::function<void()> translateNext = [&] {
        if (next == texts.size() || interrupted) {
            std::fflush(stdout);
            if (failed > 0)
                PrintError(u"%1 of %2 parts could not be translated: %3."_s.arg(failed).arg(parts).arg(
                    firstFailure));
            if (interrupted) {
                PrintError(u"interrupted"_s);
                QCoreApplication::exit(ExitInterrupted);
            } else if (request.Speak) {
                // Said after the event loop has been left, so that speaking
                // runs a loop of its own.
                QCoreApplication::exit(-1);
            } else {
                QCoreApplication::exit(failed > 0 ? ExitRequestsFailed : ExitOk);
            }
            return;
        }
        TTranslationJob *job =
            controller.TranslateText(texts[next++], from, to, THistoryNote {TEntryKind::CommandLine});
        QObject::connect(job, &TTranslationJob::fellBack, &controller, &PrintFellBack);
        if (verbose) {
            QObject::connect(job, &TTranslationJob::requestFinished, &controller,
                [&reported](qsizetype urlLength, bool ok, const QString &detail) {
                    std::fprintf(stderr, "quillory-cli: request %d: URL of %lld characters, %s (%s)\n",
                        ++reported, static_cast<long long>(urlLength), ok ? "ok" : "failed",
                        qUtf8Printable(detail));
                });
        }
        if (showProgress && !verbose && job->Total() > 1) {
            QObject::connect(job, &TTranslationJob::progress, &controller, [](int done, int total) {
                std::fprintf(stderr, "\rquillory-cli: %d of %d", done, total);
                std::fflush(stderr);
            });
        }
        QObject::connect(job, &TTranslationJob::finished, &controller, [&, job] {
            if (showProgress && !verbose && job->Total() > 1)
                std::fprintf(stderr, "\r\033[K");
            WriteOut(WithPlatformLineBreaks(job->Result()));
            PrintDetected(job->Detected(), to);
            if (job->Destination() != to) {
                PrintError(
                    u"Apertium on this computer does not translate from %1 into %2: translated into %3"_s.arg(
                        job->Detected() ? job->Detected()->Code : from, to, job->Destination()));
            }
            translated += job->Result();
            spokenLanguage = job->Destination();
            if (verbose && job->MemoryLines() > 0)
                std::fprintf(
                    stderr, "quillory-cli: %d lines taken from earlier translations\n", job->MemoryLines());
            parts += job->PartCount();
            failed += job->FailedParts();
            if (firstFailure.isEmpty())
                firstFailure = job->FirstFailure();
            translateNext();
        });
    };
    QMetaObject::invokeMethod(&controller, translateNext, Qt::QueuedConnection);
    const int status = QCoreApplication::exec();
    if (!request.Speak || status != -1)
        return status;
    return SpeakText(*speaker, translated, spokenLanguage, failed > 0 ? ExitRequestsFailed : ExitOk);
}
