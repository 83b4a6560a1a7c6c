#include "Schedules.h"

ScheduleEntry dailySchedule(const DailySchedule& daily)
{
    ScheduleEntry entry;
    entry.id = daily.id;
    entry.name = daily.name;
    entry.alias = daily.alias;
    entry.prompt = daily.prompt;
    entry.rule.kind = QStringLiteral("daily");
    entry.rule.hour = daily.hour;
    entry.rule.minute = daily.minute;
    entry.createdAt = daily.createdAt;
    return entry;
}
