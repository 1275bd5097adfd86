// quillory-cli: translates files, or standard input, from the command line.

#include "Version.h"
#include "app/CliDocument.h"
#include "engine/ServiceSettings.h"
#include "engine/TranslationController.h"
#include "languages/LanguageCatalogue.h"
#include "languages/LanguageData.h"
#include "options/Options.h"
#include "panes/SourceFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Code 2 covers every stop before the first request: a bad command line, rejected settings or
// input that cannot be read. Code 3 means that at least one request failed, though the
// translations were still written to standard output.
enum TExitCode
{
    ExitOk = 0,
    ExitUsage = 2,
    ExitRequestsFailed = 3,
};

// Messages go to standard error, so that redirected standard output holds nothing but the
// translation.
void PrintError(const QString &message)
{
    std::fprintf(stderr, "quillory-cli: %s\n", qUtf8Printable(message));
}

// The length is passed along, so a NUL inside the text does not cut the output short. The bytes
// may stay in the stream's buffer until it is flushed.
void WriteOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Codes go into the request URL as they are, so only the characters the
// service's codes use are let through ("en", "zh-CN", "auto").
bool IsLanguageCode(const QString &code)
{
    // Built on the first call and kept for the later ones. An empty code does not match, nor does
    // one with a space, '/' or '&' in it.
    static const QRegularExpression pattern(u"^[A-Za-z0-9_-]{1,16}$"_s);
    return pattern.match(code).hasMatch();
}

