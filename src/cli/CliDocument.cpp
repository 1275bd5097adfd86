/*
 * Translates one HTML file, from reading it to the exit code. The input is read, decoded and
 * parsed, the translation works on the parsed document through the controller, and the finished
 * handler serializes and writes the result. Early failures return a code directly; once the event
 * loop runs, the handler ends it with QCoreApplication::exit(), whose code exec() returns.
 * Messages go to standard error, so they do not mix with a document written to standard output.
 */
#include "cli/CliDocument.h"

#include "backend/ServiceSettings.h"
#include "cli/CliInput.h"
#include "document/DocumentTranslation.h"
#include "document/HtmlDocument.h"
#include "engine/TranslationController.h"
#include "text/SourceFile.h"
#include "util/AtomicFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool WriteDocument(const QString &outFile, const QByteArray &bytes, QString *error)
{
    if (outFile.isEmpty())
        return WriteCliOutput(bytes, error);
    // These permissions are 0644 in octal: the owner may read and write, everyone else only read.
    return WriteFileAtomically(outFile, bytes,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
        error, {}, TPipeWait::Wait);
}

} // namespace

int RunHtmlTranslation(const QString &inFile, const QString &outFile, const TServiceSettings &settings,
    const QString &from, const QString &to, bool verbose, qint64 maxBytes, THistory *history)
{
    // Nothing is translated for an output that cannot take the document.
    if (!outFile.isEmpty()) {
        if (const QString refusal = SaveRefusal(outFile); !refusal.isEmpty()) {
            PrintError(refusal);
            return ExitUsage;
        }
    }
    QString readError;
    const auto bytes = ReadInputFile(inFile, maxBytes, &readError);
    if (!bytes) {
        PrintError(readError);
        return ExitUsage;
    }
    THtmlDocument document(DecodeTextFile(*bytes));
    // Left out as browsers leave it out, but said.
    if (const QString leftOut = LeftOutText(document.LeftOut()); !leftOut.isEmpty())
        PrintError(inFile + u": "_s + leftOut);

    TTranslationController controller;
    controller.SetHistory(history);
    controller.ApplySettings(settings);
    // Declared after the document and the controller, so it is destroyed before the two objects it
    // works with.
    TDocumentTranslation translation(&document);
    int reported = 0;
    QObject::connect(&translation, &TDocumentTranslation::finished, &controller, [&] {
        // The text is written as UTF-8 and the document says so.
        document.SetCharset(u"utf-8"_s);
        PrintDetected(translation.Detected(), to);
        QString error;
        // The document is written even when parts failed, and a failed write decides the exit code
        // before failed parts are looked at.
        if (!WriteDocument(outFile, document.Serialize().toUtf8(), &error)) {
            PrintError(error);
            QCoreApplication::exit(ExitOutputFailed);
            return;
        }
        if (translation.FailedParts() > 0) {
            PrintError(u"%1 of %2 parts could not be translated: %3."_s.arg(translation.FailedParts())
                           .arg(translation.PartCount())
                           .arg(translation.FirstFailure()));
            QCoreApplication::exit(ExitRequestsFailed);
            return;
        }
        QCoreApplication::exit(ExitOk);
    });
    if (!translation.TranslateDocument(&controller, from, to, QFileInfo(inFile).fileName())) {
        PrintError(u"the translation could not start"_s);
        return ExitRequestsFailed;
    }
    // The job is asked for only after the start and may be null, so each connection tests it
    // first.
    if (translation.Job())
        QObject::connect(translation.Job(), &TTranslationJob::fellBack, &controller, &PrintFellBack);
    if (verbose && translation.Job()) {
        QObject::connect(translation.Job(), &TTranslationJob::requestFinished, &controller,
            [&reported](qsizetype urlLength, bool ok, const QString &detail) {
                // Requests are numbered from 1 as they finish, which need not be the order in
                // which they were sent.
                std::fprintf(stderr, "quillory-cli: request %d: URL of %lld characters, %s (%s)\n",
                    ++reported, static_cast<long long>(urlLength), ok ? "ok" : "failed",
                    qUtf8Printable(detail));
            });
    }
    return QCoreApplication::exec();
}
