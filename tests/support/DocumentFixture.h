#pragma once

#include "document/HtmlDocument.h"

#include <QFile>
#include <QString>

// A small HTML document in Windows-1252 with the pieces the document tests
// look at: a title, a style, a heading with an accented letter, text around
// an element, and an INPUT value.
inline constexpr char SourceDocument[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>Manual</title>"
    "<style>p { color: red }</style></head>\n<body>\n<h1>Caf\xE9</h1>\n"
    "<p>Hello <b>world</b> again</p><input value=\"Send\"></body></html>\n";

// The text of a file a pane saved: UTF-16 LE after its byte-order mark; empty
// when the file is missing or lacks the mark.
inline QString SavedText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE"))
        return QString();
    return QString::fromUtf16(
        reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// The elements of a tree with their attributes, an INPUT's value left out:
// what a translation must not change.
inline QString ElementTree(const THtmlNode &node)
{
    QString out;
    if (node.IsElement()) {
        out += node.LocalName();
        for (const THtmlAttribute &attribute : node.Attributes())
            if (attribute.Name != u"value")
                out += u'[' + attribute.Name + u'=' + attribute.Value + u']';
    }
    QString children;
    for (const auto &child : node.Children())
        if (child->IsElement() || child->Kind() == THtmlNode::TKind::Document)
            children += ElementTree(*child);
    return children.isEmpty() ? QString(out + u' ') : QString(out + u'(' + children + u')');
}
