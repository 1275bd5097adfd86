/*
 * Turns the bytes of a file into text and text back into the bytes of a saved file.
 * ReadSourceText() hands what it read to SourceTextFromBytes(), where DecodeTextFile() picks the
 * encoding from a mark, a pattern of NULs or a trial as UTF-8, before line ends are unified and
 * RTF is reduced to its text. Saving takes the way back through EncodeSavedText() and leaves the
 * replacing of the file to WriteFileAtomically().
 */
#include "text/SourceFile.h"

#include "text/CodePages.h"
#include "text/RtfReader.h"
#include "util/AtomicFile.h"
#include "util/TextLines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    // An odd last byte is dropped: 5 bytes give 2 characters.
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto a = uchar(bytes[2 * i]);
        const auto b = uchar(bytes[2 * i + 1]);
        // The bytes 41 00 give U+0041 in little-endian order and U+4100 in big-endian order.
        out[i] = QChar(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return out;
}

enum class TUnmarkedUtf16
{
    None,
    LittleEndian,
    BigEndian,
};

// Text without a byte-order mark whose first 4 KB have a NUL in every other
// byte is UTF-16 of that order; the NULs would otherwise end it at once.
TUnmarkedUtf16 UnmarkedUtf16(QByteArrayView bytes)
{
    // Rounded down to an even length because the loop reads pairs; a single byte leaves nothing to
    // judge.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1));
    if (head.isEmpty())
        return TUnmarkedUtf16::None;
    bool oddNul = true, evenNul = true, allNul = true;
    for (qsizetype i = 0; i < head.size(); i += 2) {
        // A flag survives when each pair has its NUL on that side: 41 00 42 00 keeps oddNul, which
        // means little-endian.
        evenNul = evenNul && head[i] == 0;
        oddNul = oddNul && head[i + 1] == 0;
        allNul = allNul && head[i] == 0 && head[i + 1] == 0;
    }
    // Nothing but NULs would fit both orders, so it decides for neither.
    if (allNul)
        return TUnmarkedUtf16::None;
    if (oddNul)
        return TUnmarkedUtf16::LittleEndian;
    if (evenNul)
        return TUnmarkedUtf16::BigEndian;
    return TUnmarkedUtf16::None;
}

} // namespace

qsizetype TextEndingNulOffset(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    qsizetype start = 0;
    bool utf16 = true;
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF"))
        start = 2;
    else if (UnmarkedUtf16(view) == TUnmarkedUtf16::None)
        utf16 = false;
    if (!utf16)
        return view.indexOf('\0');
    // Steps by whole characters, so the NUL halves of two neighbours are not taken for an end. The
    // offset includes the mark: FF FE 41 00 00 00 gives 4.
    for (qsizetype i = start; i + 1 < view.size(); i += 2)
        if (view[i] == 0 && view[i + 1] == 0)
            return i;
    return -1;
}

QString DecodeTextFile(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE"))
        return DecodeUtf16(view.sliced(2), false);
    if (view.startsWith("\xFE\xFF"))
        return DecodeUtf16(view.sliced(2), true);
    switch (UnmarkedUtf16(view)) {
    case TUnmarkedUtf16::LittleEndian:
        return DecodeUtf16(view, false);
    case TUnmarkedUtf16::BigEndian:
        return DecodeUtf16(view, true);
    case TUnmarkedUtf16::None:
        break;
    }
    // With a UTF-8 mark there is no fallback to Windows-1252; invalid bytes become replacement
    // characters.
    if (view.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(view.sliced(3));
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. The result has to be stored as a QString before hasError() is asked, because decode()
    // converts only then.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return DecodeWindows1252(view);
}

bool IsHtmlFileName(const QString &fileName)
{
    // Looks at the last part of the path alone, so a folder named a.html does not make its files
    // HTML.
    const QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    return dot >= 0 && base.mid(dot + 1).toUpper().contains(u"HTM"_s);
}

QString JoinLinesCrLf(QStringView text)
{
    QString out;
    // A guess at the room for line ends: 1600 characters reserve 1700, and beyond that the string
    // grows by itself.
    out.reserve(text.size() + text.size() / 16);
    for (QStringView line : SplitTextLines(text))
        out.append(line).append(u"\r\n");
    return out;
}

std::optional<QString> ReadSourceText(const QString &fileName, QString *error)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        if (error)
            *error =
                info.isDir() ? u"%1: is a directory"_s.arg(fileName) : u"%1: no such file"_s.arg(fileName);
        return std::nullopt;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"%1: %2"_s.arg(fileName, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so without this check a partly read file
    // would pass as complete.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = u"%1: %2"_s.arg(fileName, file.errorString());
        return std::nullopt;
    }
    return SourceTextFromBytes(bytes);
}

QString SourceTextFromBytes(const QByteArray &bytes)
{
    QString text = JoinLinesCrLf(DecodeTextFile(bytes));
    if (IsRtf(text))
        text = RtfToText(text);
    // RtfToText() ends its lines with LF, so they are joined once more to get CR LF.
    return JoinLinesCrLf(text);
}

QByteArray EncodeSavedText(const QString &content)
{
    const QString lines = JoinLinesCrLf(content);
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + lines.size() * 2);
    for (QChar c : lines) {
        // Low byte first: U+20AC is stored as AC 20.
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

bool SaveTextFile(const QString &fileName, const QString &content, QString *error)
{
    // A replaced file keeps its permissions; a new one gets the usual ones.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo::exists(fileName)) {
        permissions = QFile::permissions(fileName);
    } else {
        // The umask can be read only by setting it, so it is put back at once. It has to be
        // applied here because the permissions are later set with fchmod(), which ignores it: a
        // mask of 022 turns 0666 into 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t mode = 0666 & ~mask;
        permissions |= (mode & S_IRGRP) ? QFileDevice::ReadGroup : QFileDevice::Permissions();
        permissions |= (mode & S_IWGRP) ? QFileDevice::WriteGroup : QFileDevice::Permissions();
        permissions |= (mode & S_IROTH) ? QFileDevice::ReadOther : QFileDevice::Permissions();
        permissions |= (mode & S_IWOTH) ? QFileDevice::WriteOther : QFileDevice::Permissions();
    }
    return WriteFileAtomically(fileName, EncodeSavedText(content), permissions, error);
}

QString FolderOf(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    // The slash is kept, so /a/b.txt gives /a/, and a bare name gives an empty string.
    return slash < 0 ? QString() : fileName.left(slash + 1);
}
