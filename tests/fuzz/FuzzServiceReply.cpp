// Fuzz target for everything a reply of the translation service goes through:
// the content decoding, then the reading of the translation.

#include "http/ContentDecoding.h"
#include "http/ServiceReply.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first byte picks the content coding, as a server would name it.
    static const QByteArray codings[] = {"", "gzip", "deflate", "identity", "gzip, deflate"};
    const QByteArray coding = size > 0 ? codings[data[0] % 5] : QByteArray();
    const auto decoded = DecodeContent(body.mid(1), coding, 1024 * 1024);
    if (decoded) {
        (void)ServiceReply::ExtractTranslation(*decoded);
        (void)ServiceReply::ReadReply(*decoded);
    }
    (void)ServiceReply::ExtractTranslation(body);
    (void)ServiceReply::ReadReply(body, "application/json");
    return 0;
}
