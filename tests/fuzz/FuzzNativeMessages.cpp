// Fuzz target for the browser host's reading of its input: length-framed
// messages cut into frames the same way however the bytes arrive, and every
// frame read as a request.

#include "browser/NativeMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<TNativeMessageReader::TFrame> Frames(const QByteArray &bytes, qsizetype chunk)
{
    TNativeMessageReader reader;
    QList<TNativeMessageReader::TFrame> out;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        reader.Feed(bytes.mid(at, chunk));
        while (const auto frame = reader.Next())
            out.append(*frame);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how the rest arrives: in pieces of 1 to 256 bytes.
    const qsizetype chunk = qsizetype(data[0]) + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QList<TNativeMessageReader::TFrame> whole = Frames(bytes, qMax<qsizetype>(1, bytes.size()));
    const QList<TNativeMessageReader::TFrame> pieces = Frames(bytes, chunk);
    if (whole.size() != pieces.size())
        std::abort();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const TNativeMessageReader::TFrame &frame = whole[i];
        if (frame.length != pieces[i].length || frame.tooLong != pieces[i].tooLong
            || frame.body != pieces[i].body)
            std::abort();
        if (frame.tooLong != (frame.length > MaxBrowserMessage)
            || (!frame.tooLong && frame.body.size() != qsizetype(frame.length)))
            std::abort();
        QString error;
        QJsonValue id;
        const auto request = ParseBrowserRequest(frame.body, &error, &id);
        if (!request && error.isEmpty())
            std::abort();
        (void)FrameMessage(request ? BrowserResult(id, true) : BrowserError(id, error));
    }
    return 0;
}
