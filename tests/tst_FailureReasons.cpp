/*
 * Checks that a failure reason worded in English by ReasonText is recognised again by
 * TranslateReason and reworded through a lookup function. One test runs nine language sections
 * against a list of reasons, one uses hand-made lookups, and one compares whole German sentences.
 * The real lookups are lambdas over a TLanguageSection built from what LoadLanguageData returns.
 */
#include "apertium/ApertiumModes.h"
#include "http/FailureReasons.h"
#include "languages/LanguageData.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The reasons a part failed, said in English by the engine and in the
// interface language by the window.
class TestFailureReasons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLanguageSaysEveryReason_data();
    void everyLanguageSaysEveryReason();
    void otherWordsPassUnchanged();
    void enginesReasonsAsTheEnginesSayThem();
};

namespace {

// Kept by hand: a reason added to TReason is not tested in the nine languages until it is listed
// here too.
const TReason AllReasons[] = {TReason::Refused, TReason::HostNotFound, TReason::NoAnswer,
    TReason::ConnectionClosed, TReason::RequestFailed, TReason::BadAddress, TReason::TooLarge,
    TReason::TimedOut, TReason::Answered, TReason::Undecodable, TReason::EmptyReply, TReason::WebPage,
    TReason::NoTranslation, TReason::ErrorObject, TReason::DamagedReply, TReason::HeaderTooLong,
    TReason::LineTooLong, TReason::Cancelled, TReason::Unreachable, TReason::ApertiumCannotDetect,
    TReason::ServerCannotDetect, TReason::PairMissing, TReason::PairMissingPackage, TReason::PipelineStuck,
    TReason::PipelineNotStarted, TReason::PipelineClosed, TReason::StageNotStarted, TReason::StageEnded,
    TReason::StageEndedSaying};

} // namespace

void TestFailureReasons::everyLanguageSaysEveryReason_data()
{
    QTest::addColumn<QString>("section");
    // The section id serves as the row name as well, so a failure names the language.
    for (const char *id : {"0407", "040C", "0C0A", "0410", "0816", "0419", "0411", "0804", "0404"})
        QTest::newRow(id) << QString::fromLatin1(id);
}

void TestFailureReasons::everyLanguageSaysEveryReason()
{
    QFETCH(QString, section);
    const auto lines = LoadLanguageData(section);
    QVERIFY(lines);
    const TLanguageSection words(*lines);
    const auto lookup = [&words](const QString &key) { return words.Value(key); };
    for (const TReason reason : AllReasons) {
        // The same three details go to each reason, whether its sentence uses them or not. That is
        // why the checks below first ask if the English contains a detail.
        const QString english = ReasonText(reason, {u"429 Too Many Requests"_s, u"eng-spa"_s, u"lt-proc"_s});
        const QString translated = TranslateReason(english, lookup);
        // TranslateReason hands the English back when the lookup has no words, so equal texts mean
        // that the section lacks this reason.
        QVERIFY2(translated != english, qPrintable(english));
        // A detail the reason carries comes through as it is.
        if (english.contains(u"429 Too Many Requests"_s))
            QVERIFY2(translated.contains(u"429 Too Many Requests"_s), qPrintable(translated));
        QVERIFY(
            !translated.contains(u"%1"_s) && !translated.contains(u"%2"_s) && !translated.contains(u"%3"_s));
        // Each detail comes through, whatever the language's order.
        for (const QString &detail : {u"eng-spa"_s, u"lt-proc"_s})
            if (english.contains(detail))
                QVERIFY2(translated.contains(detail), qPrintable(translated));
    }
}

void TestFailureReasons::otherWordsPassUnchanged()
{
    // Answers whatever key it is asked for, so unchanged text shows that the sentence matched no
    // known reason.
    const auto german = [](const QString &) { return u"Wörter"_s; };
    QCOMPARE(TranslateReason(u"something else went wrong"_s, german), u"something else went wrong"_s);
    // With no words of its own the language keeps the English.
    const QString english = ReasonText(TReason::TimedOut, {u"30"_s});
    QCOMPARE(english, u"the service did not answer within 30 s"_s);
    QCOMPARE(TranslateReason(english, [](const QString &) { return QString(); }), english);
    // The 30 is taken out of the English sentence and put where the translation has %1.
    QCOMPARE(TranslateReason(english, [](const QString &) { return u"keine Antwort in %1 s"_s; }),
        u"keine Antwort in 30 s"_s);
}

// The words the engines give for a missing pair, a stage that died and a
// server that cannot detect, said in German.
void TestFailureReasons::enginesReasonsAsTheEnginesSayThem()
{
    const auto lines = LoadLanguageData(u"0407"_s);
    QVERIFY(lines);
    const TLanguageSection words(*lines);
    const auto german = [&words](const QString &key) { return words.Value(key); };
    QCOMPARE(TranslateReason(TApertiumModes(QString()).RefusePair(u"en"_s, u"gl"_s), german),
        u"Apertium kann auf diesem Rechner nicht von en nach gl übersetzen: das Sprachpaar ist nicht "
        "installiert (Debian-Paket apertium-en-gl)"_s);
    // The last detail has parentheses of its own, inside those of the sentence, and has to come
    // through whole.
    QCOMPARE(
        TranslateReason(
            ReasonText(TReason::StageEndedSaying, {u"eng-spa"_s, u"lt-proc"_s, u"killed (x)"_s}), german),
        u"apertium eng-spa ist stehen geblieben: lt-proc wurde beendet (killed (x))"_s);
    // With "auto" as the source the refusal is about detection, not about a missing package.
    QCOMPARE(TranslateReason(TApertiumModes(QString()).RefusePair(u"auto"_s, u"es"_s), german),
        u"Apertium kann die Sprache nicht erkennen: wählen Sie die Ausgangssprache"_s);
}

QTEST_GUILESS_MAIN(TestFailureReasons)
#include "tst_FailureReasons.moc"
