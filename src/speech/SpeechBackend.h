#pragma once

#include <QObject>
#include <QString>

#include <memory>

// What keeps a text from being spoken.
enum class TSpeechProblem
{
    NoService, // no speech service answers, or Qt has no plugin for it
    NoVoice, // the service has no voice for the language
};

// Speaks one sentence at a time with a voice of a language: the desktop's
// speech service (speech-dispatcher, through Qt's QTextToSpeech) or none.
// Each sentence carries a ticket that its signals name, so that a sentence
// stopped before its end is told from the next; nothing is waited for in
// the calls.
class TSpeechBackend : public QObject
{
    Q_OBJECT

public:
    explicit TSpeechBackend(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // False for the build without speech, which speaks nothing.
    virtual bool IsAvailable() const = 0;
    // Starts speaking sentence with a voice of language (a catalogue code):
    // started(ticket) when its sound begins, then spoken(ticket), or
    // failed(ticket, ...) instead.
    virtual void Say(quint64 ticket, const QString &sentence, const QString &language) = 0;
    // Ends the sentence being spoken at once; no spoken() follows for it.
    virtual void Stop() = 0;
    // Opens the service ahead of the first sentence, which then is not kept
    // waiting for it; prepared() follows, whether it could be opened or not.
    virtual void Prepare() = 0;

Q_SIGNALS:
    void prepared();
    void started(quint64 ticket);
    void spoken(quint64 ticket);
    // detail: the service's own words, or the language without a voice.
    void failed(quint64 ticket, TSpeechProblem problem, const QString &detail);
};

// The backend this build was made with (CMake chooses it); where there is
// none, the null backend, which fails every sentence.
std::unique_ptr<TSpeechBackend> CreateSpeechBackend();
