#pragma once

#include <QString>

// Our own reader of the Rich Text Format: RTF in (as text: characters above
// ASCII stand for themselves), its plain text out.
// Paragraphs and line breaks become LF, tabs and table cells TAB, rows LF;
// destinations that hold no body text (font, colour and style tables,
// document information, pictures, headers and footers, field instructions,
// anything marked \*) are skipped, field results kept. Characters come from
// \uN (with \ucN skipping) and from \'hh in the document's code page
// (\ansicpg). Damaged input gives what could be read.
QString RtfToText(QStringView rtf);

// Whether a text is RTF: it begins with "{\rtf" or "{urtf", in any case.
bool IsRtf(QStringView text);
