/*
 * Builds the status text for recurring schedules and counts the active ones. Both the text and the
 * count pass entries through counted(), so their numbers agree for the same schedules and catalog.
 */
#include "ScheduleStatusLine.h"

#include <agent/options/AgentPermissionMode.h>
#include <runtime/ProjectService.h>
#include <runtime/schedules/ScheduleSupervisor.h>

using namespace Qt::StringLiterals;

namespace {

// No alias set means no project check, while an empty set rejects every entry.
bool counted(const ScheduleEntry& entry, const std::optional<QSet<QString>>& knownAliases)
{
    return entry.isEnabled && !entry.disabledReason() &&
           (!knownAliases || knownAliases->contains(entry.alias));
}

} // namespace

QString scheduleStatusLine(const QList<ScheduleEntry>& schedules, bool tickRunning,
                           const std::optional<QSet<QString>>& knownAliases)
{
    int runnable = 0;
    int fullAccess = 0;
    for (const ScheduleEntry& entry : schedules) {
        if (!counted(entry, knownAliases))
            continue;
        ++runnable;
        // An entry whose stored permission is not recognised still counts as runnable, just not as
        // full access.
        const std::optional<AgentPermissionMode> mode =
            AgentPermissionMode::fromRawValue(entry.profile.permissionRaw);
        if (mode && *mode == AgentPermissionMode::full)
            ++fullAccess;
    }
    // A stopped scheduler takes precedence, so the full access warning is left out then. While it
    // runs, three counted entries with one at full access show 3 and 1.
    if (!tickRunning)
        return u"반복 작업: ⚠️ 스케줄러 멈춤(%1개 대기)"_s.arg(runnable);
    if (fullAccess > 0)
        return u"반복 작업: %1개 활성 · ⚠️ Full access %2개"_s.arg(runnable).arg(fullAccess);
    return u"반복 작업: %1개 활성"_s.arg(runnable);
}

QString scheduleStatusLine(const ScheduleSupervisor& schedules, const ProjectService& projects)
{
    return scheduleStatusLine(schedules.schedules(), schedules.scheduleTickRunning(),
                              projects.catalogAliases());
}

int activeScheduleCount(const ScheduleSupervisor& schedules, const ProjectService& projects)
{
    // Fetched once so that every entry is checked against the same aliases.
    const std::optional<QSet<QString>> known = projects.catalogAliases();
    return static_cast<int>(
        std::count_if(schedules.schedules().cbegin(), schedules.schedules().cend(),
                      [&known](const ScheduleEntry& entry) { return counted(entry, known); }));
}
