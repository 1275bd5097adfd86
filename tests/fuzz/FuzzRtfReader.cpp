// Fuzz target for the RTF reader and the reading of source files: bytes in,
// as a file would give them.

#include "text/RtfReader.h"
#include "text/SourceFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)SourceTextFromBytes(bytes);
    (void)RtfToText(QString::fromLatin1(bytes));
    return 0;
}
