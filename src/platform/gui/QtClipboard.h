#pragma once

#include "platform/gui/Clipboard.h"

class QClipboard;

// The clipboard of the Qt platform the program runs on (X11's CLIPBOARD
// selection, Wayland's data device). Qt tells of a change synchronously when
// the program sets the clipboard itself, and ownsClipboard() stays true until
// another program takes it; both mark a change as the program's own.
class TQtClipboard final : public TClipboard
{
    Q_OBJECT

public:
    explicit TQtClipboard(QObject *parent = nullptr);

    bool IsAvailable() const override;
    bool SetText(const QString &text) override;
    std::optional<QString> Text() const override;

private:
    void ClipboardChanged();

    QClipboard *FClipboard = nullptr;
    bool FSetting = false;
};
