#pragma once

#include <QString>

// The sentences of a text, found one at a time from where the last one
// ended: a text of any length costs no more than the sentence at hand, so
// that speaking megabytes starts as soon as speaking a line.
class TSentenceCursor
{
public:
    // A sentence longer than this is cut after its last space before it
    // (anywhere, in a text without spaces): a speech service takes it whole.
    static constexpr qsizetype MaxChars = 400;

    explicit TSentenceCursor(QString text = {});

    // The next sentence that has a letter or a digit to say, without the
    // white space around it; empty when the text is done.
    QString Next();
    bool AtEnd() const { return FPos >= FText.size(); }
    // Where in the text the next sentence is looked for.
    qsizetype Position() const { return FPos; }

private:
    // The end of the sentence that starts at FPos.
    qsizetype SentenceEnd() const;

    QString FText;
    qsizetype FPos = 0;
};
