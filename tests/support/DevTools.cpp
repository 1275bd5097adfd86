/*
 * Talks to a browser's debugging port over plain TCP sockets, building and parsing the HTTP and
 * WebSocket framing by hand. Connect does the upgrade and has to succeed before Evaluate, which
 * sends a JSON request as one masked frame and reads messages until the one with its id arrives.
 * Bytes from the socket collect in FBuffer, which outlives the calls, so data that came early
 * serves the next read. HttpGet stands apart: it opens a socket of its own and touches none of
 * this state.
 */
#include "DevTools.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

using namespace Qt::StringLiterals;

QByteArray TDevTools::HttpGet(quint16 port, const QByteArray &path, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\n\r\n");
    // The browser may keep the connection open: the body ends at its length.
    QByteArray reply;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const qsizetype body = reply.indexOf("\r\n\r\n");
        if (body >= 0) {
            static const QRegularExpression lengthHeader(
                u"\r\ncontent-length:\\s*(\\d+)"_s, QRegularExpression::CaseInsensitiveOption);
            const auto match = lengthHeader.match(QString::fromLatin1(reply.left(body)));
            // The 4 is the blank line: with the head ending at 100 and a length of 50, the reply
            // is whole at 154 bytes. Without the header, reading goes on until the server closes
            // or time runs out.
            if (match.hasMatch() && reply.size() - body - 4 >= match.captured(1).toLongLong())
                break;
        }
        if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState)
            break;
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 200") || body < 0)
        return QByteArray();
    return reply.mid(body + 4);
}

bool TDevTools::Connect(quint16 port, const QByteArray &path, QString *error)
{
    FSocket.connectToHost(u"127.0.0.1"_s, port);
    if (!FSocket.waitForConnected(5000)) {
        *error = FSocket.errorString();
        return false;
    }
    QByteArray nonce(16, '\0');
    for (char &c : nonce)
        c = char(QRandomGenerator::global()->bounded(256));
    FSocket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + nonce.toBase64()
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    const QDeadlineTimer deadline(5000);
    while (!FBuffer.contains("\r\n\r\n") && !deadline.hasExpired()) {
        FSocket.waitForReadyRead(100);
        FBuffer += FSocket.readAll();
    }
    const qsizetype end = FBuffer.indexOf("\r\n\r\n");
    if (end < 0 || !FBuffer.startsWith("HTTP/1.1 101")) {
        *error = u"no WebSocket: "_s + QString::fromLatin1(FBuffer.left(200));
        return false;
    }
    // Frames can arrive right behind the handshake, so only the head is dropped and the rest stays
    // for ReadMessage.
    FBuffer.remove(0, end + 4);
    // A worker caught while it starts waits for its debugger to let it run.
    SendText("{\"id\":0,\"method\":\"Runtime.runIfWaitingForDebugger\"}");
    return true;
}

bool TDevTools::SendText(const QByteArray &text)
{
    QByteArray frame;
    frame += char(0x81); // the whole of a text message
    // The second byte carries the mask bit 0x80 and the size if below 126; 126 and 127 announce a
    // big-endian size of 2 or 8 bytes. A text of 300 bytes gives 0xFE 0x01 0x2C.
    const quint64 size = quint64(text.size());
    if (size < 126) {
        frame += char(0x80 | size);
    } else if (size < 65536) {
        frame += char(0x80 | 126);
        frame += char(size >> 8);
        frame += char(size & 0xFF);
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((size >> shift) & 0xFF);
    }
    // A client masks what it sends.
    const quint32 mask = QRandomGenerator::global()->generate();
    char maskBytes[4];
    qToBigEndian(mask, maskBytes);
    frame.append(maskBytes, 4);
    for (qsizetype i = 0; i < text.size(); ++i)
        frame += char(text[i] ^ maskBytes[i % 4]);
    FSocket.write(frame);
    // The wait also returns false when nothing is left to write, so an empty write buffer counts
    // as sent.
    return FSocket.waitForBytesWritten(5000) || FSocket.bytesToWrite() == 0;
}

