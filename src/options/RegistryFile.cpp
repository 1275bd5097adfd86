/*
 * Turns registry export text into a list of keys with typed values and back again. Parse brings
 * the bytes to UTF-8, joins continued hex lines, and walks the result line by line: a section line
 * selects a key, and the value lines after it fill that key. Serialize writes the same structure
 * out, picking for each value a notation that Parse reads back to the same bytes. The lookup and
 * edit methods work on the one list Keys, whose paths are relative to the root, with the empty
 * path for the root itself. Names match without regard to case but keep the spelling first stored.
 */
#include "options/RegistryFile.h"

#include "text/CodePages.h"

#include <QHash>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True for keys at any depth under the ancestor, not for the ancestor itself unless that is empty.
// The backslash test keeps "Soft\Foobar" from counting as below "Soft\Foo".
bool IsBelow(const QString &path, const QString &ancestor)
{
    return ancestor.isEmpty()
        || (path.size() > ancestor.size() && path.at(ancestor.size()) == u'\\'
            && SameName(path.left(ancestor.size()), ancestor));
}

QByteArray Escape(const QString &text)
{
    // Working on bytes is sound here: in UTF-8 a quote or backslash byte never occurs inside a
    // longer sequence.
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains('\\') && !utf8.contains('"'))
        return utf8;
    QByteArray out;
    for (const char ch : utf8) {
        if (ch == '\\' || ch == '"')
            out += '\\';
        out += ch;
    }
    return out;
}

// A quoted token starting at text[pos]; pos ends after the closing quote.
bool ReadQuoted(const QByteArray &text, qsizetype &pos, QString *out)
{
    if (pos >= text.size() || text[pos] != '"')
        return false;
    // Most texts hold no escapes: they are taken in one piece.
    const qsizetype close = text.indexOf('"', pos + 1);
    // With a backslash in the span, the quote found may itself be escaped, as in "a\"b", so the
    // loop below has to find the real end.
    if (close > pos) {
        const QByteArrayView span(text.constData() + pos + 1, close - pos - 1);
        if (!span.contains('\\')) {
            *out = QString::fromUtf8(span);
            pos = close + 1;
            return true;
        }
    }
    QByteArray raw;
    for (++pos; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (ch == '\\') {
            // The character after a backslash is taken as it stands, whichever it is; a backslash
            // at the very end leaves the token unclosed and fails.
            if (++pos >= text.size())
                return false;
            raw += text[pos];
        } else if (ch == '"') {
            ++pos;
            *out = QString::fromUtf8(raw);
            return true;
        } else {
            raw += ch;
        }
    }
    return false;
}

bool ParseHexBytes(const QByteArray &text, QByteArray *out)
{
    out->clear();
    const QByteArray trimmed = text.trimmed();
    // "hex:" with nothing after it is a valid value of zero bytes.
    if (trimmed.isEmpty())
        return true;
    for (const QByteArray &part : trimmed.split(',')) {
        const QByteArray byte = part.trimmed();
        bool ok = false;
        const uint value = byte.toUInt(&ok, 16);
        // One or two digits are accepted for a byte. An empty part, as a trailing comma gives,
        // fails the whole value.
        if (!ok || byte.size() > 2 || value > 0xFF)
            return false;
        *out += char(value);
    }
    return true;
}

QByteArray HexBytes(const QByteArray &data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        // Without the cast to uchar a byte from 0x80 up would be sign-extended where char is
        // signed. The padding turns 0xA into "0a".
        out += QByteArray::number(uchar(data[i]), 16).rightJustified(2, '0');
    }
    return out;
}

// A text can be written between quotes when it reads back the same.
bool Quotable(const TRegValue &value)
{
    const QByteArray &d = value.Data;
    // The data must be whole UTF-16 units ending in a zero unit, since reading a quoted text
    // always puts that terminator back.
    if (d.size() < 2 || d.size() % 2 || d.at(d.size() - 1) || d.at(d.size() - 2))
        return false;
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(d.constData()), d.size() / 2 - 1);
    // A line break inside the quotes would split the value over two lines of the file, so control
    // characters send the text to the hex form.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.isSurrogate())
            return false;
    // Catches what the conversion itself alters, such as a leading byte-order mark that fromUtf16
    // drops.
    return RegistryTextData(text) == d;
}

