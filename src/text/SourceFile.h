#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files as the panes take them in and write them out.

// The text of a file's bytes: by the byte-order mark UTF-16 LE, UTF-16 BE
// or UTF-8 (the mark is not part of the text); without one, UTF-8, the
// locale's encoding; bytes that are not valid UTF-8 are read as Windows-1252,
// so no byte is lost or replaced. Without a mark, text whose first 4 KB have
// a NUL in every other byte is UTF-16 of that order.
QString DecodeTextFile(const QByteArray &bytes);
// The offset in bytes of the NUL that ends the text of a file's bytes (a NUL
// byte, or a NUL character of UTF-16 text); -1 when there is none.
qsizetype TextEndingNulOffset(const QByteArray &bytes);

// Whether a file is loaded as an HTML document: its extension, upper-cased,
// contains "HTM" (.htm, .html, .shtml, .xhtml, .mhtml).
bool IsHtmlFileName(const QString &fileName);

// Split into lines (at CR, LF, U+2028, CR LF being one break, a NUL ending
// the text) and joined again with CR LF after every line.
QString JoinLinesCrLf(QStringView text);

// The text a non-HTML file puts in the source pane: decoded, its lines
// joined with CR LF, RTF turned into its plain text, lines joined again.
// Nothing when the file is not there (a folder does not count) or cannot
// be read.
std::optional<QString> ReadSourceText(const QString &fileName, QString *error = nullptr);
// The same for bytes read elsewhere (standard input).
QString SourceTextFromBytes(const QByteArray &bytes);

// The saved file format: the mark FF FE, then the content's lines in UTF-16
// LE, each followed by CR LF.
QByteArray EncodeSavedText(const QString &content);
// Writes it so that a failed or broken-off save never leaves a truncated
// file in place of the old one; error gets the system's reason.
bool SaveTextFile(const QString &fileName, const QString &content, QString *error = nullptr);

// The folder part of a file name, ending with its separator.
QString FolderOf(const QString &fileName);
