/*
 * Drives a speech backend through a text as a chain: Speak hands over the first sentence, and each
 * spoken signal fetches the next until the cursor runs dry and End resets the state. Signals whose
 * ticket is not the current one are dropped, so late news of a replaced sentence changes nothing.
 */
#include "speech/Speaker.h"

using namespace Qt::StringLiterals;

TSpeaker::TSpeaker(QObject *parent)
    : TSpeaker(CreateSpeechBackend(), parent)
{ }

TSpeaker::TSpeaker(std::unique_ptr<TSpeechBackend> backend, QObject *parent)
    : QObject(parent)
    , FBackend(std::move(backend))
{
    connect(FBackend.get(), &TSpeechBackend::started, this, &TSpeaker::Started);
    connect(FBackend.get(), &TSpeechBackend::spoken, this, &TSpeaker::Spoken);
    connect(FBackend.get(), &TSpeechBackend::failed, this, &TSpeaker::Failed);
}

TSpeaker::~TSpeaker()
{
    if (FSpeaking)
        FBackend->Stop();
}

bool TSpeaker::Speak(const QString &text, const QString &language)
{
    TSentenceCursor sentences(text);
    // The first sentence is found now: a text with nothing to say is no
    // text to speak, and the one being spoken goes on.
    const QString first = sentences.Next();
    if (first.isEmpty())
        return false;
    // Replacing a text emits neither finished() nor speakingChanged(), as FSpeaking stays true
    // throughout.
    if (FSpeaking)
        FBackend->Stop();
    FSentences = std::move(sentences);
    FLanguage = language;
    FSounded = false;
    // Counting up before use makes the first ticket 1, leaving 0 to mean no sentence.
    FTicket = ++FLastTicket;
    FBackend->Say(FTicket, first, FLanguage);
    if (!FSpeaking) {
        FSpeaking = true;
        Q_EMIT speakingChanged(true);
    }
    return true;
}

void TSpeaker::Stop()
{
    if (!FSpeaking)
        return;
    FBackend->Stop();
    End();
}

void TSpeaker::SayNext()
{
    const QString sentence = FSentences.Next();
    if (sentence.isEmpty()) {
        End();
        return;
    }
    FTicket = ++FLastTicket;
    FBackend->Say(FTicket, sentence, FLanguage);
}

void TSpeaker::Started(quint64 ticket)
{
    // Every sentence reports a start, but only the first of a text passes: FSounded is reset in
    // Speak, not in SayNext.
    if (ticket != FTicket || FSounded)
        return;
    FSounded = true;
    Q_EMIT soundStarted();
}

void TSpeaker::Spoken(quint64 ticket)
{
    if (ticket == FTicket && FSpeaking)
        SayNext();
}

void TSpeaker::Failed(quint64 ticket, TSpeechProblem problem, const QString &detail)
{
    if (ticket != FTicket || !FSpeaking)
        return;
    // Cleared before the signal, so that a listener calling Speak leaves a new non-zero ticket
    // here, and End then does not cut off the new text.
    FTicket = 0;
    Q_EMIT failed(problem, detail);
    // Unless a new text was started on hearing it.
    if (FTicket == 0)
        End();
}

void TSpeaker::End()
{
    // All state is reset before the signals go out, so listeners already find IsSpeaking() false.
    FTicket = 0;
    FSentences = TSentenceCursor();
    FSpeaking = false;
    Q_EMIT speakingChanged(false);
    Q_EMIT finished();
}

QString SpeechProblemText(TSpeechProblem problem, const QString &language, const QString &detail)
{
    if (problem == TSpeechProblem::NoVoice)
        return u"No voice speaks %1 on this computer: espeak-ng (package speech-dispatcher-espeak-ng) has "
               u"none. Install a speech-dispatcher voice for %1."_s.arg(language);
    QString text = u"No speech service answers: install the packages speech-dispatcher, "
                   u"speech-dispatcher-espeak-ng and qt6-speech-speechd-plugin."_s;
    if (!detail.isEmpty())
        text += u" (%1)"_s.arg(detail);
    return text;
}