bool ParseValue(const QByteArray &line, TRegValue *value)
{
    qsizetype pos = 0;
    // An unquoted @ stands for the key's default value, which is held under the empty name.
    if (line.startsWith('@')) {
        value->Name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, &value->Name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    const QByteArray rest = line.mid(pos + 1).trimmed();
    if (rest.startsWith('"')) {
        qsizetype p = 0;
        QString text;
        // Text left over after the closing quote makes the line invalid rather than being dropped.
        if (!ReadQuoted(rest, p, &text) || p != rest.size())
            return false;
        value->Type = REG_SZ;
        value->Data = RegistryTextData(text);
        return true;
    }
    if (rest.startsWith("dword:")) {
        bool ok = false;
        const QByteArray digits = rest.mid(6);
        const uint number = digits.toUInt(&ok, 16);
        // Exactly eight digits are required. "dword:0000000a" is stored as the bytes 0A 00 00 00,
        // whatever the byte order of the machine.
        if (!ok || digits.size() != 8)
            return false;
        value->Type = REG_DWORD;
        value->Data.resize(4);
        qToLittleEndian<quint32>(number, value->Data.data());
        return true;
    }
    if (rest.startsWith("hex:")) {
        value->Type = REG_BINARY;
        return ParseHexBytes(rest.mid(4), &value->Data);
    }
    if (rest.startsWith("hex(")) {
        const qsizetype close = rest.indexOf("):");
        bool ok = false;
        // The type is itself hexadecimal and starts after the four characters of "hex(". With no
        // "):" or nothing between the brackets, ok stays false and the line is refused.
        const uint type = close > 4 ? rest.mid(4, close - 4).toUInt(&ok, 16) : 0;
        if (!ok)
            return false;
        value->Type = type;
        return ParseHexBytes(rest.mid(close + 2), &value->Data);
    }
    return false;
}

// The file's text as UTF-8. The registry editor exports UTF-16 with a
// byte-order mark; REGEDIT4 files are written in the ANSI code page, so a line
// that is not UTF-8 is read as Windows-1252 rather than losing its letters.
QByteArray Utf8Text(const QByteArray &text)
{
    const QByteArrayView view(text);
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        const bool big = view.startsWith("\xFE\xFF");
        // Half the bytes, less the unit taken by the mark: 10 bytes give 4 characters. An odd last
        // byte is ignored.
        QString out(view.size() / 2 - 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < out.size(); ++i) {
            const auto a = uchar(view[2 + 2 * i]);
            const auto b = uchar(view[3 + 2 * i]);
            out[i] = QChar(char16_t(big ? (a << 8 | b) : (b << 8 | a)));
        }
        return out.toUtf8();
    }
    // The mark has to go, or the first line would not be recognised as the header.
    const QByteArrayView body = view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view;
    if (body.isValidUtf8())
        return body.toByteArray();
    QByteArray out;
    out.reserve(body.size() + body.size() / 8);
    qsizetype start = 0;
    // Start may equal the size: text ending in a line break has one last, empty piece. The step
    // past the end then stops the loop.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        const QByteArrayView line = body.sliced(start, end - start);
        out += line.isValidUtf8() ? line.toByteArray() : DecodeWindows1252(line).toUtf8();
        if (end < body.size())
            out += '\n';
        start = end + 1;
    }
    return out;
}

// The key of a section, made with the keys above it when missing; a large
// store has too many keys to look each up one by one.
qsizetype KeyIndex(TRegistryFile &file, QHash<QString, qsizetype> &index, const QString &path)
{
    // For "Software\Quillory" this finds or adds "Software" first, then the full path. The result
    // is a position rather than a pointer, because appending to Keys can move its entries. The
    // index must already cover all of Keys, which holds in Parse since both start empty.
    const QStringList parts = TRegistryFile::NormalizePath(path).split(u'\\', Qt::SkipEmptyParts);
    QString current;
    const auto find = [&](const QString &p) {
        const QString folded = p.toCaseFolded();
        const auto it = index.constFind(folded);
        if (it != index.cend())
            return *it;
        file.Keys.append({p, {}});
        index.insert(folded, file.Keys.size() - 1);
        return file.Keys.size() - 1;
    };
    if (parts.isEmpty())
        return find(current);
    qsizetype at = -1;
    for (const QString &part : parts) {
        current = current.isEmpty() ? part : current + u'\\' + part;
        at = find(current);
    }
    return at;
}

} // namespace

