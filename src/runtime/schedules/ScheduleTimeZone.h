#pragma once
// The time zone a schedule's clock times are read in, and how a clock time is shown in schedule texts.

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace ScheduleTimeZone {

// The zone named by `timeZoneID`; the system's current zone when it is absent or names no known zone.
QTimeZone resolve(const std::optional<QString>& timeZoneID);
// "3/5 오후 2:07": Korean locale, pattern "M/d a h:mm", in `zone`.
QString stamp(const QDateTime& date, const QTimeZone& zone);

} // namespace ScheduleTimeZone
