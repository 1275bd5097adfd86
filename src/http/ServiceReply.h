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

// Whether every string literal of a reply ends and its brackets close, each
// in the order opened; the escapes inside literals are not judged.
bool StructureCloses(const QString &text);

// A reply body read for a translation, or why there is none.
struct TReading
{
    QString Translation;
    QString Failure; // in plain words; empty when a translation was found
};

// Reads a reply the way ExtractTranslation does, but first tells replies that
// are not translations from those that are: an error object, a web page, a
// body without any string literal, a body cut short or broken on its way. A
// reply whose translation is split over several sentence entries gives all
// of them, joined in order.
TReading ReadReply(const QByteArray &body, const QByteArray &contentType = {});

} // namespace ServiceReply
