#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What is known about a change of the clipboard's content when it is told.
struct TClipboardChange
{
    // The program's own copy (SetText) caused it.
    bool Own = false;
    // A password manager marked the new content as a secret
    // (x-kde-passwordManagerHint = secret); such text is not for reading.
    bool Secret = false;
};

// The desktop's clipboard: the program copies results to it, reads what
// others copied, and is told of every change.
class TClipboard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether there is a clipboard to use, decided at run time.
    virtual bool IsAvailable() const = 0;
    // Puts text on the clipboard for every program to paste; false when
    // there is no clipboard.
    virtual bool SetText(const QString &text) = 0;
    // The clipboard's text; nothing when it holds no text (an image, or an
    // empty clipboard after its owner ended).
    virtual std::optional<QString> Text() const = 0;
    // Whether a change made while no window of the program has the focus is
    // told when it is made (Wayland tells only the focused program).
    virtual bool WatchesWithoutFocus() const { return true; }

Q_SIGNALS:
    void changed(TClipboardChange change);
};
