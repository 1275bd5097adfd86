#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Puts a text in place of the selection of the program the user writes in:
// the text goes on the clipboard, the program's window gets the paste keys,
// and the clipboard's earlier content is put back once the program took the
// text. Stands in for typing the text there: a desktop offers no other way
// into another program's text.
class TSelectionPaste : public QObject
{
    Q_OBJECT

public:
    enum class TResult
    {
        Pasted,
        // Another window had the focus by then: nothing was sent.
        FocusMoved,
        // The clipboard's content could not be kept to be put back (its
        // owner did not answer, it was too large or a secret): nothing was
        // changed.
        ClipboardKept,
        // The window did not take the text: the clipboard was put back.
        NotTaken,
        // The desktop gives no way to send keys: the translation was left
        // on the clipboard, for the user to paste.
        LeftOnClipboard,
        // Another replacement is under way, or none is possible here.
        Unavailable,
    };
    Q_ENUM(TResult)

    using QObject::QObject;

    virtual bool IsAvailable() const = 0;
    // The window that has the keyboard focus now, 0 for none: a paste goes
    // to it only while it keeps the focus.
    virtual quint32 FocusedWindow() = 0;
    // The class (WM_CLASS, both names) of the window or of the top-level
    // window it is in; empty when it has none.
    virtual QStringList WindowClass(quint32 window) = 0;
    // Gives window the keyboard focus again, where one of the program's own
    // windows took it.
    virtual void ReturnFocus(quint32 window) { Q_UNUSED(window); }
    // Pastes text into window, which must still have the focus, with
    // Ctrl+Shift+V when shifted (terminals) and Ctrl+V else; pasted follows.
    virtual void Paste(const QString &text, quint32 window, bool shifted) = 0;

Q_SIGNALS:
    void pasted(TResult result);
};

// Built without a way to paste into other programs.
class TNullSelectionPaste final : public TSelectionPaste
{
    Q_OBJECT

public:
    using TSelectionPaste::TSelectionPaste;

    bool IsAvailable() const override { return false; }
    quint32 FocusedWindow() override { return 0; }
    QStringList WindowClass(quint32) override { return {}; }
    void Paste(const QString &, quint32, bool) override
    {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT pasted(TResult::Unavailable); }, Qt::QueuedConnection);
    }
};
