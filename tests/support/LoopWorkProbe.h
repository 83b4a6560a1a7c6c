#pragma once
// How long the main thread held up its event loop, measured as what it did rather than by the wall clock:
// the main thread's own CPU time (CLOCK_THREAD_CPUTIME_ID) in each event's delivery. A busy machine
// stretches a delivery's wall-clock time, not the work in it, so a bound on this holds on a loaded runner as
// on a quiet one. A handler that waits (on a hung mount, for a child) does no work while it waits: that is
// the delivery's wait, its wall-clock time less its work and less what it spent waiting for a core (the
// thread's run delay in /proc/thread-self/schedstat), which is all a busy machine adds to it.
// Only the outermost delivery counts (an event sent from a handler is part of that handler's work); a
// delivery made by an event loop run inside a handler counts on its own, not as part of the handler. The
// test application's notify() marks every delivery (Delivery).

#include <QString>
#include <QtGlobal>

#include <cstddef>

class QEvent;

class LoopWorkProbe {
public:
    LoopWorkProbe();
    ~LoopWorkProbe();
    LoopWorkProbe(const LoopWorkProbe&) = delete;
    LoopWorkProbe& operator=(const LoopWorkProbe&) = delete;

    // The most CPU time one delivery on the main thread took since the probe was made or restarted, in ms.
    qint64 longestMs() const { return m_longestUs / 1000; }
    // The CPU time of every delivery together, in ms.
    qint64 totalMs() const { return m_totalUs / 1000; }
    // The longest one delivery kept the main thread waiting (not working, and not for a core), in ms.
    qint64 longestWaitMs() const { return m_longestWaitUs / 1000; }
    qint64 deliveries() const { return m_deliveries; }
    // The figures for a failure message: the longest delivery's CPU time and event type, every
    // delivery's, and the longest wait.
    QString describe() const;
    void restart();

    // The calling thread's CPU time so far, in microseconds.
    static qint64 threadCpuUs();

    // The main thread's work between two moments of a test body, measured as a delivery's is: for what runs
    // outside the event loop, such as an application's objects going. Made and read on the main thread.
    class Span {
    public:
        Span();
        qint64 cpuMs() const;
        qint64 waitedMs() const;

    private:
        qint64 m_cpuUs;
        qint64 m_wallUs;
        qint64 m_delayUs;
    };

    // The main thread's time given to a question's stand-in while a delivery asks it: what a modal dialog's
    // own loop would run, with the user reading the question. Neither the work nor the wait of the delivery
    // that asked.
    class Aside {
    public:
        Aside();
        ~Aside();
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

    private:
        std::size_t m_depth = 0;
        qint64 m_cpuUs = 0;
        qint64 m_wallUs = 0;
        qint64 m_delayUs = 0;
        qint64 m_nestedCpuUs = 0;
        qint64 m_nestedWaitUs = 0;
    };

    // Marks one event's delivery, for the test application's notify(); measures only while a probe lives.
    class Delivery {
    public:
        explicit Delivery(const QEvent* event);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        bool m_measured = false;
    };

private:
    void note(qint64 cpuUs, qint64 waitUs, int type);

    qint64 m_longestUs = 0;
    int m_longestType = 0;
    qint64 m_totalUs = 0;
    qint64 m_longestWaitUs = 0;
    int m_longestWaitType = 0;
    qint64 m_deliveries = 0;
};
