/*
 * Turns a clock time on a date into a UTC moment and searches day by day for the nearest one
 * before or after a given moment. Both searches build a candidate for each day with resolve and
 * return the first that passes a strict comparison, so a moment equal to the limit does not match.
 */
#include "runtime/schedules/ScheduleCalendar.h"

namespace {

int offsetAt(qint64 secs, const QTimeZone& zone)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
}

// The local clock reading written as if it were UTC seconds, so it compares directly with `wall`
// in resolve.
qint64 wallClock(qint64 secs, const QTimeZone& zone)
{
    return secs + offsetAt(secs, zone);
}

// Eight days reach every weekday once on either side of the starting day.
constexpr int kSearchDays = 8;

} // namespace

namespace ScheduleCalendar {

QDateTime resolve(const QDate& day, int hour, int minute, const QTimeZone& zone)
{
    const qint64 wall = QDateTime(day, QTime(hour, minute), Qt::UTC).toSecsSinceEpoch();
    // The zone's offsets a day either side; real zones change at most once in that span.
    const qint64 early = wall - offsetAt(wall - 86'400, zone);
    const qint64 late = wall - offsetAt(wall + 86'400, zone);
    const bool earlyFits = wallClock(early, zone) == wall;
    const bool lateFits = wallClock(late, zone) == wall;
    qint64 chosen = 0;
    if (earlyFits && lateFits)
        chosen = std::min(early, late); // repeated: the first
    else if (earlyFits || lateFits)
        chosen = earlyFits ? early : late;
    else {
        // Skipped: the first moment whose wall clock reaches the time, which is the end of the gap.
        qint64 lo = std::min(early, late);
        // New York, 02:30 on the spring change day: the candidates are 06:30 and 07:30 UTC,
        // reading 01:30 and 03:30. The search between them ends at 07:00 UTC, which reads 03:00.
        qint64 hi = std::max(early, late);
        while (lo < hi) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (wallClock(mid, zone) >= wall)
                hi = mid;
            else
                lo = mid + 1;
        }
        chosen = lo;
    }
    return QDateTime::fromSecsSinceEpoch(chosen, Qt::UTC);
}

std::optional<QDateTime> latestBefore(const QDateTime& now, int hour, int minute,
                                      std::optional<int> weekdayWanted, const QTimeZone& zone)
{
    const QDate today = now.toTimeZone(zone).date();
    // Starts at tomorrow and goes back, so the first hit is the latest. Where clocks fall back
    // across midnight, a time on the next date can already have passed.
    for (int back = -1; back <= kSearchDays; ++back) {
        const QDate day = today.addDays(-back);
        if (weekdayWanted && weekday(day) != *weekdayWanted)
            continue;
        const QDateTime candidate = resolve(day, hour, minute, zone);
        if (candidate < now)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QDateTime> firstAfter(const QDateTime& after, int hour, int minute,
                                    std::optional<int> weekdayWanted, const QTimeZone& zone)
{
    const QDate today = after.toTimeZone(zone).date();
    for (int ahead = -1; ahead <= kSearchDays; ++ahead) {
        const QDate day = today.addDays(ahead);
        if (weekdayWanted && weekday(day) != *weekdayWanted)
            continue;
        const QDateTime candidate = resolve(day, hour, minute, zone);
        if (candidate > after)
            return candidate;
    }
    return std::nullopt;
}

int weekday(const QDate& day)
{
    // Qt counts Monday as 1 and Sunday as 7: Sunday gives 7 % 7 + 1 = 1, Saturday 6 + 1 = 7.
    return day.dayOfWeek() % 7 + 1;
}

int weekday(const QDateTime& moment, const QTimeZone& zone)
{
    return weekday(moment.toTimeZone(zone).date());
}

bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& zone)
{
    // Dates are compared in the zone: 14:00 and 16:00 UTC share a UTC date but fall on two days in
    // Seoul.
    return a.toTimeZone(zone).date() == b.toTimeZone(zone).date();
}

} // namespace ScheduleCalendar
