#pragma once

#include "detect/LanguageDetector.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class THtmlDocument;
class THtmlNode;
class TTranslationController;
class TTranslationJob;

// One run of a document: a piece of text, the element that holds it and how
// its translation goes back.
struct TTransData
{
    enum TKind : quint8
    {
        WholeText = 0, // the whole text of an element without child elements
        Piece = 1, // text of an element's own that lies between two of its child elements
        InputValue = 2, // the value of an INPUT element
    };

    QString DstText; // empty until the batch has been translated
    QString SrcText; // line breaks turned into spaces, trimmed; never empty
    THtmlNode *Element = nullptr;
    quint8 Kind = WholeText;
    // For a piece: which gap between the element's child elements it fills,
    // 0 before the first child element.
    qsizetype Slot = 0;
};

// The runs of a document in the order they are collected and sent.
class TTransList
{
public:
    // Adds nothing when the text, its line breaks made spaces and trimmed,
    // is empty.
    void Add(THtmlNode *element, const QString &text, quint8 kind, qsizetype slot = 0);
    void Clear() { FItems.clear(); }
    void Delete(qsizetype index) { FItems.removeAt(index); }
    qsizetype Count() const { return FItems.size(); }
    TTransData &Items(qsizetype index) { return FItems[index]; }
    const TTransData &Items(qsizetype index) const { return FItems[index]; }

private:
    QList<TTransData> FItems;
};

// Text without TAB, LF and CR, and without spaces too when dropSpaces.
QString CompactText(QStringView text, bool dropSpaces);

// Appends the runs of element and its descendants, depth first: an
// element's descendants before its own text. Scripts, styles, templates,
// whatever is marked translate="no", and code, kbd, samp, var and pre
// elements, taken as marked so, are left out.
void CollectRuns(TTransList &list, THtmlNode *element);

// The text sent for the runs: one run per line, each followed by CR LF.
QString RunsText(const TTransList &list);

// Gives run i the i-th line of the translation; runs without a line stay
// untranslated, surplus lines are ignored.
void MapTranslatedLines(TTransList &list, QStringView translation);

// Writes every translated run into its element, each piece at the place it
// was collected from.
void WriteBackRuns(const TTransList &list);

// Translates a document in place, run by run, its markup kept: collects the
// runs, its title's first, sends them through the controller as one text
// whose lines are each translated on their own, and writes the lines back
// when the job has finished, the document's lang then the destination's.
// Reports by signal.
class TDocumentTranslation : public QObject
{
    Q_OBJECT

public:
    explicit TDocumentTranslation(THtmlDocument *document, QObject *parent = nullptr);

    // False, and nothing starts, while the controller runs another job.
    // Otherwise finished() follows, also when there is nothing to translate.
    // The document is kept in the history as one entry under its name.
    bool TranslateDocument(TTranslationController *controller, const QString &srcCode, const QString &dstCode,
        const QString &name = QString());

    THtmlDocument *Document() const { return FDocument; }
    const TTransList &TransList() const { return FTransList; }
    int RequestCount() const { return FRequestCount; }
    int FailedCount() const { return FFailedCount; }
    // The parts of the runs' text, as the job counts them, those that kept
    // their source text, and why the first of them did.
    int PartCount() const { return FPartCount; }
    int FailedParts() const { return FFailedParts; }
    QString FirstFailure() const { return FFirstFailure; }
    // Why the translation went on with Apertium on this computer; empty when
    // it did not.
    QString FellBack() const { return FFellBack; }
    // The lines taken from the translation memory instead of an engine.
    int MemoryLines() const { return FMemoryLines; }
    // The language the runs were taken to be in on this computer, for the
    // fallback engine (TTranslationJob::Detected).
    std::optional<TDetection> Detected() const { return FDetected; }
    // The job under way, for its progress; null when none.
    TTranslationJob *Job() const { return FJob; }

Q_SIGNALS:
    void finished();

private:
    THtmlDocument *FDocument;
    TTransList FTransList;
    TTranslationJob *FJob = nullptr;
    int FRequestCount = 0;
    int FFailedCount = 0;
    int FPartCount = 0;
    int FFailedParts = 0;
    QString FFirstFailure;
    QString FFellBack;
    int FMemoryLines = 0;
    std::optional<TDetection> FDetected;
};
