#include "platform/UnixQuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int SignalPipe[2] = {-1, -1};
volatile std::sig_atomic_t QuitAsked = 0;
volatile std::sig_atomic_t FirstSignal = 0;
timespec FirstTime = {};

// timeout(1) and session managers send SIGTERM to the process and to its
// group, so one request can arrive twice: a second SIGTERM within two seconds
// of the first is the same request.
bool SameRequest(int signal)
{
    if (signal != SIGTERM || FirstSignal != SIGTERM)
        return false;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms =
        (now.tv_sec - FirstTime.tv_sec) * 1000LL + (now.tv_nsec - FirstTime.tv_nsec) / 1000000;
    return ms < 2000;
}

void OnSignal(int signal)
{
    if (QuitAsked) {
        if (SameRequest(signal))
            return;
        _exit(128 + signal);
    }
    QuitAsked = 1;
    FirstSignal = signal;
    clock_gettime(CLOCK_MONOTONIC, &FirstTime);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[0], &byte, 1);
}

} // namespace

TUnixQuitSignals::TUnixQuitSignals(QObject *parent)
    : TQuitSignals(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        return;
    QuitAsked = 0;
    FirstSignal = 0;
    FNotifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(SignalPipe[1], &byte, 1);
        Q_EMIT QuitRequested();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TUnixQuitSignals::~TUnixQuitSignals()
{
    // After a request to quit the handler stays for the rest of the
    // program's end, so that the second copy of that request does not kill
    // the program while it still saves; another signal ends it as before.
    const bool quitting = QuitAsked != 0;
    if (!quitting) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
    }
    if (!FNotifier)
        return;
    delete FNotifier;
    const int sender = SignalPipe[0];
    SignalPipe[0] = -1;
    ::close(sender);
    ::close(SignalPipe[1]);
    SignalPipe[1] = -1;
    if (!quitting)
        FirstSignal = 0;
}
