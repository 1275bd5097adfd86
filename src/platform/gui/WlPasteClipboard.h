#pragma once

#include "platform/gui/Clipboard.h"

#include <QProcess>

#include <memory>

class TQtClipboard;

// The clipboard of a Wayland session, watched without the focus: Wayland
// tells a program of the clipboard only while one of its windows has the
// focus, but a compositor with the data-control protocol (KWin, wlroots)
// tells wl-paste --watch of every change. The text of each change comes
// from it; copying goes through Qt. Where the compositor lacks the protocol
// (GNOME) wl-paste ends at once, and changes are told as Qt tells them, at
// focus-in.
class TWlPasteClipboard final : public TClipboard
{
    Q_OBJECT

public:
    explicit TWlPasteClipboard(QObject *parent = nullptr);
    ~TWlPasteClipboard() override;

    // Whether wl-paste can be run at all.
    static bool Usable();

    bool IsAvailable() const override;
    bool SetText(const QString &text) override;
    std::optional<QString> Text() const override;
    // Whether changes made while no window of the program has the focus are
    // told (false until wl-paste reported, and where it cannot watch).
    bool WatchesWithoutFocus() const override { return FWatching; }

private:
    void Read();
    void WatchEnded();

    std::unique_ptr<TQtClipboard> FQt;
    QProcess FWatch;
    std::optional<QString> FText;
    bool FWatching = false;
    bool FForwarding = false;
};
