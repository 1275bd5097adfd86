#pragma once

#include "platform/gui/Clipboard.h"

// No clipboard: nothing can be copied, nothing is read, no change is told.
class TNullClipboard final : public TClipboard
{
    Q_OBJECT

public:
    using TClipboard::TClipboard;

    bool IsAvailable() const override { return false; }
    bool SetText(const QString &) override { return false; }
    std::optional<QString> Text() const override { return std::nullopt; }
};
