// Figures of the language detection on this computer, which runs on the
// thread that asks for it: a sentence, a page, and a text of megabytes, of
// which only the beginning is looked at; and how many sentences of the
// tests' data file are told a second, against the target.

#include "detect/LanguageDetector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

template<typename F> double MedianMs(int runs, F &&work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString Repeated(const QString &sentence, qsizetype chars)
{
    QString text;
    while (text.size() < chars)
        text += sentence;
    return text;
}

// The sentences of the tests' data file.
QStringList DataSentences()
{
    QStringList sentences;
    QFile file(QStringLiteral(QUILLORY_TEST_DATA "/detect-sentences.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return sentences;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'#') && line.contains(u'\t'))
            sentences.append(line.section(u'\t', 1));
    return sentences;
}

} // namespace

int main()
{
    const std::unique_ptr<TLanguageDetector> detector = CreateLanguageDetector();
    if (!detector->IsAvailable()) {
        std::printf("built without a language detector\n");
        return 0;
    }
    const QString sentence = u"Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda. "_s;
    const QStringList among {u"en"_s, u"es"_s, u"ca"_s, u"fr"_s, u"pt"_s};
    const std::pair<const char *, qsizetype> sizes[] = {
        {"a sentence", sentence.size()}, {"4 KB", 4 * 1024}, {"64 KB", 64 * 1024}, {"4 MB", 4 * 1024 * 1024}};
    for (const auto &[name, chars] : sizes) {
        const QString text = Repeated(sentence, chars);
        const double ms = MedianMs(25, [&] { detector->Detect(text, among); });
        std::printf("detect %-10s %8.3f ms\n", name, ms);
    }

    const QStringList sentences = DataSentences();
    if (sentences.isEmpty()) {
        std::printf("no sentences in the data file\n");
        return 0;
    }
    constexpr int Rounds = 100;
    const double ms = MedianMs(5, [&] {
        for (int round = 0; round < Rounds; ++round)
            for (const QString &sentence : sentences)
                detector->Detect(sentence, among);
    });
    const double perSecond = double(Rounds * sentences.size()) / (ms / 1000.0);
    std::printf("detect sentences %10.0f a second   (target: over 10000)\n", perSecond);
    return 0;
}