QByteArray RegistryTextData(const QString &text)
{
    // Two bytes for each UTF-16 unit, then a zero unit: an empty text gives two zero bytes, not
    // empty data.
    QByteArray data(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    data.append(2, '\0');
    return data;
}

QString RegistryDataText(const QByteArray &data)
{
    // An odd last byte is left out, and all zero units at the end are stripped, so data stored
    // without a terminator reads just as well.
    qsizetype units = data.size() / 2;
    const auto *p = reinterpret_cast<const char16_t *>(data.constData());
    while (units > 0 && p[units - 1] == 0)
        --units;
    return QString::fromUtf16(p, units);
}

// The pointer leads into Values and is good only until that list changes. An empty name finds the
// default value.
TRegValue *TRegKeyData::FindValue(const QString &name)
{
    for (TRegValue &v : Values)
        if (SameName(v.Name, name))
            return &v;
    return nullptr;
}

const TRegValue *TRegKeyData::FindValue(const QString &name) const
{
    return const_cast<TRegKeyData *>(this)->FindValue(name);
}

QString TRegistryFile::NormalizePath(const QString &path)
{
    // Leading, trailing and doubled backslashes vanish: "\Software\\Quillory\" becomes
    // "Software\Quillory". The case is kept.
    QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    return parts.join(u'\\');
}

TRegistryFile TRegistryFile::Parse(const QByteArray &bytes, const QString &rootName, QStringList *badLines)
{
    // Parsing does not fail as a whole: a line that cannot be used is skipped, and reported when
    // badLines is given.
    const QByteArray text = Utf8Text(bytes);
    TRegistryFile file;
    TRegKeyData *key = nullptr;
    // Long hex values go on over lines that end with a backslash.
    QList<QByteArray> lines;
    QByteArray current;
    bool continuing = false;
    for (QByteArray raw : text.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        current = continuing ? current + raw.trimmed() : raw;
        continuing = current.contains("=hex") && current.endsWith('\\');
        if (continuing)
            current.chop(1);
        else
            lines.append(current);
    }
    // The text ended while a continuation was expected; what was gathered is still handed on.
    if (continuing)
        lines.append(current);

    QHash<QString, qsizetype> index; // key paths, case-folded, to their place in Keys
    QHash<QString, qsizetype> names; // value names of the current section, case-folded
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const QByteArray trimmed = line.trimmed();
        // The header counts only on the first line and is not required; further down it would be
        // reported as a bad line.
        if (trimmed.isEmpty() || trimmed.startsWith(';') || (i == 0 && trimmed == "REGEDIT4")
            || (i == 0 && trimmed.startsWith("Windows Registry Editor")))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            names.clear();
            const QString path = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2));
            const QString prefix = rootName + u'\\';
            if (SameName(path, rootName)) {
                // The pointer stays good until the next section line, as nothing else in this loop
                // appends to Keys.
                key = &file.Keys[KeyIndex(file, index, QString())];
            } else if (path.size() > prefix.size() && SameName(path.left(prefix.size()), prefix)) {
                key = &file.Keys[KeyIndex(file, index, path.mid(prefix.size()))];
            } else {
                // A section of another root: with no key selected, its value lines are reported as
                // bad too, until a section of this root follows.
                key = nullptr;
                if (badLines)
                    badLines->append(QString::fromUtf8(trimmed));
            }
            // A section may come twice in a file. The names it already holds are loaded again, so
            // that later lines replace values instead of doubling them.
            for (qsizetype v = 0; key && v < key->Values.size(); ++v)
                names.insert(key->Values[v].Name.toCaseFolded(), v);
            continue;
        }
        TRegValue value;
        if (key && ParseValue(trimmed, &value)) {
            // A name seen before in the section: the later line wins.
            const QString folded = value.Name.toCaseFolded();
            const auto seen = names.constFind(folded);
            if (seen != names.cend()) {
                TRegValue &existing = key->Values[*seen];
                existing.Type = value.Type;
                existing.Data = value.Data;
            } else {
                names.insert(folded, key->Values.size());
                key->Values.append(value);
            }
        } else if (badLines) {
            badLines->append(QString::fromUtf8(trimmed));
        }
    }
    return file;
}

