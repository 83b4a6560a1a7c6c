#pragma once
// Measures how well the event loop keeps turning: a 50 ms timer ticks while the probe lives, and the
// longest time between two ticks (or since the last one) is the loop's worst miss.

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class LoopGapProbe : public QObject {
public:
    static constexpr int kTickMs = 50;

    LoopGapProbe();
    // The longest gap between ticks so far, counting the time since the last tick.
    qint64 longestGapMs() const;
    // The longest stretch without a tick between two moments read from clock() (on any thread), such as
    // the start and end of work that must not hold up the loop.
    qint64 longestGapMs(qint64 fromMs, qint64 toMs) const;
    // The probe's clock, started with it.
    QElapsedTimer clock() const { return m_clock; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_longestMs = 0;
    QList<qint64> m_ticksMs;
};
