#pragma once
// The time zone a schedule's clock times are read in, and how a clock time is shown in schedule texts.

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace ScheduleTimeZone {

// The zone this machine's clock times are read in, as the C library reads `TZ`: a zone name or rule, with
// or without a leading ":", or the path of a zone file (":/path" or "/path"); unset, the system's zone
// (/etc/localtime); set but empty (or ":" alone), UTC. Where `TZ` names no zone, the system's zone (one log
// line says so).
struct System {
    QTimeZone zone; // always valid
    // The zone as a person names it: the name `TZ` gives, or that of the zone database entry its file links
    // to. None for a zone known only from its file.
    std::optional<QString> name;
};
// Read again when `TZ` or the file it names changes.
System system();

// The system zone as the schedule editor and the schedules window name it: its name where it has one,
// else "시스템 시간대".
QString systemZoneName();

// The zone named by `timeZoneID`; the system's zone when it is absent or names no known zone.
QTimeZone resolve(const std::optional<QString>& timeZoneID);
// "3/5 오후 2:07": Korean locale, pattern "M/d a h:mm", in `zone`.
QString stamp(const QDateTime& date, const QTimeZone& zone);

} // namespace ScheduleTimeZone
