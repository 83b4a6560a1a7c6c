#pragma once
// Spins the event loop until a condition holds or a time-out passes. What a test waits for arrives
// through the event loop, a thread or the kernel, and on a busy runner that takes seconds: the waits are
// long, and they end as soon as the thing is there.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace TestWait {
// What a wait gives by default: long enough for a busy 2-core runner with the sanitizers on.
inline constexpr int defaultTimeoutMs = 30000;
// What a wait for a child process to start and read its input gives: a test program built with the
// sanitizers maps a great deal, and on a busy runner its fork alone has been seen to hold the main thread
// for ten seconds.
inline constexpr int childTimeoutMs = 60000;
// Returns whether `condition` held before `timeoutMs` passed.
bool until(const std::function<bool()>& condition, int timeoutMs = defaultTimeoutMs);
// Processes events for `ms` milliseconds.
void spin(int ms);
// Waits until the folder lanes (poolIdle: Qt's global thread pool and vorn's own) run no job, then delivers
// what the jobs posted back: a "nothing happened" assertion on work done there asks this first.
bool lanesIdle(int timeoutMs = defaultTimeoutMs);
bool poolIdle(int timeoutMs = defaultTimeoutMs);
// Waits until every timer running below `owner` has fired `times` more times: the checks they drive have
// then looked at a test clock as it stands now. True at once when none runs.
bool timersFired(QObject* owner, int times = 2, int timeoutMs = defaultTimeoutMs);
// Processes events until `count` has stayed the same for `quietMs` (at most `timeoutMs`), and returns it:
// a count of threads, descriptors or calls that the kernel or other threads bring down a little later.
template <typename Read>
auto settled(const Read& count, int quietMs = 300, int timeoutMs = defaultTimeoutMs) -> decltype(count())
{
    QDeadlineTimer deadline(timeoutMs);
    auto last = count();
    QDeadlineTimer quiet(quietMs);
    while (!quiet.hasExpired() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
        auto now = count();
        if (!(now == last)) {
            last = std::move(now);
            quiet.setRemainingTime(quietMs);
        }
    }
    return last;
}
} // namespace TestWait
