#pragma once

#include "platform/gui/DesktopSelection.h"

#include <QHash>

#include <cstdint>
#include <optional>

class QSocketNotifier;
class QTimer;
typedef struct xcb_connection_t xcb_connection_t;

// The selections of an X server, read through a connection of their own
// whose events come in through the event loop: the owner is asked for its
// targets, then for each wanted one, and a large content arrives in
// increments (INCR) that are counted against the bound as they come. An
// owner that never answers ends the read at the time bound; nothing waits
// for it.
class TX11Selection final : public TDesktopSelection
{
    Q_OBJECT

public:
    explicit TX11Selection(QObject *parent = nullptr);
    ~TX11Selection() override;

    bool IsAvailable() const override;
    bool Reading() const override { return FStep != TStep::Idle; }
    void ReadText(TKind kind) override;
    void ReadFormats(TKind kind) override;

private:
    enum class TStep
    {
        Idle,
        Targets,
        Hint,
        Text,
        Format,
    };

    uint32_t Atom(const char *name);
    QByteArray AtomName(uint32_t atom);
    void Start(TKind kind, bool formats);
    // Asks the owner to convert the selection to target.
    void Request(uint32_t target);
    void Pump();
    void Handle(const void *message);
    // The property the owner wrote: its bytes, or the start of an increment.
    void TakeProperty();
    void TakeIncrement();
    // A conversion came back with data (nullopt: the owner refused it).
    void Converted(const std::optional<QByteArray> &data);
    void NextFormat();
    void Finish(TSelectionRead::TOutcome outcome);

    xcb_connection_t *FConnection = nullptr;
    uint32_t FWindow = 0;
    QSocketNotifier *FNotifier = nullptr;
    QTimer *FDeadline = nullptr;
    QHash<QByteArray, uint32_t> FAtoms;

    TStep FStep = TStep::Idle;
    bool FFormats = false;
    uint32_t FSelection = 0;
    uint32_t FTarget = 0;
    qint64 FBound = 0;
    bool FIncrement = false;
    bool FHintChecked = false;
    QByteArray FData;
    qint64 FTaken = 0; // bytes taken in this read, all formats together
    QList<uint32_t> FPending; // targets still to read
    QList<uint32_t> FTextTargets; // what the owner offers, most wanted first
    TSelectionRead FRead;
};
