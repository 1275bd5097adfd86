#pragma once

#include "platform/gui/GlobalHotkeys.h"

// A desktop without hotkeys: every registration is refused, nothing fires.
class TNullGlobalHotkeys final : public TGlobalHotkeys
{
    Q_OBJECT

public:
    using TGlobalHotkeys::TGlobalHotkeys;

    bool IsAvailable() const override { return false; }

protected:
    TResult DoRegister(int, QKeyCombination) override { return TResult::Unavailable; }
    void DoUnregister(int) override { }
};
