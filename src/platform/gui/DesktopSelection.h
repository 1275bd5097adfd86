#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// One format of a selection's content: the name its owner offers it under
// (an X target such as UTF8_STRING or image/png) and its bytes.
struct TSelectionFormat
{
    QByteArray Name;
    QByteArray Data;
};

// What reading a selection came to.
struct TSelectionRead
{
    enum class TOutcome
    {
        // Text (ReadText) or Formats (ReadFormats) hold the content.
        Read,
        // Nothing is selected, or the selection holds no text.
        Empty,
        // A password manager marked the content as a secret: not read.
        Secret,
        // More than the bound was offered: refused.
        TooLarge,
        // The owner did not answer in time.
        NoAnswer,
        // No selection on this desktop, or a read is under way already.
        Unavailable,
    };
    TOutcome Outcome = TOutcome::Unavailable;
    QString Text;
    QList<TSelectionFormat> Formats;
};

// The desktop's selections read without waiting for their owner: the text
// the user selected (PRIMARY), or the clipboard's content in all its formats
// to be put back later. A read reports once, by a signal, within a time
// bound, and never takes more than a byte bound from the owner.
class TDesktopSelection : public QObject
{
    Q_OBJECT

public:
    enum class TKind
    {
        Primary,
        Clipboard,
    };

    // The bounds of one read.
    static constexpr qint64 MaxTextBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaxFormatsBytes = 64 * 1024 * 1024;
    static constexpr int TimeoutMs = 2000;

    using QObject::QObject;

    virtual bool IsAvailable() const = 0;
    // Whether a read is under way; a second one is refused meanwhile.
    virtual bool Reading() const = 0;
    // Reads the selection's text; textRead follows.
    virtual void ReadText(TKind kind) = 0;
    // Reads every format of the selection, for ReadFormats' caller to offer
    // again; formatsRead follows.
    virtual void ReadFormats(TKind kind) = 0;

Q_SIGNALS:
    void textRead(const TSelectionRead &read);
    void formatsRead(const TSelectionRead &read);
};

// Built without selections, or on a desktop that has none.
class TNullDesktopSelection final : public TDesktopSelection
{
    Q_OBJECT

public:
    using TDesktopSelection::TDesktopSelection;

    bool IsAvailable() const override { return false; }
    bool Reading() const override { return false; }
    void ReadText(TKind) override
    {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT textRead({}); }, Qt::QueuedConnection);
    }
    void ReadFormats(TKind) override
    {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT formatsRead({}); }, Qt::QueuedConnection);
    }
};
