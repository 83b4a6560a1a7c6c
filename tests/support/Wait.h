#pragma once
// Spins the event loop until a condition holds or a time-out passes. What a test waits for arrives
// through the event loop, a thread or the kernel, and on a busy runner that takes seconds: the waits are
// long, and they end as soon as the thing is there.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

class QWidget;

namespace TestWait {
// What a wait for a child process to start, read its input or end gives: a test program built with the
// sanitizers maps a great deal, and on a busy runner its fork alone has been seen to hold the main thread
// for ten seconds. Only a bound for a child that never does.
inline constexpr int childTimeoutMs = 120000;
// What a wait gives by default: only a bound for what never comes. Many waits are on what a child (the
// stand-in CLI, git) sends back, and on a 2-core runner three times over busy, with the sanitizers on, a
// few turns of the stand-in CLI have been seen to take more than a minute.
inline constexpr int defaultTimeoutMs = childTimeoutMs;
// Returns whether `condition` held before `timeoutMs` passed.
bool until(const std::function<bool()>& condition, int timeoutMs = defaultTimeoutMs);
// Processes events for `ms` milliseconds.
void spin(int ms);
// Waits until the folder lanes (poolIdle: Qt's global thread pool and vorn's own) run no job, then delivers
// what the jobs posted back: a "nothing happened" assertion on work done there asks this first.
bool lanesIdle(int timeoutMs = defaultTimeoutMs);
bool poolIdle(int timeoutMs = defaultTimeoutMs);
// Waits until every write of vorn's own files asked so far has landed or failed, then delivers what became
// of them: the stores are written off the main thread, so a test that reads a file back, or looks at what a
// failed write told, asks this first.
bool stateWritten(int timeoutMs = defaultTimeoutMs);
// Processes events until the widgets below `top` (and it) have come to rest: through several turns of the
// loop in a row no widget there moved, changed its size or was shown or hidden. What a resize, a new text
// or a shown child sets off in the layouts has then been done, however long a busy machine took over it.
bool laidOut(QWidget* top, int timeoutMs = defaultTimeoutMs);
// Waits until every timer running below `owner` has fired `times` more times: the checks they drive have
// then looked at a test clock as it stands now. True at once when none runs.
bool timersFired(QObject* owner, int times = 2, int timeoutMs = defaultTimeoutMs);
// Waits until `read()` gives `expected` and returns what it gives then, so that a failed comparison shows
// what came instead (EXPECT_EQ_SOON below).
template <typename Read, typename Expected>
auto becomes(const Read& read, const Expected& expected, int timeoutMs = defaultTimeoutMs) -> decltype(read())
{
    until([&] { return read() == expected; }, timeoutMs);
    return read();
}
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

// EXPECT_EQ and ASSERT_EQ for a value that comes through the event loop, a thread or a child: `actual` is
// read until it equals `expected` or the wait's time is up, and compared as it stands then. `actual` must
// be safe to read at every moment (nothing it dereferences may be null yet).
#define EXPECT_EQ_SOON(actual, expected)                                                                     \
    EXPECT_EQ(TestWait::becomes([&] { return actual; }, expected), expected)
#define ASSERT_EQ_SOON(actual, expected)                                                                     \
    ASSERT_EQ(TestWait::becomes([&] { return actual; }, expected), expected)
