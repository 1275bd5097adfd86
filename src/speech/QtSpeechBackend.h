#pragma once

#include "speech/SpeechBackend.h"

#include <QThread>

class TSpeechWorker;

// The desktop's speech service through Qt's QTextToSpeech with its
// speech-dispatcher plugin ("speechd"), on a thread of its own: opening the
// service, listing its voices and speaking talk to another process, which
// the caller's thread never waits for.
class TQtSpeechBackend final : public TSpeechBackend
{
    Q_OBJECT

public:
    explicit TQtSpeechBackend(QObject *parent = nullptr);
    ~TQtSpeechBackend() override;

    bool IsAvailable() const override { return true; }
    void Say(quint64 ticket, const QString &sentence, const QString &language) override;
    void Stop() override;
    void Prepare() override;

private:
    QThread FThread;
    TSpeechWorker *FWorker;
};
