/*
 * Turns the kernel's per-thread scheduling counts in /proc into a grace that stretches while a
 * process is kept off the processor. after() takes a starting count in a Clock and sleeps the
 * plain grace; check() then asks the Clock what is left and either runs the callback or sleeps
 * that long and asks again.
 */
#include "ProcessGrace.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace ProcessGrace {

namespace {

qint64 schedulerMs(qint64 pid, bool withRunning)
{
    qint64 ns = 0;
    std::error_code error;
    // Every thread: which of them does a child's work at its end is the child's own affair.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        // "time on the processor, time waiting for it, slices", in nanoseconds.
        std::ifstream stats(task.path() / "schedstat");
        unsigned long long ran = 0;
        unsigned long long waited = 0;
        if (stats >> ran >> waited)
            ns += qint64(waited) + (withRunning ? qint64(ran) : 0);
    }
    // Divided once, after summing, so parts of a millisecond add up: two threads at 600000 ns each
    // give 1, not 0.
    return ns / 1000000;
}

} // namespace

qint64 threadBusyNs(qint64 tid)
{
    return threadSchedule(tid).busyNs;
}

ThreadSchedule threadSchedule(qint64 tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%lld/schedstat", static_cast<long long>(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return {};
    text[got] = '\0';
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    unsigned long long turns = 0;
    if (std::sscanf(text, "%llu %llu %llu", &ran, &waited, &turns) != 3)
        return {};
    return {qint64(ran + waited), qint64(turns)};
}

qint64 cpuWaitMs(qint64 pid)
{
    return schedulerMs(pid, false);
}

qint64 cpuTimeMs(qint64 pid)
{
    return schedulerMs(pid, true);
}

// The count is taken through m_waited, as the parameter has been moved from; m_waited must stay
// declared before m_waitedBefore.
Clock::Clock(std::function<qint64()> waited, qint64 graceMs, qint64 atMostMs)
    : m_waited(std::move(waited)), m_graceMs(graceMs), m_ceilingMs(std::max(atMostMs, graceMs)),
      m_waitedBefore(m_waited())
{
    m_clock.start();
}

qint64 Clock::leftMs()
{
    m_withheld = std::max(m_withheld, m_waited() - m_waitedBefore);
    const qint64 elapsed = m_clock.elapsed();
    // With a grace of 5000, 3000 withheld and 6000 elapsed, 2000 is left. Waits are summed over
    // threads and can outgrow the wall clock, so the ceiling decides in the end.
    return std::min(m_graceMs + m_withheld - elapsed, m_ceilingMs - elapsed);
}

namespace {

void check(QObject* context, const std::shared_ptr<Clock>& clock,
           const std::shared_ptr<std::function<void()>>& then)
{
    const qint64 left = clock->leftMs();
    if (left <= 0) {
        (*then)();
        return;
    }
    // More waiting may be counted during this sleep, hence another look instead of running `then`
    // directly.
    QTimer::singleShot(int(left), context, [context, clock, then] { check(context, clock, then); });
}

} // namespace

void after(QObject* context, qint64 pid, int graceMs, std::function<void()> then)
{
    auto clock = std::make_shared<Clock>([pid] { return cpuWaitMs(pid); }, graceMs);
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    // No look is needed sooner: withheld time only adds, and the ceiling is at least the grace.
    QTimer::singleShot(graceMs, context, [context, clock, done] { check(context, clock, done); });
}

} // namespace ProcessGrace
