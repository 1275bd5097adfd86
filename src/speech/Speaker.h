#pragma once

#include "speech/Sentences.h"
#include "speech/SpeechBackend.h"

#include <QObject>

#include <memory>

// Speaks a text in order, sentence by sentence, with a voice of its
// language: the next sentence is handed to the speech backend when the one
// before has been spoken, so that Stop ends the text at once and a text of
// any length is never cut up ahead. One text at a time: a new one replaces
// the one being spoken.
class TSpeaker : public QObject
{
    Q_OBJECT

public:
    // With the backend this build was made with.
    explicit TSpeaker(QObject *parent = nullptr);
    TSpeaker(std::unique_ptr<TSpeechBackend> backend, QObject *parent = nullptr);
    ~TSpeaker() override;

    // Starts speaking text in language (a catalogue code); a text with
    // nothing to say is not spoken. False when nothing was started.
    bool Speak(const QString &text, const QString &language);
    // Ends the text being spoken at once.
    void Stop();
    // Opens the speech service ahead of the first text (TSpeechBackend::Prepare).
    void Prepare() { FBackend->Prepare(); }
    bool IsSpeaking() const { return FSpeaking; }
    // The language of the text being spoken.
    QString Language() const { return FLanguage; }
    TSpeechBackend &Backend() const { return *FBackend; }

Q_SIGNALS:
    void speakingChanged(bool speaking);
    // The sound of a text began.
    void soundStarted();
    // The whole text was spoken, or it was stopped.
    void finished();
    // The text cannot be spoken: no service, or no voice for its language;
    // detail as the backend says it. finished() follows.
    void failed(TSpeechProblem problem, const QString &detail);

private:
    void SayNext();
    void Started(quint64 ticket);
    void Spoken(quint64 ticket);
    void Failed(quint64 ticket, TSpeechProblem problem, const QString &detail);
    void End();

    std::unique_ptr<TSpeechBackend> FBackend;
    TSentenceCursor FSentences;
    QString FLanguage;
    quint64 FTicket = 0; // the sentence on its way
    quint64 FLastTicket = 0; // each sentence's ticket is new, those of a text replaced too
    bool FSpeaking = false;
    bool FSounded = false; // the text's sound began
};

// What keeps a text from being spoken, in a sentence that names what to
// install: language is the language's name, detail the backend's words.
QString SpeechProblemText(TSpeechProblem problem, const QString &language, const QString &detail);
