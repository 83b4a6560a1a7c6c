#pragma once
// One line on the recurring runs, shown by the tray menu, the main window and the schedules window: how many
// enabled entries can run, how many of them with full access, or that the scheduler has stopped.

#include <runtime/schedules/ScheduleEntry.h>

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class ProjectService;
class ScheduleSupervisor;

// Without a set of known aliases no entry is dropped for its project.
QString scheduleStatusLine(const QList<ScheduleEntry>& schedules, bool tickRunning,
                           const std::optional<QSet<QString>>& knownAliases);
// The supervisor's schedules as they stand, without those of projects no longer in the catalog.
QString scheduleStatusLine(const ScheduleSupervisor& schedules, const ProjectService& projects);
// How many of the supervisor's entries the line counts as active: enabled, runnable, of a known project.
int activeScheduleCount(const ScheduleSupervisor& schedules, const ProjectService& projects);
