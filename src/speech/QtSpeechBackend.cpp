#include "speech/QtSpeechBackend.h"

#include <QLocale>
#include <QTextToSpeech>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Lives on the backend's thread and holds the QTextToSpeech, made on the
// first sentence; answers through the backend's signals.
class TSpeechWorker : public QObject
{
public:
    explicit TSpeechWorker(TSpeechBackend *backend)
        : FBackend(backend)
    { }

    void Say(quint64 ticket, const QString &sentence, const QString &language);
    void Stop();
    void Prepare();

private:
    // The engine, made when there is none yet; nullptr with detail set when
    // the service cannot be had.
    QTextToSpeech *Engine(QString *detail);
    // Of the service's languages, the one that speaks language best; none
    // when it has no voice for it.
    std::optional<QLocale> VoiceLocale(const QString &language) const;
    void StateChanged(QTextToSpeech::State state);

    TSpeechBackend *const FBackend;
    std::unique_ptr<QTextToSpeech> FTts;
    QString FLanguage; // the language the engine speaks now
    quint64 FTicket = 0; // the sentence being spoken, 0 for none
    bool FHeard = false; // its sound has begun
};

namespace {

// The engine's plugin: speech-dispatcher.
const QString EngineName = u"speechd"_s;

} // namespace

// Opening the service lists every voice of every module it has, which
// takes seconds with espeak-ng's hundreds of variants.
QTextToSpeech *TSpeechWorker::Engine(QString *detail)
{
    if (FTts && FTts->state() != QTextToSpeech::Error)
        return FTts.get();
    // A service that failed is opened again: it may have been started since.
    FTts.reset();
    FLanguage.clear();
    if (!QTextToSpeech::availableEngines().contains(EngineName)) {
        *detail = u"Qt has no speech-dispatcher plugin"_s;
        return nullptr;
    }
    FTts = std::make_unique<QTextToSpeech>(EngineName);
    if (FTts->state() == QTextToSpeech::Error) {
        *detail = FTts->errorString();
        FTts.reset();
        return nullptr;
    }
    QObject::connect(FTts.get(), &QTextToSpeech::stateChanged, FTts.get(),
        [this](QTextToSpeech::State state) { StateChanged(state); });
    return FTts.get();
}

std::optional<QLocale> TSpeechWorker::VoiceLocale(const QString &language) const
{
    const QLocale wanted(language);
    if (wanted.language() == QLocale::C)
        return std::nullopt;
    std::optional<QLocale> sameLanguage;
    std::optional<QLocale> sameScript;
    const QList<QLocale> locales = FTts->availableLocales();
    for (const QLocale &locale : locales) {
        if (locale.language() != wanted.language())
            continue;
        if (locale.territory() == wanted.territory() && locale.script() == wanted.script())
            return locale;
        if (!sameScript && locale.script() == wanted.script())
            sameScript = locale;
        if (!sameLanguage)
            sameLanguage = locale;
    }
    return sameScript ? sameScript : sameLanguage;
}

void TSpeechWorker::Say(quint64 ticket, const QString &sentence, const QString &language)
{
    QString detail;
    QTextToSpeech *tts = Engine(&detail);
    if (!tts) {
        Q_EMIT FBackend->failed(ticket, TSpeechProblem::NoService, detail);
        return;
    }
    if (language != FLanguage) {
        const std::optional<QLocale> locale = VoiceLocale(language);
        if (!locale) {
            Q_EMIT FBackend->failed(ticket, TSpeechProblem::NoVoice, language);
            return;
        }
        tts->setLocale(*locale);
        FLanguage = language;
    }
    FTicket = ticket;
    FHeard = false;
    tts->say(sentence);
}

void TSpeechWorker::Prepare()
{
    QString detail;
    Engine(&detail);
    Q_EMIT FBackend->prepared();
}

void TSpeechWorker::Stop()
{
    FTicket = 0;
    if (FTts)
        FTts->stop(QTextToSpeech::BoundaryHint::Immediate);
}

// A sentence has ended once it was heard and the engine is ready again: a
// sentence stopped before may report its end after the next one was said.
void TSpeechWorker::StateChanged(QTextToSpeech::State state)
{
    if (FTicket == 0)
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        if (!FHeard) {
            FHeard = true;
            Q_EMIT FBackend->started(FTicket);
        }
        break;
    case QTextToSpeech::Ready:
        if (FHeard)
            Q_EMIT FBackend->spoken(std::exchange(FTicket, 0));
        break;
    case QTextToSpeech::Error:
        Q_EMIT FBackend->failed(std::exchange(FTicket, 0), TSpeechProblem::NoService, FTts->errorString());
        break;
    case QTextToSpeech::Paused:
        break;
    }
}

TQtSpeechBackend::TQtSpeechBackend(QObject *parent)
    : TSpeechBackend(parent)
    , FWorker(new TSpeechWorker(this))
{
    FThread.setObjectName(u"speech"_s);
    FWorker->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread.start();
}

TQtSpeechBackend::~TQtSpeechBackend()
{
    FThread.quit();
    FThread.wait();
}

void TQtSpeechBackend::Say(quint64 ticket, const QString &sentence, const QString &language)
{
    QMetaObject::invokeMethod(
        FWorker, [worker = FWorker, ticket, sentence, language] { worker->Say(ticket, sentence, language); });
}

void TQtSpeechBackend::Stop()
{
    QMetaObject::invokeMethod(FWorker, [worker = FWorker] { worker->Stop(); });
}

void TQtSpeechBackend::Prepare()
{
    QMetaObject::invokeMethod(FWorker, [worker = FWorker] { worker->Prepare(); });
}
