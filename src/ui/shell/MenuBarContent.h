#pragma once
// Texts the tray menu and the main window's toolbar share.

#include <runtime/schedules/ScheduleEntry.h>

#include <QList>
#include <QSet>
#include <QString>

namespace MenuBarContent {

// One line on the recurring runs: how many enabled entries can run, how many of them with full access, or
// that the scheduler has stopped.
QString scheduleStatusLine(const QList<ScheduleEntry>& schedules, bool tickRunning,
                           const QSet<QString>& knownAliases);

} // namespace MenuBarContent
