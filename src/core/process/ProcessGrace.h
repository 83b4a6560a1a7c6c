#pragma once
// The grace a child is given to end its own way after SIGTERM is time it could use: what a busy machine
// keeps its threads waiting for a processor meanwhile is added to it, so a child slow to end (a CLI ending
// the shells it started) is not killed while it waits its turn, and one that sits silent is killed when the
// grace is over. Bounded all the same on the wall clock: a quit and a stop always end.

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

class QObject;

namespace ProcessGrace {

// Nothing waits longer than this on the wall clock, however busy the machine (unless the grace itself is
// longer).
inline constexpr int atMostMs = 20000;

// How long the threads of process `pid` have waited for a processor, in all, as the kernel counts it; 0
// where it has gone or the kernel does not say.
qint64 cpuWaitMs(qint64 pid);
// That, and how long they ran on one: a killed process runs no code of its own, so what it spends there is
// the kernel taking it down, progress towards its end.
qint64 cpuTimeMs(qint64 pid);
// What thread `tid` of this process has spent on a processor and waiting for one, in nanoseconds; -1 where
// it has gone or the kernel does not say. Cheap enough to ask many times a second.
qint64 threadBusyNs(qint64 tid);
// That, and how many times the thread has been put on a processor: the count moves each time it comes back
// from a wait (a call that returned), and stands still while it waits. Both -1 where the kernel does not say.
struct ThreadSchedule {
    qint64 busyNs = -1;
    qint64 turns = -1;
};
ThreadSchedule threadSchedule(qint64 tid);

// A grace as it runs: how much of it is left, given how long what it waits for has waited for a processor
// since it began (`waited`, a running count such as cpuWaitMs), and never more than `atMostMs` (or the grace,
// if longer) on the wall clock.
class Clock {
public:
    Clock(std::function<qint64()> waited, qint64 graceMs, qint64 atMostMs = ProcessGrace::atMostMs);
    qint64 leftMs();

private:
    std::function<qint64()> m_waited;
    qint64 m_graceMs;
    qint64 m_ceilingMs;
    qint64 m_waitedBefore;
    // Never taken back: threads that end take their count of waiting along.
    qint64 m_withheld = 0;
    QElapsedTimer m_clock;
};

// Runs `then` on `context`'s thread once `pid` has had `graceMs` of time it could use from now (at most
// atMostMs, or the grace if longer, on the wall clock); not at all once `context` is gone.
void after(QObject* context, qint64 pid, int graceMs, std::function<void()> then);

} // namespace ProcessGrace
