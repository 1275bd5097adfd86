#pragma once

#include "backend/TranslationPlan.h"
#include "http/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The engines a translation can go through.
enum class TEngineKind
{
    Web, // the public web service
    Apertium, // the apertium programs on this computer
    Apy, // an Apertium server
    LibreTranslate, // a LibreTranslate server
};

// "web", "apertium", "apy", "libretranslate": the stored and typed names.
QString EngineName(TEngineKind kind);
std::optional<TEngineKind> ParseEngineName(const QString &name);

// A direction an engine translates, in the catalogue's codes ("en", "es").
struct TEnginePair
{
    QString Source;
    QString Target;
    bool operator==(const TEnginePair &) const = default;
};

// One way of translating pieces of text: the web service, a pipeline on this
// computer, or a server. The translation job plans with it, hands it the
// pieces and hears of each through pieceFinished, never from inside the call
// that handed it over.
class TTranslationBackend : public QObject
{
    Q_OBJECT

public:
    explicit TTranslationBackend(QObject *parent = nullptr)
        : QObject(parent)
    { }

    virtual TEngineKind Kind() const = 0;

    // How a text is cut into pieces for this engine.
    virtual TTranslationPlan PlanText(const QString &text) const = 0;
    // Starts translating one piece; the number its answer carries.
    virtual quint64 Translate(const QString &piece, const QString &srcCode, const QString &dstCode) = 0;
    // Starts translating a piece each line of which is a text of its own (the
    // runs of a document), so that no line's translation depends on another.
    virtual quint64 TranslateLines(const QString &piece, const QString &srcCode, const QString &dstCode)
    {
        return Translate(piece, srcCode, dstCode);
    }
    // Drops a piece on its way; no pieceFinished follows for it.
    virtual void Abort(quint64 request) = 0;
    // How large a piece is on its way, as the job reports it.
    virtual qsizetype RequestSize(const QString &piece, const QString &srcCode, const QString &dstCode) const
    {
        Q_UNUSED(srcCode)
        Q_UNUSED(dstCode)
        return piece.size();
    }
    // Ends the connections or programs kept open between pieces of one job.
    virtual void Disconnect() noexcept { }
    virtual void SetTimeoutMs(int timeoutMs) = 0;

    // Why the pair cannot be translated, as far as is known without asking
    // anyone; empty when it can or when only the server can tell.
    virtual QString RefusePair(const QString &srcCode, const QString &dstCode) const
    {
        Q_UNUSED(srcCode)
        Q_UNUSED(dstCode)
        return {};
    }
    // Asks which pairs the engine translates; answered by pairsListed.
    virtual void ListPairs() = 0;

Q_SIGNALS:
    // The translation of one piece, or what went wrong; info tells whether
    // the engine was there at all and whether to try again.
    void pieceFinished(
        quint64 request, const QString &translation, const QString &failure, const THttpReplyInfo &info);
    void pairsListed(const QList<TEnginePair> &pairs, const QString &failure);
};

// Whole lines in pieces of about maxChars, ended at an empty line where one
// comes before twice that; a line longer than maxChars is cut after a
// sentence's end or a space. The pieces keep their line breaks, so they join
// back into the text.
TTranslationPlan PlanInPieces(const QString &text, qsizetype maxChars);
