#pragma once
// The main thread's longest stall while the event loop runs: a 1 ms heartbeat timer, and the longest gap
// between two of its ticks, which is the longest time the main thread did not come back to its loop.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace LoopStall {

// Runs the loop until `stop(now, gap)` holds (`now` the time since the start, `gap` the last gap, both in
// ns) and returns the longest gap.
inline qint64 run(const std::function<bool(qint64 now, qint64 gap)>& stop)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = now - last;
        longest = std::max(longest, gap);
        last = now;
        if (stop(now, gap))
            loop.quit();
    });
    heartbeat.start(1);
    loop.exec();
    return longest;
}

// Until `done` holds or `limitMs` pass.
inline qint64 longest(const std::function<bool()>& done, int limitMs)
{
    return run([&](qint64 now, qint64) { return done() || now > qint64(limitMs) * 1'000'000; });
}

// Until `done` holds (asked every 50 ms) and `tailMs` more have passed, or `limitMs` pass.
inline qint64 until(const std::function<bool()>& done, int tailMs, int limitMs)
{
    qint64 doneAt = -1;
    qint64 askedAt = 0;
    return run([&](qint64 now, qint64) {
        if (doneAt < 0 && now - askedAt > 50'000'000) {
            askedAt = now;
            if (done())
                doneAt = now;
        }
        return (doneAt >= 0 && now - doneAt > qint64(tailMs) * 1'000'000) ||
               now > qint64(limitMs) * 1'000'000;
    });
}

} // namespace LoopStall
