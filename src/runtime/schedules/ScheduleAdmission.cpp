/*
 * Walks the due list once, giving out free slots in order and skipping projects already taken.
 */
#include "runtime/schedules/ScheduleAdmission.h"

namespace ScheduleAdmission {

QList<ScheduleEntry> admit(const QList<ScheduleEntry>& due, const QSet<QString>& busyAliases,
                           int runningCount, int maxConcurrent)
{
    QList<ScheduleEntry> admitted;
    int freeSlots = maxConcurrent - runningCount;
    QSet<QString> taken = busyAliases;
    for (const ScheduleEntry& entry : due) {
        if (freeSlots < 1)
            break;
        if (taken.contains(entry.alias))
            continue;
        admitted << entry;
        // Marks the project as taken, so a second due entry with the same alias is skipped without
        // using a slot.
        taken.insert(entry.alias);
        --freeSlots;
    }
    return admitted;
}

} // namespace ScheduleAdmission
