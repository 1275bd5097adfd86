/*
 * Writes history entries out as TMX or CSV and reads TMX back into rows for the translation
 * memory. An import streams the device through a TTmxReader: Read finds the root and the header's
 * source language and hands each unit to ReadUnit, which maps its languages and cuts its texts up
 * with MemoryPairs. The first failure ends the import, and the caller's list is touched just when
 * the whole file was read. The engine property name is shared by both directions, so an engine
 * survives the round trip.
 */
#include "history/Tmx.h"

#include "history/Memory.h"
#include "util/Product.h"

#include <QIODevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {

const QString EngineProperty = u"x-quillory-engine"_s;
const QString KindProperty = u"x-quillory-kind"_s;

// The Z is a quoted literal in the format, so the time has to be UTC before it is printed:
// 14:05:09 at UTC+2 ends in T120509Z.
QString TmxDate(const QDateTime &time)
{
    return time.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

} // namespace

// Writes straight to the device, so a failure can leave part of a document there; skipped is set
// even then.
bool WriteTmx(QIODevice *device, const QList<THistoryEntry> &entries, QString *error, int *skipped)
{
    int left = 0;
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(u"tmx"_s);
    xml.writeAttribute(u"version"_s, u"1.4"_s);
    // The attributes written next still belong to this element; the writer closes it when body
    // starts.
    xml.writeEmptyElement(u"header"_s);
    xml.writeAttribute(u"creationtool"_s, ProductName);
    xml.writeAttribute(u"creationtoolversion"_s, ProductVersion);
    xml.writeAttribute(u"segtype"_s, u"block"_s);
    xml.writeAttribute(u"o-tmf"_s, ProductName);
    xml.writeAttribute(u"adminlang"_s, u"en"_s);
    // A history mixes source languages, so each unit names its own below.
    xml.writeAttribute(u"srclang"_s, u"*all*"_s);
    xml.writeAttribute(u"datatype"_s, u"plaintext"_s);
    xml.writeAttribute(u"creationdate"_s, TmxDate(QDateTime::currentDateTimeUtc()));
    xml.writeStartElement(u"body"_s);
    // Oldest first, as a memory grows.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const THistoryEntry &entry = *it;
        if (entry.Source.isEmpty() || entry.Translation.isEmpty() || entry.SrcCode == u"auto"_s
            || entry.SrcCode.isEmpty() || entry.DstCode.isEmpty()) {
            ++left;
            continue;
        }
        xml.writeStartElement(u"tu"_s);
        xml.writeAttribute(u"srclang"_s, entry.SrcCode);
        xml.writeAttribute(u"creationdate"_s, TmxDate(entry.Time));
        xml.writeStartElement(u"prop"_s);
        xml.writeAttribute(u"type"_s, EngineProperty);
        xml.writeCharacters(entry.Engine);
        xml.writeEndElement();
        xml.writeStartElement(u"prop"_s);
        xml.writeAttribute(u"type"_s, KindProperty);
        xml.writeCharacters(EntryKindName(entry.Kind));
        xml.writeEndElement();
        for (const auto &[code, text] :
            {std::pair {entry.SrcCode, entry.Source}, {entry.DstCode, entry.Translation}}) {
            xml.writeStartElement(u"tuv"_s);
            xml.writeAttribute(u"xml:lang"_s, code);
            xml.writeTextElement(u"seg"_s, text);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (skipped)
        *skipped = left;
    // The writer remembers a failed write, so one check at the end covers everything above.
    if (xml.hasError()) {
        if (error)
            *error = device->errorString();
        return false;
    }
    return true;
}

namespace {

// One tuv as read: the code as the file spells it, not yet mapped, and the segment's text, empty
// when there was none.
struct TVariant
{
    QString Code;
    QString Text;
};

// Reads one device in one pass. The language function is held by reference and has to outlive the
// reader.
class TTmxReader
{
public:
    TTmxReader(QIODevice *device, const TTmxLanguages &languages)
        : FXml(device)
        , FLanguages(languages)
    { }

    // Appends rows as units are read, so after a failure the list may hold those of earlier units.
    bool Read(QList<THistoryDatabase::TMemoryRow> *rows)
    {
        FRows = rows;
        bool inTmx = false;
        while (!FXml.atEnd()) {
            const auto token = FXml.readNext();
            if (token == QXmlStreamReader::DTD)
                return Fail(u"a document type declaration is not accepted"_s);
            if (token == QXmlStreamReader::EntityReference)
                return Fail(u"an entity reference is not accepted"_s);
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = FXml.name();
            // The first element has to be tmx; later ones are matched at whatever depth they come,
            // and body is simply passed through.
            if (!inTmx) {
                if (name != u"tmx"_s)
                    return Fail(u"this is no TMX file: its root is <%1>"_s.arg(name));
                inTmx = true;
            } else if (name == u"header"_s) {
                // The fallback for units without a srclang of their own, which works because the
                // header precedes them.
                FSourceCode = FXml.attributes().value(u"srclang"_s).toString();
            } else if (name == u"tu"_s) {
                if (!ReadUnit())
                    return false;
            }
        }
        // The loop also ends on a parse error, which has to be told apart from a complete file.
        if (FXml.hasError())
            return Fail(FXml.errorString());
        if (!inTmx)
            return Fail(u"this is no TMX file"_s);
        return true;
    }

    QString Error() const { return FError; }

private:
    // Always returns false, so a caller can record the reason and leave in one statement.
    bool Fail(const QString &why)
    {
        FError = FXml.lineNumber() > 0 ? u"line %1: %2"_s.arg(FXml.lineNumber()).arg(why) : why;
        return false;
    }

    // The program's code of a TMX code: the same, or its language without
    // the region ("de-DE" as "de") when the program has that.
    bool Language(const QString &code, QString *mapped)
    {
        *mapped = FLanguages(code);
        // Only the part before the first hyphen is tried: "zh-Hant-TW" falls back to "zh", not to
        // "zh-Hant".
        if (mapped->isEmpty() && code.contains(u'-'))
            *mapped = FLanguages(code.section(u'-', 0, 0));
        if (mapped->isEmpty())
            return Fail(u"unknown language code \"%1\""_s.arg(code));
        return true;
    }

    // Entered on the unit's start tag and left, on success, at its end tag, as each branch
    // consumes its child whole; Read can then go on with the next unit. Variants are gathered
    // first because the source may come after its translations.
    bool ReadUnit()
    {
        if (++FUnits > MaxTmxUnits)
            return Fail(u"more than %1 translation units"_s.arg(MaxTmxUnits));
        QString sourceCode = FXml.attributes().value(u"srclang"_s).toString();
        if (sourceCode.isEmpty())
            sourceCode = FSourceCode;
        QString engine;
        QList<TVariant> variants;
        while (FXml.readNextStartElement()) {
            if (FXml.name() == u"prop"_s) {
                // Looked up before readElementText, which moves the reader off the start tag and
                // its attributes.
                const bool isEngine = FXml.attributes().value(u"type"_s) == EngineProperty;
                const QString value = FXml.readElementText();
                if (isEngine)
                    engine = value;
            } else if (FXml.name() == u"tuv"_s) {
                TVariant variant;
                variant.Code =
                    FXml.attributes().value(u"http://www.w3.org/XML/1998/namespace"_s, u"lang"_s).toString();
                if (variant.Code.isEmpty())
                    variant.Code = FXml.attributes().value(u"lang"_s).toString();
                if (variant.Code.isEmpty())
                    return Fail(u"a <tuv> without xml:lang"_s);
                while (FXml.readNextStartElement()) {
                    if (FXml.name() == u"seg"_s) {
                        // Inline elements lose their tags but keep their text; by default they
                        // would raise an error.
                        variant.Text = FXml.readElementText(QXmlStreamReader::IncludeChildElements);
                        if (variant.Text.size() > MaxTmxSegment)
                            return Fail(u"a segment longer than %1 characters"_s.arg(MaxTmxSegment));
                    } else {
                        FXml.skipCurrentElement();
                    }
                }
                variants.append(variant);
            } else {
                FXml.skipCurrentElement();
            }
            if (FXml.hasError())
                return Fail(FXml.errorString());
        }
        // readNextStartElement returns false at the unit's end tag and on an error alike.
        if (FXml.hasError())
            return Fail(FXml.errorString());
        // The source variant: the one in the unit's or the file's source
        // language, else the first.
        qsizetype source = 0;
        // Compares the file's own spellings, ignoring case: a srclang of "en" does not match
        // "en-US", nor does "*all*" match a language, and the first variant then serves. Of
        // several matches the last is taken.
        for (qsizetype i = 0; i < variants.size(); ++i)
            if (variants[i].Code.compare(sourceCode, Qt::CaseInsensitive) == 0)
                source = i;
        // Every code is mapped before a row is appended, so an unknown one leaves no rows of this
        // unit. codes[i] belongs to variants[i].
        QList<QString> codes;
        for (const TVariant &variant : variants) {
            QString mapped;
            if (!Language(variant.Code, &mapped))
                return false;
            codes.append(mapped);
        }
        // Variants en, de and fr with en as the source give en-de and en-fr, not de-fr. Fewer than
        // two variants give nothing.
        for (qsizetype i = 0; i < variants.size(); ++i) {
            if (i == source)
                continue;
            for (const TMemoryPair &pair : MemoryPairs(variants[source].Text, variants[i].Text))
                FRows->append({codes[source], codes[i], engine, pair});
        }
        return true;
    }

    QXmlStreamReader FXml;
    const TTmxLanguages &FLanguages;
    QList<THistoryDatabase::TMemoryRow> *FRows = nullptr;
    QString FSourceCode;
    QString FError;
    qsizetype FUnits = 0;
};

} // namespace

bool ReadTmx(QIODevice *device, const TTmxLanguages &languages, QList<THistoryDatabase::TMemoryRow> *rows,
    QString *error)
{
    // A sequential device cannot tell its total size beforehand, so size() is not compared for it.
    if (!device->isSequential() && device->size() > MaxTmxBytes) {
        if (error)
            *error = u"the file is larger than %1 MB"_s.arg(MaxTmxBytes / (1024 * 1024));
        return false;
    }
    // Rows gather here first; on success they replace what the caller's list held, on failure that
    // list stays as it was.
    QList<THistoryDatabase::TMemoryRow> read;
    TTmxReader reader(device, languages);
    if (!reader.Read(&read)) {
        if (error)
            *error = reader.Error();
        return false;
    }
    *rows = std::move(read);
    return true;
}

namespace {

// Quotes a field just when a comma, quote or line break would split it, doubling the quotes
// inside: a"b becomes "a""b".
QString CsvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

} // namespace

// Stops at the first failed write; rows already written stay on the device.
bool WriteCsv(QIODevice *device, const QList<THistoryEntry> &entries, QString *error)
{
    const auto line = [device](const QStringList &fields) {
        QStringList quoted;
        for (const QString &field : fields)
            quoted.append(CsvField(field));
        return device->write((quoted.join(u',') + u"\r\n"_s).toUtf8()) >= 0;
    };
    bool ok = line({u"time"_s, u"kind"_s, u"source language"_s, u"target language"_s, u"engine"_s,
        u"source"_s, u"translation"_s, u"name"_s, u"size"_s});
    for (const THistoryEntry &entry : entries) {
        if (!ok)
            break;
        // The fields have to keep the order of the column names above.
        ok = line({entry.Time.toUTC().toString(Qt::ISODate), EntryKindName(entry.Kind), entry.SrcCode,
            entry.DstCode, entry.Engine, entry.Source, entry.Translation, entry.Name,
            QString::number(entry.Size)});
    }
    if (!ok && error)
        *error = device->errorString();
    return ok;
}