QString WithPlatformLineBreaks(QString text)
{
    // The pairs go first: were single '\r' replaced before them, "a\r\nb" would become "a\n\nb",
    // with an empty line too many.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// The catalogue as the pickers show it in the user's language.
void ListLanguages()
{
    const auto lines = LoadLanguageData(LangIdText(SystemDefaultLangId()));
    // When no language data loads, the catalogue is filled from an empty section instead of the
    // command failing. The number printed is the place in this list, counted from 0.
    const QList<TLangRec> langs = FillCatalogue(TLanguageSection(lines.value_or(QStringList())));
    QString out;
    for (qsizetype i = 0; i < langs.size(); ++i)
        out += QString::number(i) + u'\t' + langs[i].Code + u'\t' + langs[i].Name + u'\n';
    WriteOut(out);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quillory-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLORY_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Translates the given files, or standard input, and writes the translation to standard output."_s);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption fromOption(
        u"from"_s, u"Source language code, or \"auto\" to detect it."_s, u"code"_s);
    const QCommandLineOption toOption(u"to"_s, u"Destination language code."_s, u"code"_s);
    const QCommandLineOption serviceOption(
        u"service"_s, u"Translation service address (http://host or https://host)."_s, u"url"_s);
    const QCommandLineOption timeoutOption(
        u"timeout"_s, u"Time-out of each request in milliseconds."_s, u"ms"_s);
    const QCommandLineOption verboseOption(u"verbose"_s, u"Describe every request on standard error."_s);
    const QCommandLineOption listOption(
        u"list-languages"_s, u"List the languages: index, code and name, separated by tabs."_s);
    parser.addOptions({fromOption, toOption, serviceOption, timeoutOption, verboseOption, listOption});
    const QCommandLineOption htmlOption(
        u"html"_s, u"Translate an HTML document, its markup kept, instead of text files."_s, u"file"_s);
    const QCommandLineOption outputOption({u"o"_s, u"output"_s},
        u"With --html: write the document here instead of standard output."_s, u"file"_s);
    parser.addOptions({htmlOption, outputOption});
    parser.addPositionalArgument(
        u"files"_s, u"Text files to translate; standard input when none."_s, u"[FILE...]"_s);

    // parse() only reports, where process() would print and end the program by itself; so help,
    // version and errors leave through this file's own output functions and exit codes. An unknown
    // option is an error even next to --help.
    if (!parser.parse(QCoreApplication::arguments())) {
        PrintError(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(helpOption)) {
        WriteOut(parser.helpText());
        return ExitOk;
    }
    if (parser.isSet(versionOption)) {
        WriteOut(u"quillory-cli "_s + QCoreApplication::applicationVersion() + u'\n');
        return ExitOk;
    }

    // Handled before the language codes are checked, so listing needs neither --from nor --to.
    if (parser.isSet(listOption)) {
        ListLanguages();
        return ExitOk;
    }

    const QString from = parser.value(fromOption);
    const QString to = parser.value(toOption);
    // An option that is not given has an empty value, so a missing --from and an empty one end
    // here alike.
    if (from.isEmpty() || to.isEmpty()) {
        PrintError(u"both --from and --to need a language code"_s);
        return ExitUsage;
    }
    if (!IsLanguageCode(from) || !IsLanguageCode(to)) {
        PrintError(u"a language code holds only letters, digits, '-' and '_'"_s);
        return ExitUsage;
    }
    // Compared without regard to case, so "AUTO" is refused as a destination too.
    if (to.compare(u"auto"_s, Qt::CaseInsensitive) == 0) {
        PrintError(u"\"auto\" can only be the source language"_s);
        return ExitUsage;
    }

    // The stored settings, then the environment, then the flags.
    TOptions options;
    options.Load();
    // The environment and the flags change this copy, not the loaded options.
    TServiceSettings settings = options.service;
    QString error;
    if (!settings.ApplyEnvironment(&error)) {
        PrintError(error);
        return ExitUsage;
    }
    // Each flag is looked at only when given, so that without it the value from the environment or
    // the stored settings stands. A value that does not parse ends the program rather than falling
    // back to that one.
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

    // Either option leads here, so that -o without --html is refused instead of ignored, as are
    // text files named beside --html. Without -o the output name passed on is empty. The
    // function's result becomes the exit code, and the text path below is not run.
    if (parser.isSet(htmlOption) || parser.isSet(outputOption)) {
        if (!parser.isSet(htmlOption) || !parser.positionalArguments().isEmpty()) {
            PrintError(u"-o goes with --html, and --html takes no other files"_s);
            return ExitUsage;
        }
        return RunHtmlTranslation(parser.value(htmlOption), parser.value(outputOption), settings, from, to,
            parser.isSet(verboseOption));
    }

    // Every input is read before the first request, so a bad file name costs
    // no translation.
    QList<QString> texts;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            PrintError(u"cannot read standard input"_s);
            return ExitUsage;
        }
        // Standard input is read to its end and makes one text, so the list is never empty when
        // the jobs start.
        texts.append(SourceTextFromBytes(in.readAll()));
    }
    // Files are read as the source pane reads them: byte-order marks,
    // encodings, RTF.
    for (const QString &name : files) {
        QString readError;
        const auto text = ReadSourceText(name, &readError);
        if (!text) {
            PrintError(u"cannot read "_s + readError);
            return ExitUsage;
        }
        texts.append(*text);
    }

    // The texts are translated one after another, each job started when the
    // one before has finished; the program ends with the last.
    TTranslationController controller;
    controller.ApplySettings(settings);
    const bool verbose = parser.isSet(verboseOption);
    // Shared by reference between the functions below; as locals of main, they last until
    // app.exec() returns.
    qsizetype next = 0;
    int requests = 0;
    int failed = 0;
    int reported = 0;
    // A named std::function, so that the handler of a finished job can call it again. With two
    // texts, the first call starts text 0, the end of that job starts text 1, and the third call
    // finds next at 2 and ends the program.
    std::function<void()> translateNext = [&] {
        if (next == texts.size()) {
            // Flushed before the summary, so that the translation is out before the message about
            // failures.
            std::fflush(stdout);
            if (failed > 0) {
                PrintError(u"%1 of %2 requests failed"_s.arg(failed).arg(requests));
                QCoreApplication::exit(ExitRequestsFailed);
            } else {
                QCoreApplication::exit(ExitOk);
            }
            return;
        }
        // The index moves on here, so the call made when this job finishes takes the following
        // text.
        TTranslationJob *job = controller.TranslateText(texts[next++], from, to);
        if (verbose) {
            // The count lives outside the job, so request numbers run on from one text to the
            // next.
            QObject::connect(job, &TTranslationJob::requestFinished, &controller,
                [&reported](qsizetype urlLength, bool ok, const QString &detail) {
                    std::fprintf(stderr, "quillory-cli: request %d: URL of %lld characters, %s (%s)\n",
                        ++reported, static_cast<long long>(urlLength), ok ? "ok" : "failed",
                        qUtf8Printable(detail));
                });
        }
        // The job is captured by value, because the local pointer is gone by the time the signal
        // arrives. The result is written even when some requests failed, and before the next job
        // starts, so the output keeps the order of the files; nothing is put between the texts.
        QObject::connect(job, &TTranslationJob::finished, &controller, [&, job] {
            WriteOut(WithPlatformLineBreaks(job->Result()));
            requests += job->RequestCount();
            failed += job->FailedCount();
            translateNext();
        });
    };
    // Queued, so that the first job starts inside the event loop: QCoreApplication::exit() has no
    // effect before the loop runs. The queued copy refers to the same counters as the original.
    QMetaObject::invokeMethod(&controller, translateNext, Qt::QueuedConnection);
    return app.exec();
}
