#pragma once

#include <QByteArray>
#include <QString>

// Reading the translation out of a reply of the translation service. The reply
// is not parsed as JSON: the head is cut at the first two colons and the first
// string literal after it is taken and unescaped.
namespace ServiceReply {

QString CutHead(const QString &text);
QString ExtractFirstLiteral(const QString &text);
QString DecodeEscapes(const QString &literal);

// All three steps on a reply body read as UTF-8; empty for an empty body.
QString ExtractTranslation(const QByteArray &body);

} // namespace ServiceReply
