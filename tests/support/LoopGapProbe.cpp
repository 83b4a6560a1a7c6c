/*
 * Each tick updates a running maximum and is also stored, so a gap can be asked for overall or for
 * a chosen window afterwards.
 */
#include "LoopGapProbe.h"

#include <algorithm>

LoopGapProbe::LoopGapProbe()
{
    m_clock.start();
    startTimer(kTickMs, Qt::PreciseTimer);
}

qint64 LoopGapProbe::longestGapMs() const
{
    return std::max(m_longestMs, m_clock.elapsed() - m_lastTickMs);
}

qint64 LoopGapProbe::longestGapMs(qint64 fromMs, qint64 toMs) const
{
    qint64 longest = 0;
    qint64 previous = fromMs;
    for (const qint64 tick : m_ticksMs) {
        if (tick <= fromMs)
            continue;
        if (tick >= toMs)
            break;
        longest = std::max(longest, tick - previous);
        previous = tick;
    }
    // With ticks at 50 and 100, the window 20 to 180 gives max(30, 50, 80) = 80.
    return std::max(longest, toMs - previous);
}

void LoopGapProbe::timerEvent(QTimerEvent*)
{
    const qint64 now = m_clock.elapsed();
    m_longestMs = std::max(m_longestMs, now - m_lastTickMs);
    m_lastTickMs = now;
    m_ticksMs.append(now);
}
