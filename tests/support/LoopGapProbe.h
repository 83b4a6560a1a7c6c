#pragma once
// Measures how well the event loop keeps turning: a 50 ms timer ticks while the probe lives, and the
// longest time between two ticks (or since the last one) is the loop's worst miss.

#include <QElapsedTimer>
#include <QObject>

class LoopGapProbe : public QObject {
public:
    static constexpr int kTickMs = 50;

    LoopGapProbe();
    // The longest gap between ticks so far, counting the time since the last tick.
    qint64 longestGapMs() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_longestMs = 0;
};