// Waits until FBuffer holds at least size bytes, counted from its start, and removes none. Bytes
// already buffered are enough even after the socket has closed.
bool TDevTools::Fill(qsizetype size, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (FBuffer.size() < size) {
        if (deadline.hasExpired() || FSocket.state() != QAbstractSocket::ConnectedState)
            return false;
        FSocket.waitForReadyRead(100);
        FBuffer += FSocket.readAll();
    }
    return true;
}

// Joins the frames of one message. The time-out applies to each wait for bytes, not to the call as
// a whole.
std::optional<QByteArray> TDevTools::ReadMessage(int timeoutMs)
{
    QByteArray message;
    for (;;) {
        if (!Fill(2, timeoutMs))
            return std::nullopt;
        const quint8 head = quint8(FBuffer[0]);
        quint64 size = quint8(FBuffer[1]) & 0x7F;
        qsizetype offset = 2;
        if (size == 126) {
            if (!Fill(4, timeoutMs))
                return std::nullopt;
            size = qFromBigEndian<quint16>(FBuffer.constData() + 2);
            offset = 4;
        } else if (size == 127) {
            if (!Fill(10, timeoutMs))
                return std::nullopt;
            size = qFromBigEndian<quint64>(FBuffer.constData() + 2);
            offset = 10;
        }
        // The header stays in FBuffer until the whole frame is there, so after a time-out the
        // buffer still begins at a frame.
        if (!Fill(offset + qsizetype(size), timeoutMs))
            return std::nullopt;
        const QByteArray payload = FBuffer.mid(offset, qsizetype(size));
        FBuffer.remove(0, offset + qsizetype(size));
        const int opcode = head & 0x0F;
        if (opcode == 8)
            return std::nullopt;
        if (opcode == 9 || opcode == 10)
            continue; // pings are not sent by the browser; nothing to answer
        message += payload;
        // The top bit marks the last frame of a message; without it the next frame's payload is
        // appended.
        if (head & 0x80)
            return message;
    }
}

std::optional<QJsonValue> TDevTools::Evaluate(const QString &expression, QString *error, int timeoutMs)
{
    const int id = FNextId++;
    const QJsonObject request {{u"id"_s, id}, {u"method"_s, u"Runtime.evaluate"_s},
        {u"params"_s,
            QJsonObject {
                {u"expression"_s, expression}, {u"awaitPromise"_s, true}, {u"returnByValue"_s, true}}}};
    if (!SendText(QJsonDocument(request).toJson(QJsonDocument::Compact))) {
        *error = u"not sent"_s;
        return std::nullopt;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The time can run out between the loop's check and this call; the minimum of 1 ms keeps
        // the argument positive.
        const auto message = ReadMessage(int(qMax<qint64>(1, deadline.remainingTime())));
        if (!message) {
            *error = u"no answer"_s;
            return std::nullopt;
        }
        const QJsonObject reply = QJsonDocument::fromJson(*message).object();
        // Events carry no id and read as 0, as does the answer to Connect's own request; ids here
        // start at 1, so neither is taken for the answer.
        if (reply.value(u"id"_s).toInt() != id)
            continue;
        const QJsonObject result = reply.value(u"result"_s).toObject();
        // A refused request has "error" at the top; a script that threw has "exceptionDetails"
        // inside the result.
        if (reply.contains(u"error"_s) || result.contains(u"exceptionDetails"_s)) {
            *error = QString::fromUtf8(*message);
            return std::nullopt;
        }
        // The value lies two levels down: {"id":3,"result":{"result":{"value":42}}} gives 42. A
        // result without a value gives an undefined QJsonValue, not nullopt.
        return result.value(u"result"_s).toObject().value(u"value"_s);
    }
    *error = u"no answer in time"_s;
    return std::nullopt;
}
