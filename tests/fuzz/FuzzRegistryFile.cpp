// Fuzz target for the reader of the settings file: any bytes parse, and what
// is written back reads back as the same keys and values.

#include "options/RegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString Root = QStringLiteral("HKEY_CURRENT_USER");

// Order counts: keys and values are compared position by position, so a file written back in
// another order is a difference. The sizes are compared first, which keeps the index into b within
// range.
bool SameValues(const TRegistryFile &a, const TRegistryFile &b)
{
    if (a.Keys.size() != b.Keys.size())
        return false;
    for (qsizetype i = 0; i < a.Keys.size(); ++i) {
        const TRegKeyData &x = a.Keys[i];
        const TRegKeyData &y = b.Keys[i];
        if (x.Path != y.Path || x.Values.size() != y.Values.size())
            return false;
        for (qsizetype j = 0; j < x.Values.size(); ++j) {
            if (x.Values[j].Name != y.Values[j].Name || x.Values[j].Type != y.Values[j].Type
                || x.Values[j].Data != y.Values[j].Data)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Bad lines are expected from arbitrary bytes, so this list is not checked; the one from the
    // second parse must be empty, since Serialize wrote that text.
    QStringList badLines;
    TRegistryFile file = TRegistryFile::Parse(bytes, Root, &badLines);
    for (const TRegKeyData &key : std::as_const(file.Keys)) {
        (void)file.KeyExists(key.Path);
        (void)file.SubkeyNames(key.Path);
        for (const TRegValue &value : key.Values)
            (void)RegistryDataText(value.Data);
    }
    QStringList again;
    const TRegistryFile read = TRegistryFile::Parse(file.Serialize(Root), Root, &again);
    if (!again.isEmpty() || !SameValues(file, read))
        std::abort();
    if (!file.Keys.isEmpty()) {
        // A copy, because the calls below change the list the path comes from. The new subkey
        // gives DeleteKey a key with something beneath it. This follows the comparison, which
        // needs the file as parsed.
        const QString path = file.Keys.constFirst().Path;
        file.CreateKey(path + QStringLiteral("\\below"));
        file.DeleteKey(path);
        (void)file.Serialize(Root);
    }
    return 0;
}
