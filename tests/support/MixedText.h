#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// A text of about size characters as people write them: lines of every
// length, some too long for one request, blank lines, indents, trailing
// spaces, letters outside ASCII, markup characters, and a word too long for
// any request in the middle of a line.
inline QString MixedText(qsizetype size)
{
    using namespace Qt::StringLiterals;
    QRandomGenerator random(20261216);
    const QStringList words = {u"the"_s, u"tree"_s, u"über"_s, u"日本"_s, u"x&y"_s, u"<tag>"_s, u"a"_s,
        u"longer-word"_s, u"line"_s, u"number"_s};
    QString text;
    int line = 0;
    while (text.size() < size) {
        ++line;
        if (line % 13 == 0) {
            text += u'\n';
            continue;
        }
        if (line % 31 == 0)
            text += u"    "_s;
        const int count = int(random.bounded(line % 47 == 0 ? 1200 : 25));
        for (int w = 0; w < count; ++w)
            text += words[random.bounded(int(words.size()))] + u' ';
        if (line == 500)
            text += QString(3000, u'w') + u" and more words"_s;
        text += u"line %1"_s.arg(line);
        if (line % 7 == 0)
            text += u"  "_s;
        text += line % 5 == 0 ? u"\r\n"_s : u"\n"_s;
    }
    return text;
}
