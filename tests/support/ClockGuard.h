#pragma once
// Installs a manual clock for as long as it lives, and the system clock again after.

#include <core/process/Clock.h>

struct ClockGuard {
    ManualClock clock;
    explicit ClockGuard(const QDateTime& start = QDateTime::currentDateTimeUtc()) : clock(start)
    {
        Clock::setInstance(&clock);
    }
    ~ClockGuard() { Clock::setInstance(nullptr); }
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;
};
