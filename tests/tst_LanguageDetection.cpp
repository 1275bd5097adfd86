/*
 * Checks language detection end to end: one detector, made once by CreateLanguageDetector and
 * shared by the tests, gets a text and perhaps a list of candidate codes, and the returned code,
 * sureness and runner-up language are compared with what is expected. An empty candidate list
 * stands for no restriction, so several tests run the same text both ways. Most inputs are written
 * into the data functions; the accuracy test reads its sentences from a tab-separated file and
 * judges a rate instead of single answers. When no detector was built in, the whole run is skipped
 * at the start.
 */
#include "detect/LanguageDetector.h"
#include "detect/NullDetector.h"

#include <QFile>
#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The languages the installed Apertium pairs translate between.
const QStringList PairLanguages {u"en"_s, u"es"_s, u"ca"_s, u"fr"_s, u"pt"_s};

// Two tests rely on the even split. With both languages among the candidates the answer must be
// unsure; with Spanish left out of them, English must come back although it is not the best guess.
const QString MixedEnglishSpanish =
    u"The children walked to the old library after school every Tuesday afternoon with their friends. "
    u"Los niños caminaban hacia la vieja biblioteca todos los martes por la tarde con sus amigos."_s;

// The sentences of the data file, by language.
QHash<QString, QStringList> PairSentences()
{
    // A file that cannot be opened gives an empty hash. The tests then get an empty list for each
    // code and fail on their minimum of 20 sentences, so a missing file does not pass unnoticed.
    QHash<QString, QStringList> sentences;
    QFile file(QStringLiteral(QUILLORY_TEST_DATA "/detect-sentences.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return sentences;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        // For "en", a tab and "The dog", tab is 2: left(2) gives "en" and mid(3) the sentence. A
        // line without a tab gives -1 and one that starts with a tab gives 0; both are skipped, so
        // no sentence is filed under an empty code.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0)
            sentences[line.left(tab)].append(line.mid(tab + 1));
    }
    return sentences;
}

} // namespace

// Telling the language of a text on this computer: sentences of eight words
// and more are told surely, among every language or among the candidates;
// short and mixed texts get a guess that says it is unsure.
class TestLanguageDetection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs a slot ending in _data before the slot of the same name, then calls that slot
    // once for each row. The column names and types in the two must agree, as QFETCH looks them up
    // by name at run time.
    void sentencesTold_data();
    void sentencesTold();
    void pairLanguagesTold_data();
    void pairLanguagesTold();
    void unsureTexts_data();
    void unsureTexts();
    void onlyCandidates_data();
    void onlyCandidates();
    void catalogueCodes_data();
    void catalogueCodes();
    void longTextLooksAtItsBeginning();
    void nullDetectorFindsNothing();

private:
    std::unique_ptr<TLanguageDetector> FDetector;
};

void TestLanguageDetection::initTestCase()
{
    // Skipping here, in initTestCase, makes Qt Test skip every test function, so none of them has
    // to ask again whether the detector is available.
    FDetector = CreateLanguageDetector();
    if (!FDetector->IsAvailable())
        QSKIP("built without a language detector");
}

void TestLanguageDetection::sentencesTold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("English") << u"The children walked to the old library after school every Tuesday."_s
                             << u"en"_s;
    QTest::newRow("English, two sentences")
        << u"My neighbour repairs bicycles in his garage. He never charges his friends for it."_s << u"en"_s;
    QTest::newRow("Spanish")
        << u"Los niños caminaban hacia la vieja biblioteca todos los martes por la tarde."_s << u"es"_s;
    QTest::newRow("Spanish, a question")
        << u"¿Sabes a qué hora sale el último tren hacia la ciudad?"_s << u"es"_s;
    QTest::newRow("Catalan") << u"Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda."_s
                             << u"ca"_s;
    QTest::newRow("Catalan, two sentences")
        << u"El meu veí arregla bicicletes al seu garatge. Mai no cobra res als seus amics."_s << u"ca"_s;
    QTest::newRow("French")
        << u"Les enfants marchaient vers la vieille bibliothèque chaque mardi après l'école."_s << u"fr"_s;
    QTest::newRow("French, two sentences")
        << u"Mon voisin répare des vélos dans son garage. Il ne fait jamais payer ses amis."_s << u"fr"_s;
    QTest::newRow("Portuguese")
        << u"As crianças caminhavam até a velha biblioteca todas as terças-feiras à tarde."_s << u"pt"_s;
    QTest::newRow("Portuguese, two sentences")
        << u"O meu vizinho conserta bicicletas na sua garagem. Ele nunca cobra nada aos amigos."_s << u"pt"_s;
}

