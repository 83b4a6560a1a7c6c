#pragma once
// Gregorian calendar searches in a given time zone for a clock time (and weekday): a time the clock
// skips resolves to the next time that exists, a time it repeats to the first of the two.

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace ScheduleCalendar {

// The moment `hour`:`minute`:00 of `day` names in `zone`.
QDateTime resolve(const QDate& day, int hour, int minute, const QTimeZone& zone);
// The latest matching moment strictly before `now`; `weekday` 1 = Sunday … 7 = Saturday.
std::optional<QDateTime> latestBefore(const QDateTime& now, int hour, int minute, std::optional<int> weekday,
                                      const QTimeZone& zone);
// The first matching moment strictly after `after`.
std::optional<QDateTime> firstAfter(const QDateTime& after, int hour, int minute, std::optional<int> weekday,
                                    const QTimeZone& zone);
// 1 = Sunday … 7 = Saturday, of the moment's day in `zone`.
int weekday(const QDateTime& moment, const QTimeZone& zone);
int weekday(const QDate& day);
bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& zone);

} // namespace ScheduleCalendar
