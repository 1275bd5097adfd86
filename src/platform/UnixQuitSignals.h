#pragma once

#include "platform/QuitSignals.h"

class QSocketNotifier;

// SIGTERM and SIGINT, carried out of the signal handler through a socket pair
// into the event loop. A second signal while quitting ends the process at
// once, unless it is a SIGTERM within two seconds of a first SIGTERM. One
// instance at a time.
class TUnixQuitSignals final : public TQuitSignals
{
    Q_OBJECT

public:
    explicit TUnixQuitSignals(QObject *parent = nullptr);
    ~TUnixQuitSignals() override;

private:
    QSocketNotifier *FNotifier = nullptr;
};
