#pragma once
// A daily schedule as a test writes one: the fields a user fills in the editor, the rest left as they start.

#include "runtime/schedules/ScheduleEntry.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

struct DailySchedule {
    QUuid id = QUuid::createUuid();
    QString name;
    QString alias;
    QString prompt;
    int hour = 9;
    int minute = 0;
    QDateTime createdAt = {}; // none unless given
};

// A schedule that runs every day at `hour`:`minute` on the project `alias`.
ScheduleEntry dailySchedule(const DailySchedule& daily);
