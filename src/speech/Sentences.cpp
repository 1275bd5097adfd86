#include "speech/Sentences.h"

#include <QTextBoundaryFinder>

#include <utility>

namespace {

bool HasSomethingToSay(QStringView sentence)
{
    for (const QChar c : sentence)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

} // namespace

TSentenceCursor::TSentenceCursor(QString text)
    : FText(std::move(text))
{ }

qsizetype TSentenceCursor::SentenceEnd() const
{
    // Only a window of the text is looked at: twice the longest sentence,
    // so that one cut short still ends at a boundary found in full.
    const qsizetype window = qMin(FText.size() - FPos, 2 * MaxChars);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, FText.constData() + FPos, window);
    finder.setPosition(0);
    qsizetype end = finder.toNextBoundary();
    if (end <= 0)
        end = window;
    if (end > MaxChars) {
        end = MaxChars;
        for (qsizetype i = MaxChars; i > MaxChars / 2; --i)
            if (FText[FPos + i - 1].isSpace()) {
                end = i;
                break;
            }
    }
    return FPos + end;
}

QString TSentenceCursor::Next()
{
    while (FPos < FText.size()) {
        const qsizetype end = SentenceEnd();
        const QStringView sentence = QStringView(FText).sliced(FPos, end - FPos).trimmed();
        FPos = end;
        if (HasSomethingToSay(sentence))
            return sentence.toString();
    }
    return {};
}
