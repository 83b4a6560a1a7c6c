/*
 * Forwards the static time calls to the installed clock, held in an atomic pointer that starts at
 * the system clock.
 */
#include "Clock.h"

#include <atomic>
#include <ctime>

namespace {
Clock g_system;
std::atomic<Clock*> g_instance{&g_system};
} // namespace

QDateTime Clock::now()
{
    return g_instance.load()->nowImpl();
}
qint64 Clock::bootMillis()
{
    return g_instance.load()->bootMillisImpl();
}
void Clock::setInstance(Clock* clock)
{
    g_instance.store(clock ? clock : &g_system);
}

QDateTime Clock::nowImpl() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 Clock::bootMillisImpl() const
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // 12 s and 345678901 ns give 12345; the rest is cut off.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
