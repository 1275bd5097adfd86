#pragma once

#include "apertium/ApertiumModes.h"
#include "backend/TranslationBackend.h"

#include <QHash>

class TApertiumPipeline;

// Translation on this computer with the installed Apertium directions: one
// pipeline per direction, started on first use and kept open between
// translations until it has been idle for a while. Every line of a piece is
// a text of its own, so that no word moves into another line. The pipelines
// are ended with the backend, within a short bound for them all.
class TApertiumBackend final : public TTranslationBackend
{
    Q_OBJECT

public:
    // The most characters one piece of a text holds.
    static constexpr qsizetype PieceChars = 64 * 1024;

    explicit TApertiumBackend(QObject *parent = nullptr);
    TApertiumBackend(const TApertiumModes &modes, QObject *parent = nullptr);
    ~TApertiumBackend() override;

    TEngineKind Kind() const override { return TEngineKind::Apertium; }
    TTranslationPlan PlanText(const QString &text) const override;
    quint64 Translate(const QString &piece, const QString &srcCode, const QString &dstCode) override;
    void Abort(quint64 request) override;
    void SetTimeoutMs(int timeoutMs) override;
    QString RefusePair(const QString &srcCode, const QString &dstCode) const override;
    void ListPairs() override;

    // Starts the pair's pipeline ahead of its first text; nothing for a
    // pair that is not installed.
    void Prepare(const QString &srcCode, const QString &dstCode);

    const TApertiumModes &Modes() const { return FModes; }
    // The pipelines started so far, open or closed.
    QList<TApertiumPipeline *> Pipelines() const { return FPipelines.values(); }
    void SetIdleMs(int idleMs);
    // Whether the translations keep Apertium's marks of unknown words (*, #,
    // @); they are left out unless asked for.
    void SetMarkUnknown(bool markUnknown);
    bool MarkUnknown() const { return FMarkUnknown; }
    // The program is ending: every pipeline's programs are ended without
    // waiting; programsEnded() says when none runs any more.
    void EndProgramsLater();

Q_SIGNALS:
    void programsEnded();

private:
    TApertiumPipeline *Pipeline(const TApertiumMode &mode, QString *error);

    const TApertiumModes FModes;
    QHash<QString, TApertiumPipeline *> FPipelines; // by mode name
    // Each piece on its way: its pipeline and the number it has there.
    QHash<quint64, std::pair<TApertiumPipeline *, quint64>> FRequests;
    quint64 FLastRequest = 0;
    int FTimeoutMs = 30000;
    int FIdleMs = 0;
    bool FMarkUnknown = false;
    int FEnding = 0; // the pipelines whose programs are still ending
};
