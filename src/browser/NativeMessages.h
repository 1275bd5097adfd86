#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The browsers' native messaging: each message is UTF-8 JSON after a 32-bit
// length in the machine's byte order.

// The longest text the extension may send; a message longer than this and
// its wrapping is refused without being kept.
inline constexpr qsizetype MaxBrowserText = 8 * 1024 * 1024;
inline constexpr quint32 MaxBrowserMessage = MaxBrowserText + 64 * 1024;

QByteArray FrameMessage(const QJsonObject &message);

// Cuts the incoming bytes into messages. A message over the limit is passed
// over as it arrives and reported by its length.
class TNativeMessageReader
{
public:
    struct TFrame
    {
        QByteArray body; // the message; empty when it was too long
        quint32 length = 0;
        bool tooLong = false;
    };

    void Feed(const QByteArray &bytes);
    // The next complete message, if one has arrived.
    std::optional<TFrame> Next();

private:
    QByteArray FBuffer;
    quint64 FSkipping = 0; // bytes of a too-long message still to pass over
    QList<TFrame> FReady;
};

// A checked request of the extension.
struct TBrowserRequest
{
    enum class TKind
    {
        State, // what to offer
        Translate, // text, or a whole HTML document, into Quillory
        Options, // Quillory's Options page
    };
    TKind kind = TKind::State;
    QString text;
    bool html = false;
    QJsonValue id; // given back with the reply
};

// Reads one message; on a fault, error says what is wrong and id holds the
// message's id when it had one.
std::optional<TBrowserRequest> ParseBrowserRequest(const QByteArray &body, QString *error, QJsonValue *id);

// The answers.
QJsonObject BrowserResult(const QJsonValue &id, bool ok, const QString &error = QString());
QJsonObject BrowserError(const QJsonValue &id, const QString &error);
