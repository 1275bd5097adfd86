/*
 * Undoes the codings of an HTTP body with zlib, holding the result of each step to a size limit.
 * DecodeContent checks the body as received, then runs it through DecodeOne for one listed coding
 * after another, and Inflate unpacks the compressed ones chunk by chunk. A failure at any step
 * gives up the whole body, so partly decoded data is not returned.
 */
#include "http/ContentDecoding.h"

#include <QList>

#include <zlib.h>

namespace {

enum class TWrap
{
    ZlibOrGzip,
    Raw
};

// Inflates one stream. Output beyond maxSize, damaged data and a stream that
// ends before its end marker all fail.
std::optional<QByteArray> Inflate(const QByteArray &in, TWrap wrap, qsizetype maxSize, bool *tooLarge)
{
    z_stream zs {};
    // 15 + 32: zlib or gzip header, detected; -15: raw deflate without header.
    if (inflateInit2(&zs, wrap == TWrap::Raw ? -MAX_WBITS : MAX_WBITS + 32) != Z_OK)
        return std::nullopt;

    QByteArray out;
    char chunk[64 * 1024];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
        // Checked before appending, so out stays within maxSize however far a small input expands.
        if (out.size() + produced > maxSize) {
            if (tooLarge)
                *tooLarge = true;
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        // Used-up input alone is no reason to stop: zlib may still hold output that did not fit
        // the chunk.
        if (rc == Z_OK && zs.avail_in == 0 && produced == 0) {
            rc = Z_BUF_ERROR; // truncated: no input left, no end marker
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> DecodeOne(
    const QByteArray &body, const QByteArray &coding, qsizetype maxSize, bool *tooLarge)
{
    // An empty header splits into one empty coding, which ends up here and leaves the body as it
    // is.
    if (coding.isEmpty() || coding == "identity")
        return body;
    if (coding == "gzip" || coding == "x-gzip")
        return Inflate(body, TWrap::ZlibOrGzip, maxSize, tooLarge);
    if (coding == "deflate") {
        // The standard says zlib-wrapped, yet some servers send raw deflate.
        if (auto wrapped = Inflate(body, TWrap::ZlibOrGzip, maxSize, tooLarge))
            return wrapped;
        return Inflate(body, TWrap::Raw, maxSize, tooLarge);
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> DecodeContent(
    const QByteArray &body, const QByteArray &contentEncoding, qsizetype maxSize, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // An identity body does not pass through Inflate and its limit.
    if (body.size() > maxSize) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    const QList<QByteArray> codings = contentEncoding.split(',');
    QByteArray data = body;
    // Codings are listed as applied: "deflate, gzip" is undone gzip first.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        auto decoded = DecodeOne(data, it->trimmed().toLower(), maxSize, tooLarge);
        if (!decoded)
            return std::nullopt;
        data = std::move(*decoded);
    }
    return data;
}
