#include "speech/NullSpeechBackend.h"
#include "speech/Sentences.h"
#include "speech/Speaker.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The sound of a recording from its first to its last sound, as sox
// measures it.
struct TSound
{
    double Seconds = 0; // from the first sound to the last
    double Rms = 0; // the loudness over that time
};

// What the speech service plays, recorded from the monitor of the sound
// server's null sink (scripts/speech-session.sh).
class TRecording
{
public:
    explicit TRecording(const QString &file)
        : FFile(file)
    {
        FParec.setProgram(u"parec"_s);
        FParec.setArguments({u"-d"_s, qEnvironmentVariable("QUILLORY_SPEECH_MONITOR"), u"--rate=22050"_s,
            u"--channels=1"_s, u"--format=s16le"_s, u"--file-format=wav"_s, file});
    }
    ~TRecording() { End(); }

    bool Start()
    {
        QSignalSpy started(&FParec, &QProcess::started);
        FParec.start();
        return started.count() > 0 || started.wait(10000);
    }

    // Ends the recording; parec writes the file's header on its way out.
    bool End()
    {
        if (FParec.state() == QProcess::NotRunning)
            return true;
        QSignalSpy finished(&FParec, &QProcess::finished);
        FParec.terminate();
        return finished.wait(10000);
    }

    // The sound from its first to its last moment louder than silence.
    std::optional<TSound> Sound() const
    {
        QProcess sox;
        sox.start(u"sox"_s,
            {FFile, u"-n"_s, u"silence"_s, u"1"_s, u"0.02"_s, u"0.5%"_s, u"reverse"_s, u"silence"_s, u"1"_s,
                u"0.02"_s, u"0.5%"_s, u"reverse"_s, u"stat"_s});
        if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
            return std::nullopt;
        const QString stat = QString::fromUtf8(sox.readAllStandardError());
        const auto value = [&stat](const QString &name) {
            const QRegularExpression line(QRegularExpression::escape(name) + u":\\s*([-0-9.e]+)"_s);
            return line.match(stat).captured(1).toDouble();
        };
        return TSound {value(u"Length (seconds)"_s), value(u"RMS     amplitude"_s)};
    }

private:
    QString FFile;
    QProcess FParec;
};

const QString ShortText = u"The dog is big."_s;
const QString LongerText = u"The dog is big. It sleeps in the garden every afternoon. "
                           u"When the children come home from school, it runs to the gate to meet them."_s;

// Sentences enough for half a minute of speech.
QString LongText()
{
    return u"The children walked to the old library after school every Tuesday afternoon. "_s.repeated(12);
}

} // namespace

// Speaking through the real speech service (speech-dispatcher with
// espeak-ng) into a sound server's null sink, whose monitor is recorded and
// measured with sox: there is sound, a longer text sounds longer, and Stop
// cuts it short. Without a service, or without a voice for the language,
// the speaker says which.
class TestSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sentences_data();
    void sentences();
    void hugeTextIsCutLazily();
    void soundInEachLanguage_data();
    void soundInEachLanguage();
    void longerTextLongerSound();
    void stopCutsItShort();
    void newSpeakReplacesTheOld();
    void missingVoiceSaid_data();
    void missingVoiceSaid();
    void noServiceSaid();
    void hugeTextSpokenAndStopped();
    void cliSpeaks_data();
    void cliSpeaks();

private:
    // Speaks text and records it until the speaker has finished.
    std::optional<TSound> Record(const QString &text, const QString &language);

    QTemporaryDir FDir;
    bool FService = false;
};

void TestSpeech::initTestCase()
{
    QVERIFY(FDir.isValid());
    FService = !qEnvironmentVariableIsEmpty("QUILLORY_SPEECH_MONITOR");
}

void TestSpeech::sentences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sentences");
    QTest::newRow("two sentences") << u"The dog is big. The cat is small."_s
                                   << QStringList {u"The dog is big."_s, u"The cat is small."_s};
    QTest::newRow("a question and lines")
        << u"Where is it?\nHere.\n\nThere!"_s << QStringList {u"Where is it?"_s, u"Here."_s, u"There!"_s};
    QTest::newRow("signs alone are not said")
        << u"One.\n...\n--- !!!\nTwo."_s << QStringList {u"One."_s, u"Two."_s};
    QTest::newRow("nothing to say") << u"  \n -- \n"_s << QStringList();
    QTest::newRow("a long sentence cut after a space") << u"word "_s.repeated(
        100) << QStringList {u"word "_s.repeated(80).trimmed(), u"word "_s.repeated(20).trimmed()};
    QTest::newRow("a long run without spaces")
        << u"x"_s.repeated(500) << QStringList {u"x"_s.repeated(400), u"x"_s.repeated(100)};
}

