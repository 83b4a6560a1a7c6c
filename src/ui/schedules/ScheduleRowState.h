#pragma once
// What one row of the schedules list shows besides the entry itself, as the window works it out.

#include <runtime/schedules/ScheduleEntry.h>
#include <runtime/schedules/ScheduleFolderWait.h>

#include <optional>

struct ScheduleRowState {
    ScheduleEntry entry;
    bool isRunning = false;
    bool hasSession = false;
    bool projectMissing = false;
    bool sourceMissing = false;
    // The last run's record is in memory only: it could not be written to schedules.json.
    bool recordUnstored = false;
    // The run waits for its project's folder, which has not answered for the shared measure.
    std::optional<ScheduleFolderWait> folderWait = {};

    bool operator==(const ScheduleRowState&) const = default;
};
