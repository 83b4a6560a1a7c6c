#pragma once
// What one row of the schedules list shows besides the entry itself, as the window works it out.

#include <runtime/schedules/ScheduleEntry.h>

struct ScheduleRowState {
    ScheduleEntry entry;
    bool isRunning = false;
    bool hasSession = false;
    bool projectMissing = false;
    bool sourceMissing = false;

    bool operator==(const ScheduleRowState&) const = default;
};