QByteArray TRegistryFile::Serialize(const QString &rootName) const
{
    QByteArray out = "REGEDIT4\n";
    // Only an estimate to save reallocations; hex data takes about three characters a byte and may
    // outgrow it.
    qsizetype guess = 0;
    for (const TRegKeyData &key : Keys) {
        guess += key.Path.size() + rootName.size() + 8;
        for (const TRegValue &v : key.Values)
            guess += v.Name.size() + v.Data.size() + 16;
    }
    out.reserve(guess);
    for (const TRegKeyData &key : Keys) {
        // Keys without values get their section as well, or they would be gone after the next
        // read.
        out += "\n[" + rootName.toUtf8() + (key.Path.isEmpty() ? QByteArray() : "\\" + key.Path.toUtf8())
            + "]\n";
        for (const TRegValue &v : key.Values) {
            out += v.Name.isEmpty() ? QByteArray("@") : '"' + Escape(v.Name) + '"';
            out += '=';
            if (v.Type == REG_SZ && Quotable(v)) {
                const QString text = QString::fromUtf16(
                    reinterpret_cast<const char16_t *>(v.Data.constData()), v.Data.size() / 2 - 1);
                out += '"' + Escape(text) + '"';
            } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
                out += "dword:"
                    + QByteArray::number(qFromLittleEndian<quint32>(v.Data.constData()), 16)
                          .rightJustified(8, '0');
            } else if (v.Type == REG_BINARY) {
                out += "hex:" + HexBytes(v.Data);
            } else {
                // Also takes texts that cannot be quoted and a REG_DWORD that is not four bytes
                // long, so that type and bytes survive unchanged.
                out += "hex(" + QByteArray::number(v.Type, 16) + "):" + HexBytes(v.Data);
            }
            out += '\n';
        }
    }
    return out;
}

TRegKeyData *TRegistryFile::FindKey(const QString &path)
{
    // Finds only keys with an entry of their own: null is possible for a path that KeyExists
    // accepts because of a key below it. The pointer is good until Keys changes.
    const QString normal = NormalizePath(path);
    for (TRegKeyData &key : Keys)
        if (SameName(key.Path, normal))
            return &key;
    return nullptr;
}

const TRegKeyData *TRegistryFile::FindKey(const QString &path) const
{
    return const_cast<TRegistryFile *>(this)->FindKey(path);
}

bool TRegistryFile::KeyExists(const QString &path) const
{
    const QString normal = NormalizePath(path);
    // The root exists even when it has no entry in Keys.
    if (normal.isEmpty())
        return true;
    for (const TRegKeyData &key : Keys)
        if (SameName(key.Path, normal) || IsBelow(key.Path, normal))
            return true;
    return false;
}

TRegKeyData &TRegistryFile::CreateKey(const QString &path)
{
    const QStringList parts = NormalizePath(path).split(u'\\', Qt::SkipEmptyParts);
    QString current;
    TRegKeyData *key = FindKey(current);
    // The root gets an entry only when it is asked for itself; for a longer path, the loop
    // replaces this first result.
    if (parts.isEmpty() && !key) {
        Keys.append({current, {}});
        key = &Keys.last();
    }
    // Each missing level is added in turn, so "A\B" on an empty list adds "A" and then "A\B". The
    // reference returned is to the last level and holds until Keys next changes.
    for (const QString &part : parts) {
        current = current.isEmpty() ? part : current + u'\\' + part;
        key = FindKey(current);
        if (!key) {
            Keys.append({current, {}});
            key = &Keys.last();
        }
    }
    return *key;
}

bool TRegistryFile::DeleteKey(const QString &path)
{
    const QString normal = NormalizePath(path);
    // The root cannot be deleted, and a missing key gives false.
    if (normal.isEmpty() || !KeyExists(normal))
        return false;
    Keys.removeIf(
        [&](const TRegKeyData &key) { return SameName(key.Path, normal) || IsBelow(key.Path, normal); });
    return true;
}

QStringList TRegistryFile::SubkeyNames(const QString &path) const
{
    const QString normal = NormalizePath(path);
    QStringList names;
    for (const TRegKeyData &key : Keys) {
        if (!IsBelow(key.Path, normal))
            continue;
        // Skips the parent and its backslash: under "Software", the key "Software\Quillory\Ui"
        // leaves "Quillory\Ui", and its first part is the child.
        const QString rest = key.Path.mid(normal.isEmpty() ? 0 : normal.size() + 1);
        const QString child = rest.section(u'\\', 0, 0);
        bool known = false;
        // Several keys can share a child, perhaps in different case; the first spelling met is the
        // one listed.
        for (const QString &n : std::as_const(names))
            known = known || SameName(n, child);
        if (!known)
            names.append(child);
    }
    return names;
}
