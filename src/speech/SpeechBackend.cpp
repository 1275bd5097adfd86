/*
 * Picks the speech backend at compile time: QUILLORY_SPEECH_QT selects the Qt one, otherwise the
 * null one.
 */
#include "speech/SpeechBackend.h"

#include "speech/NullSpeechBackend.h"

#if defined(QUILLORY_SPEECH_QT)
#include "speech/QtSpeechBackend.h"
#endif

std::unique_ptr<TSpeechBackend> CreateSpeechBackend()
{
#if defined(QUILLORY_SPEECH_QT)
    return std::make_unique<TQtSpeechBackend>();
#else
    return std::make_unique<TNullSpeechBackend>();
#endif
}
