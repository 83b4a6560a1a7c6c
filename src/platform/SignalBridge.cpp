/*
 * Carries a signal from its handler, where almost nothing may be called, to Qt code running in the
 * event loop. The handler puts the signal's number into a process-wide pipe as one byte; the
 * notifier wakes readPipe(), which emits it. install() sets up the pipe and its reader before the
 * handlers.
 */
#include "SignalBridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// SIGHUP: the desktop session or the terminal the application was started from has ended.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe: only write(2). A full pipe means a quit is already pending.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}
} // namespace

SignalBridge::SignalBridge(QObject* parent) : QObject(parent) {}

SignalBridge::~SignalBridge()
{
    if (m_notifier)
        for (const int signalNumber : kSignals) {
            struct sigaction current {};
            // A handler that something else has put in place since is left alone.
            if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == onSignal)
                std::signal(signalNumber, SIG_DFL);
        }
}

bool SignalBridge::install()
{
    if (m_notifier)
        return true;
    // Non-blocking at both ends: the handler cannot stall on a full pipe, and readPipe()'s loop
    // stops once the pipe is empty.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (const int signalNumber : kSignals) {
        // Started with hang-ups ignored (nohup): that choice stands.
        struct sigaction current {};
        if (signalNumber == SIGHUP && ::sigaction(SIGHUP, nullptr, &current) == 0 &&
            current.sa_handler == SIG_IGN)
            continue;
        // The call stands left of &&, so one failure does not keep the remaining signals from
        // being tried.
        installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
    }
    return installed;
}

void SignalBridge::readPipe()
{
    unsigned char byte = 0;
    int last = 0;
    // Signals that pile up give one emission with the last number: 15 then 2 emits 2.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit terminationRequested(last);
}