void TestLanguageDetection::sentencesTold()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    // The empty list leaves the choice open to every language; the second pass narrows it to the
    // five pair languages. Both must give the same code and be sure of it.
    for (const QStringList &candidates : {QStringList(), PairLanguages}) {
        const TDetection found = FDetector->Detect(text, candidates);
        QCOMPARE(found.Code, code);
        // The message is the candidate list, which tells which of the two passes was unsure; it is
        // empty for the unrestricted one.
        QVERIFY2(found.Sure, qPrintable(candidates.join(u',')));
    }
}

void TestLanguageDetection::pairLanguagesTold_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("sentences");
    const QHash<QString, QStringList> sentences = PairSentences();
    // The rows come from PairLanguages and not from the keys of the file, so a language the file
    // lacks still gets a row, with an empty list that fails.
    for (const QString &code : PairLanguages)
        QTest::newRow(qPrintable(code)) << code << sentences.value(code);
}

// Sentences of eight words or more in each language the installed pairs
// translate from: at least 95 % are told right among those languages, and
// as many among every language.
void TestLanguageDetection::pairLanguagesTold()
{
    QFETCH(QString, code);
    QFETCH(QStringList, sentences);
    // Comes before the rate is worked out: it rules out a division by zero and keeps a single miss
    // from weighing more than 5 %.
    QVERIFY(sentences.size() >= 20);
    for (const QStringList &candidates : {PairLanguages, QStringList()}) {
        QStringList wrong;
        for (const QString &sentence : std::as_const(sentences)) {
            // Guards the data, not the detector: a sentence that is too short would pull the rate
            // down for a reason that has nothing to do with detection.
            QVERIFY2(sentence.split(u' ', Qt::SkipEmptyParts).size() >= 8, qPrintable(sentence));
            const TDetection found = FDetector->Detect(sentence, candidates);
            // Only the code counts here; an unsure answer with the right code is still right.
            if (found.Code != code)
                wrong.append(found.Code + u": "_s + sentence);
        }
        // With 20 sentences, one wrong gives 100 * 19 / 20 = 95, which still passes, and two wrong
        // give 90, which fails.
        const double right = 100.0 * double(sentences.size() - wrong.size()) / double(sentences.size());
        QVERIFY2(right >= 95.0,
            qPrintable(u"%1 % right among %2; wrong: %3"_s.arg(right).arg(
                candidates.isEmpty() ? u"all"_s : candidates.join(u','), wrong.join(u" | "_s))));
    }
}

void TestLanguageDetection::unsureTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one word") << u"Hola"_s;
    QTest::newRow("three words") << u"the old house"_s;
    // Seven words, one below the eight from which a sentence has to be told surely.
    QTest::newRow("seven words") << u"The dog is big and very old."_s;
    QTest::newRow("half English, half Spanish") << MixedEnglishSpanish;
    // Ten pieces between spaces but not one letter, so counting pieces alone must not make the
    // answer sure.
    QTest::newRow("digits and signs") << u"12 + 30 = 42; 7 * 6 = 42"_s;
}

void TestLanguageDetection::unsureTexts()
{
    QFETCH(QString, text);
    const TDetection found = FDetector->Detect(text, PairLanguages);
    QVERIFY2(!found.Sure, qPrintable(found.Code));
    // No answer at all is allowed for an unsure text, but a guess has to come from the candidates.
    if (!found.Code.isEmpty())
        QVERIFY(PairLanguages.contains(found.Code));
}

