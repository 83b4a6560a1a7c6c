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

void LoopGapProbe::timerEvent(QTimerEvent*)
{
    const qint64 now = m_clock.elapsed();
    m_longestMs = std::max(m_longestMs, now - m_lastTickMs);
    m_lastTickMs = now;
}
