#include "engine/FailureReasons.h"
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
};

namespace {

const TReason AllReasons[] = {TReason::Refused, TReason::HostNotFound, TReason::NoAnswer,
    TReason::ConnectionClosed, TReason::RequestFailed, TReason::BadAddress, TReason::TooLarge,
    TReason::TimedOut, TReason::Answered, TReason::Undecodable, TReason::EmptyReply, TReason::WebPage,
    TReason::NoTranslation, TReason::ErrorObject, TReason::LineTooLong, TReason::Cancelled};

} // namespace

void TestFailureReasons::everyLanguageSaysEveryReason_data()
{
    QTest::addColumn<QString>("section");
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
        const QString english = ReasonText(reason, {u"429 Too Many Requests"_s});
        const QString translated = TranslateReason(english, lookup);
        QVERIFY2(translated != english, qPrintable(english));
        // A detail the reason carries comes through as it is.
        if (english.contains(u"429 Too Many Requests"_s))
            QVERIFY2(translated.contains(u"429 Too Many Requests"_s), qPrintable(translated));
        QVERIFY(!translated.contains(u"%1"_s));
    }
}

void TestFailureReasons::otherWordsPassUnchanged()
{
    const auto german = [](const QString &) { return u"Wörter"_s; };
    QCOMPARE(TranslateReason(u"something else went wrong"_s, german), u"something else went wrong"_s);
    // With no words of its own the language keeps the English.
    const QString english = ReasonText(TReason::TimedOut, {u"30"_s});
    QCOMPARE(english, u"the service did not answer within 30 s"_s);
    QCOMPARE(TranslateReason(english, [](const QString &) { return QString(); }), english);
    QCOMPARE(TranslateReason(english, [](const QString &) { return u"keine Antwort in %1 s"_s; }),
        u"keine Antwort in 30 s"_s);
}

QTEST_GUILESS_MAIN(TestFailureReasons)
#include "tst_FailureReasons.moc"