void TestSpeech::sentences()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sentences);
    TSentenceCursor cursor(text);
    QStringList found;
    for (QString sentence = cursor.Next(); !sentence.isEmpty(); sentence = cursor.Next())
        found.append(sentence);
    QCOMPARE(found, sentences);
    QVERIFY(cursor.AtEnd());
}

// A text of 64 MB is looked at only as far as the sentence at hand.
void TestSpeech::hugeTextIsCutLazily()
{
    const QString huge = u"The dog is big. "_s.repeated(64 * 1024 * 1024 / 16);
    TSentenceCursor cursor(huge);
    QCOMPARE(cursor.Next(), u"The dog is big."_s);
    QVERIFY(cursor.Position() <= 16);

    TSpeaker speaker(std::make_unique<TNullSpeechBackend>());
    QSignalSpy finished(&speaker, &TSpeaker::finished);
    QVERIFY(speaker.Speak(huge, u"en"_s));
    QVERIFY(speaker.IsSpeaking());
    speaker.Stop();
    QVERIFY(!speaker.IsSpeaking());
    QCOMPARE(finished.count(), 1);
}

std::optional<TSound> TestSpeech::Record(const QString &text, const QString &language)
{
    static int count = 0;
    TRecording recording(FDir.filePath(u"speech%1.wav"_s.arg(++count)));
    if (!recording.Start())
        return std::nullopt;
    TSpeaker speaker;
    QSignalSpy finished(&speaker, &TSpeaker::finished);
    QSignalSpy failed(&speaker, &TSpeaker::failed);
    if (!speaker.Speak(text, language) || !finished.wait(120000) || failed.count() > 0)
        return std::nullopt;
    if (!recording.End())
        return std::nullopt;
    return recording.Sound();
}

void TestSpeech::soundInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << u"en"_s << u"The children walked to the old library."_s;
    QTest::newRow("Spanish") << u"es"_s << u"Los niños caminaban hacia la vieja biblioteca."_s;
    QTest::newRow("Catalan") << u"ca"_s << u"Els nens caminaven cap a la biblioteca vella."_s;
    QTest::newRow("French") << u"fr"_s << u"Les enfants marchaient vers la vieille bibliothèque."_s;
    QTest::newRow("Portuguese") << u"pt"_s << u"As crianças caminhavam até a velha biblioteca."_s;
}

void TestSpeech::soundInEachLanguage()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    QFETCH(QString, language);
    QFETCH(QString, text);
    const auto sound = Record(text, language);
    QVERIFY(sound);
    QVERIFY2(sound->Seconds > 0.5, qPrintable(QString::number(sound->Seconds)));
    QVERIFY2(sound->Rms > 0.01, qPrintable(QString::number(sound->Rms)));
}

void TestSpeech::longerTextLongerSound()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    const auto shorter = Record(ShortText, u"en"_s);
    const auto longer = Record(LongerText, u"en"_s);
    QVERIFY(shorter && longer);
    QVERIFY2(longer->Seconds > 2 * shorter->Seconds,
        qPrintable(u"%1 s against %2 s"_s.arg(longer->Seconds).arg(shorter->Seconds)));
}

// Stopped as soon as its sound begins, a text of half a minute leaves only
// a moment of sound: the recording, which goes on until a short sentence
// spoken afterwards has ended, holds far less than the text.
void TestSpeech::stopCutsItShort()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    const auto alone = Record(ShortText, u"en"_s);
    QVERIFY(alone);

    TRecording recording(FDir.filePath(u"stopped.wav"_s));
    QVERIFY(recording.Start());
    TSpeaker speaker;
    QSignalSpy sounded(&speaker, &TSpeaker::soundStarted);
    QSignalSpy finished(&speaker, &TSpeaker::finished);
    QVERIFY(speaker.Speak(LongText(), u"en"_s));
    QVERIFY(sounded.wait(30000));
    speaker.Stop();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!speaker.IsSpeaking());
    QVERIFY(speaker.Speak(ShortText, u"en"_s));
    QVERIFY(finished.wait(60000));
    QVERIFY(recording.End());
    const auto sound = recording.Sound();
    QVERIFY(sound);
    // Half a minute of text, a sentence of it at most, and the short one.
    QVERIFY2(
        sound->Seconds < alone->Seconds + 8, qPrintable(u"%1 s of sound after Stop"_s.arg(sound->Seconds)));
}

