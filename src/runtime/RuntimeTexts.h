#pragma once
// Texts the runtime's parts write the same way: session ids in messages, schedule names in audit lines, a
// failed turn in its thread.

#include "runtime/schedules/ScheduleEntry.h"

#include <QString>
#include <QUuid>

inline QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

inline QString quotedSchedule(const ScheduleEntry& entry)
{
    return QStringLiteral("schedule: '") + entry.name + QStringLiteral("'");
}

// What a thread reads when a turn of its session ended in an error.
inline QString turnErrorText(const QString& reason)
{
    return QStringLiteral("❌ ") + reason;
}
