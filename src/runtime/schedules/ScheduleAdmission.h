#pragma once
// Picks, from the schedules found due, those that may start now: a cap on runs at once and at most one
// run per project.

#include "runtime/schedules/ScheduleEntry.h"

#include <QList>
#include <QSet>
#include <QString>

namespace ScheduleAdmission {

// In the order of `due`; projects in `busyAliases` take no further run.
QList<ScheduleEntry> admit(const QList<ScheduleEntry>& due, const QSet<QString>& busyAliases,
                           int runningCount, int maxConcurrent);

} // namespace ScheduleAdmission
