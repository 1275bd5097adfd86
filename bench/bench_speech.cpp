// Figures of speaking on this computer: the time from Speak to the start of
// the sound, for a first text that opens the service (its voices are
// listed), and for texts once it was opened ahead (Prepare), against the
// target. Run it in the
// session of scripts/speech-session.sh, or on a desktop with its speech
// service.

#include "speech/Speaker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TSpeaker speaker;
    if (!speaker.Backend().IsAvailable()) {
        std::printf("built without speech\n");
        return 0;
    }
    constexpr int Runs = 10;
    QList<double> times;
    QElapsedTimer timer;
    bool failed = false;
    const auto speakNext = [&] {
        timer.start();
        speaker.Speak(u"The children walked to the old library after school."_s, u"en"_s);
    };
    QObject::connect(&speaker, &TSpeaker::soundStarted, &speaker, [&] {
        times.append(double(timer.nsecsElapsed()) / 1e6);
        // Only the start is measured: the rest is not waited for.
        speaker.Stop();
    });
    QObject::connect(
        &speaker, &TSpeaker::failed, &speaker, [&](TSpeechProblem problem, const QString &detail) {
            std::printf("%s\n", qPrintable(SpeechProblemText(problem, u"English"_s, detail)));
            failed = true;
        });
    QObject::connect(&speaker, &TSpeaker::finished, &speaker, [&] {
        if (failed || times.size() == Runs)
            QCoreApplication::quit();
        else
            QTimer::singleShot(0, &speaker, speakNext);
    });
    QTimer::singleShot(0, &speaker, speakNext);
    QCoreApplication::exec();

    // Once more, with the service opened ahead, as the window and the
    // command line do.
    TSpeaker prepared;
    QElapsedTimer preparing;
    double preparedStart = -1;
    double preparingMs = 0;
    QObject::connect(&prepared.Backend(), &TSpeechBackend::prepared, &prepared, [&] {
        preparingMs = double(preparing.nsecsElapsed()) / 1e6;
        timer.start();
        prepared.Speak(u"The children walked to the old library after school."_s, u"en"_s);
    });
    QObject::connect(&prepared, &TSpeaker::soundStarted, &prepared, [&] {
        preparedStart = double(timer.nsecsElapsed()) / 1e6;
        prepared.Stop();
    });
    QObject::connect(&prepared, &TSpeaker::finished, &prepared, [] { QCoreApplication::quit(); });
    preparing.start();
    prepared.Prepare();
    QCoreApplication::exec();
    if (times.isEmpty())
        return 0;
    const double first = times.takeFirst();
    std::sort(times.begin(), times.end());
    std::printf("sound starts after Speak, first text  %8.1f ms   (target: under 300 ms)\n", first);
    if (!times.isEmpty())
        std::printf("sound starts after Speak, median      %8.1f ms   (target: under 300 ms)\n",
            times[times.size() / 2]);
    std::printf("opening the service ahead             %8.1f ms\n", preparingMs);
    if (preparedStart >= 0)
        std::printf(
            "sound starts after Speak, opened ahead %7.1f ms   (target: under 300 ms)\n", preparedStart);
    return 0;
}
