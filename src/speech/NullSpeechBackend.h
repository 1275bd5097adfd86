#pragma once

#include "speech/SpeechBackend.h"

// The build without speech: every sentence fails for want of a service.
class TNullSpeechBackend final : public TSpeechBackend
{
    Q_OBJECT

public:
    using TSpeechBackend::TSpeechBackend;

    bool IsAvailable() const override { return false; }
    void Say(quint64 ticket, const QString &sentence, const QString &language) override;
    void Stop() override { }
    void Prepare() override;
};
