#pragma once

#include "platform/QuitSignals.h"

// A system that sends no quit requests: the program ends by its own menu only.
class TNullQuitSignals final : public TQuitSignals
{
    Q_OBJECT

public:
    using TQuitSignals::TQuitSignals;
};