void TestLanguageDetection::onlyCandidates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("code"); // empty: none of them
    QTest::addColumn<QString>("other");
    // Galician is close to both candidates, which makes it tempting to answer one of them. The
    // code must stay empty and the language be named in Other.
    QTest::newRow("Galician among Spanish and Portuguese")
        << u"Os nenos camiñaban cara á vella biblioteca todos os martes pola tarde."_s
        << QStringList {u"es"_s, u"pt"_s} << QString() << u"gl"_s;
    QTest::newRow("German among the pairs' languages")
        << u"Die Kinder gingen jeden Dienstag nach der Schule in die alte Bibliothek."_s << PairLanguages
        << QString() << u"de"_s;
    // The same sentence is told surely as Spanish in sentencesTold; here Spanish is not asked for,
    // so it may appear in Other but not as the answer.
    QTest::newRow("Spanish, only Catalan and English asked")
        << u"Los niños caminaban hacia la vieja biblioteca todos los martes por la tarde."_s
        << QStringList {u"ca"_s, u"en"_s} << QString() << u"es"_s;
    QTest::newRow("English, second guess of a mixed text")
        << MixedEnglishSpanish << QStringList {u"en"_s, u"fr"_s} << u"en"_s << QString();
}

// Only the candidates are answered, and a candidate that is not the best
// guess is unsure; with none of them, the language the text looks like.
void TestLanguageDetection::onlyCandidates()
{
    QFETCH(QString, text);
    QFETCH(QStringList, candidates);
    QFETCH(QString, code);
    QFETCH(QString, other);
    const TDetection found = FDetector->Detect(text, candidates);
    QCOMPARE(found.Code, code);
    // Holds for each row, whether the answer is a lesser guess or none of the candidates fits.
    QVERIFY(!found.Sure);
    QCOMPARE(found.Other, other);
}

void TestLanguageDetection::catalogueCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("simplified Chinese")
        << u"我们明天早上八点在火车站见面，然后一起去博物馆参观。"_s << u"zh-CN"_s;
    QTest::newRow("traditional Chinese")
        << u"我們明天早上八點在火車站見面，然後一起去博物館參觀。"_s << u"zh-TW"_s;
    // "iw" is the older ISO 639 code for Hebrew, where newer lists have "he"; the test pins the
    // older one.
    QTest::newRow("Hebrew") << u"הילדים הלכו לספרייה הישנה אחרי בית הספר בכל יום שלישי בערב."_s << u"iw"_s;
    QTest::newRow("Norwegian")
        << u"Barna gikk til det gamle biblioteket etter skolen hver tirsdag ettermiddag."_s << u"no"_s;
}

// The answer is the catalogue's code, also where CLD2 writes it otherwise.
void TestLanguageDetection::catalogueCodes()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(FDetector->Detect(text).Code, code);
    // Passing the expected code as the sole candidate shows that candidates are matched in the
    // same spelling as the answers. Otherwise a candidate such as "zh-TW" would be turned down.
    QCOMPARE(FDetector->Detect(text, {code}).Code, code);
}

// A text of megabytes is told by its beginning.
void TestLanguageDetection::longTextLooksAtItsBeginning()
{
    QString text;
    // The size counts UTF-16 units. The sentence has 77 with its final space, so the loop appends
    // it about 54,000 times.
    while (text.size() < 4 * 1024 * 1024)
        text += u"Los niños caminaban hacia la vieja biblioteca todos los martes por la tarde. "_s;
    const TDetection found =
        FDetector->Detect(text + u"The end of the text is English, but nobody reads it."_s);
    QCOMPARE(found.Code, u"es"_s);
    QVERIFY(found.Sure);
}

void TestLanguageDetection::nullDetectorFindsNothing()
{
    const TNullDetector none;
    QVERIFY(!none.IsAvailable());
    // Nine words, long enough for a real detector to be sure, so the empty answer comes from the
    // detector and not from the text.
    const TDetection found = none.Detect(u"The children walked to the old library after school."_s);
    QCOMPARE(found.Code, QString());
    QVERIFY(!found.Sure);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLanguageDetection)
#include "tst_LanguageDetection.moc"
