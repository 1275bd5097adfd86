#pragma once

#include <QByteArray>

#include <optional>

// Removes the content coding named by a Content-Encoding header: gzip, deflate
// (zlib-wrapped or raw, as servers differ) and identity, applied in reverse
// order when several are listed. Returns nothing for an unknown coding, for
// damaged or truncated compressed data, and for output beyond maxSize; the
// last of these also sets *tooLarge.
std::optional<QByteArray> DecodeContent(
    const QByteArray &body, const QByteArray &contentEncoding, qsizetype maxSize, bool *tooLarge = nullptr);