// A second Speak ends the first text: only the second is spoken to its end.
void TestSpeech::newSpeakReplacesTheOld()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    TSpeaker speaker;
    QSignalSpy sounded(&speaker, &TSpeaker::soundStarted);
    QSignalSpy finished(&speaker, &TSpeaker::finished);
    QSignalSpy speaking(&speaker, &TSpeaker::speakingChanged);
    QVERIFY(speaker.Speak(LongText(), u"en"_s));
    QVERIFY(sounded.wait(30000));
    QVERIFY(speaker.Speak(ShortText, u"es"_s));
    QCOMPARE(speaker.Language(), u"es"_s);
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(sounded.count(), 2);
    // Speaking from the first Speak to the end of the second.
    QCOMPARE(speaking.count(), 2);
}

void TestSpeech::missingVoiceSaid_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Galician") << u"gl"_s;
    QTest::newRow("Yiddish") << u"yi"_s;
}

// espeak-ng has no voice for these: the speaker says so at once, naming
// the language, and speaks nothing.
void TestSpeech::missingVoiceSaid()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    QFETCH(QString, language);
    TSpeaker speaker;
    QSignalSpy failed(&speaker, &TSpeaker::failed);
    QSignalSpy sounded(&speaker, &TSpeaker::soundStarted);
    QVERIFY(speaker.Speak(u"Os nenos camiñaban cara á vella biblioteca."_s, language));
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.at(0).at(0).value<TSpeechProblem>(), TSpeechProblem::NoVoice);
    QCOMPARE(failed.at(0).at(1).toString(), language);
    QVERIFY(!speaker.IsSpeaking());
    QCOMPARE(sounded.count(), 0);
}

void TestSpeech::noServiceSaid()
{
    TSpeaker speaker(std::make_unique<TNullSpeechBackend>());
    QSignalSpy failed(&speaker, &TSpeaker::failed);
    QSignalSpy finished(&speaker, &TSpeaker::finished);
    QVERIFY(speaker.Speak(ShortText, u"en"_s));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).value<TSpeechProblem>(), TSpeechProblem::NoService);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!speaker.IsSpeaking());
}

// 64 MB through the real service: speaking starts with the first sentence,
// and Stop ends it at once.
void TestSpeech::hugeTextSpokenAndStopped()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    const QString huge = u"The dog is big. "_s.repeated(64 * 1024 * 1024 / 16);
    TSpeaker speaker;
    QSignalSpy sounded(&speaker, &TSpeaker::soundStarted);
    QSignalSpy finished(&speaker, &TSpeaker::finished);
    QVERIFY(speaker.Speak(huge, u"en"_s));
    QVERIFY(sounded.wait(30000));
    speaker.Stop();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!speaker.IsSpeaking());
}

void TestSpeech::cliSpeaks_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // on standard error
    QTest::newRow("the input in English") << QStringList {u"--speak-source"_s, u"--from"_s, u"en"_s}
                                          << QByteArray("The dog is big.\n") << 0 << QString();
    QTest::newRow("the input, its language told")
        << QStringList {u"--speak-source"_s, u"--from"_s, u"auto"_s}
        << QByteArray("Els nens caminaven cap a la biblioteca vella cada dimarts a la tarda.\n") << 0
        << QString();
    QTest::newRow("a translation by Apertium")
        << QStringList {u"--engine"_s, u"apertium"_s, u"--from"_s, u"en"_s, u"--to"_s, u"es"_s, u"--speak"_s}
        << QByteArray("The dog is big.\n") << 0 << QString();
    QTest::newRow("no voice for Galician")
        << QStringList {u"--speak-source"_s, u"--from"_s, u"gl"_s}
        << QByteArray("Os nenos camiñaban cara á vella biblioteca.\n") << 8 << u"No voice speaks Galician"_s;
}

// quillory-cli speaks and returns when done: the recording, ended after it
// returned, holds the sound; a missing voice is said, with exit status 8.
void TestSpeech::cliSpeaks()
{
    if (!FService)
        QSKIP("needs the speech service of scripts/speech-session.sh");
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, said);
    static int count = 0;
    TRecording recording(FDir.filePath(u"cli%1.wav"_s.arg(++count)));
    QVERIFY(recording.Start());
    QProcess cli;
    cli.start(qEnvironmentVariable("QUILLORY_CLI"), args);
    QVERIFY(cli.waitForStarted());
    cli.write(input);
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), status);
    QVERIFY2(err.contains(said), qPrintable(err));
    QVERIFY(recording.End());
    const auto sound = recording.Sound();
    QVERIFY(sound);
    if (status == 0)
        QVERIFY2(sound->Seconds > 0.5 && sound->Rms > 0.01, qPrintable(QString::number(sound->Seconds)));
    else
        QVERIFY2(sound->Seconds < 0.1, qPrintable(QString::number(sound->Seconds)));
}

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_Speech.moc"
