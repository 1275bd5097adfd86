#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Where a translation came from: the Text page's Translate, a document in
// the source pane, the translate hotkey on a selection, the clipboard watch,
// the browser, a worksheet run, quillory-cli.
enum class TEntryKind
{
    Text,
    Document,
    Selection,
    Clipboard,
    Browser,
    Worksheet,
    CommandLine,
};

// The kind's name as stored and shown: "text", "document", ...
QString EntryKindName(TEntryKind kind);
// The kind of a stored name; Text for a name that is none of them.
TEntryKind ParseEntryKind(const QString &name);

// What a translation is to be kept as: its kind, and for a document or a
// worksheet run the name it goes by. A secret (what a password manager
// marked so) is never kept.
struct THistoryNote
{
    TEntryKind Kind = TEntryKind::Text;
    QString Name;
    bool Secret = false;
};

// One translation kept in the history. A document or a worksheet run is
// kept as its name and size (characters of its source); its texts are empty.
struct THistoryEntry
{
    qint64 Id = 0; // given by the database
    QDateTime Time;
    TEntryKind Kind = TEntryKind::Text;
    QString SrcCode;
    QString DstCode;
    QString Engine;
    QString Source;
    QString Translation;
    QString Name;
    qint64 Size = 0;
};

// One piece of a text looked up in the translation memory: the whole piece,
// trimmed, and its lines, trimmed, each of which may be found instead.
struct TMemoryQuery
{
    QString Whole;
    QStringList Lines;
};

// What the memory gave for a piece: its whole translation, or one for each
// of its lines; empty when neither was found.
struct TMemoryAnswer
{
    QString Whole;
    QStringList Lines;
    bool Found() const { return !Whole.isEmpty() || !Lines.isEmpty(); }
};

// One pair of the translation memory: a source line and its translation
// between two languages by one engine.
struct TMemoryPair
{
    QString Source;
    QString Translation;
};
