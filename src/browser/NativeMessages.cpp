/*
 * Carries both directions of the browser's message stream. Incoming bytes enter Feed() in pieces
 * of any size and come out of Next() as whole frames in order of arrival; ParseBrowserRequest()
 * then checks a frame's body and gives a request or an error text. Outgoing replies are built as
 * JSON objects and get their length from FrameMessage(). The reader keeps the unfinished rest of
 * the stream between calls, so one reader must see all bytes of one stream in order.
 */
#include "browser/NativeMessages.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstring>

using namespace Qt::StringLiterals;

QByteArray FrameMessage(const QJsonObject &message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const quint32 length = quint32(body.size());
    QByteArray frame(sizeof length, '\0');
    // Copied as raw bytes, which gives the machine's own byte order: a body of 300 bytes begins 2C
    // 01 00 00 on a little-endian machine.
    std::memcpy(frame.data(), &length, sizeof length);
    return frame + body;
}

void TNativeMessageReader::Feed(const QByteArray &bytes)
{
    QByteArrayView rest(bytes);
    if (FSkipping > 0) {
        const qsizetype n = qsizetype(qMin<quint64>(FSkipping, quint64(rest.size())));
        FSkipping -= quint64(n);
        rest = rest.sliced(n);
    }
    FBuffer.append(rest);
    // With fewer than 4 bytes the length itself is incomplete, so they stay for the next call.
    while (FBuffer.size() >= 4) {
        quint32 length = 0;
        std::memcpy(&length, FBuffer.constData(), sizeof length);
        const quint64 have = quint64(FBuffer.size() - 4);
        if (length > MaxBrowserMessage) {
            // Passed over, not kept: what has come goes now, the rest as it comes.
            FReady.append({QByteArray(), length, true});
            if (have >= length) {
                FBuffer.remove(0, 4 + qsizetype(length));
                continue;
            }
            // Say the length is 9000000 and 65532 bytes of the body are here: the other 8934468
            // are still to come, and later calls drop them before they reach the buffer.
            FSkipping = length - have;
            FBuffer.clear();
            break;
        }
        if (have < length)
            break;
        FReady.append({FBuffer.mid(4, length), length, false});
        FBuffer.remove(0, 4 + qsizetype(length));
    }
}

std::optional<TNativeMessageReader::TFrame> TNativeMessageReader::Next()
{
    if (FReady.isEmpty())
        return std::nullopt;
    return FReady.takeFirst();
}

std::optional<TBrowserRequest> ParseBrowserRequest(const QByteArray &body, QString *error, QJsonValue *id)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        *error = parse.error != QJsonParseError::NoError ? u"malformed message: "_s + parse.errorString()
                                                         : u"malformed message: not an object"_s;
        return std::nullopt;
    }
    const QJsonObject message = document.object();
    TBrowserRequest request;
    request.id = message.value(u"id"_s);
    // An id of another type, such as an object, becomes null and is left out of the reply. The id
    // is handed out before the kind is checked, so the errors below can carry it.
    if (!request.id.isUndefined() && !request.id.isDouble() && !request.id.isString())
        request.id = QJsonValue();
    *id = request.id;
    const QString kind = message.value(u"kind"_s).toString();
    if (kind == u"state"_s) {
        request.kind = TBrowserRequest::TKind::State;
    } else if (kind == u"options"_s) {
        request.kind = TBrowserRequest::TKind::Options;
    } else if (kind == u"translate"_s) {
        request.kind = TBrowserRequest::TKind::Translate;
        const QJsonValue text = message.value(u"text"_s);
        const QJsonValue html = message.value(u"html"_s);
        if (!text.isString()) {
            *error = u"translate: the text is missing"_s;
            return std::nullopt;
        }
        if (!html.isUndefined() && !html.isBool()) {
            *error = u"translate: html is not true or false"_s;
            return std::nullopt;
        }
        request.text = text.toString();
        request.html = html.toBool(false);
        // The limit counts UTF-8 bytes, while QString counts UTF-16 units: an é is one unit but
        // two bytes.
        if (request.text.toUtf8().size() > MaxBrowserText) {
            *error = u"translate: the text is longer than 8 MB"_s;
            return std::nullopt;
        }
    } else {
        *error = u"unknown kind of message: "_s + (kind.isEmpty() ? u"(none)"_s : kind.left(64));
        return std::nullopt;
    }
    return request;
}

QJsonObject BrowserResult(const QJsonValue &id, bool ok, const QString &error)
{
    QJsonObject reply {{u"kind"_s, u"result"_s}, {u"ok"_s, ok}};
    if (!id.isUndefined() && !id.isNull())
        reply.insert(u"id"_s, id);
    if (!ok)
        reply.insert(u"error"_s, error);
    return reply;
}

QJsonObject BrowserError(const QJsonValue &id, const QString &error)
{
    QJsonObject reply {{u"kind"_s, u"error"_s}, {u"error"_s, error}};
    if (!id.isUndefined() && !id.isNull())
        reply.insert(u"id"_s, id);
    return reply;
}
