#pragma once
// The schedules file as a test starts from: written by a store of its own, as the application writes it.

#include "support/Wait.h"

#include <runtime/schedules/ScheduleStore.h>

#include <QList>
#include <QString>
#include <memory>

// Replaces the schedules file at `path` with `entries` and waits until they are on disk; whether they are.
inline bool storeSchedules(const QString& path, const QList<ScheduleEntry>& entries)
{
    ScheduleStore store(path);
    auto failed = std::make_shared<bool>(false);
    for (const ScheduleEntry& entry : entries)
        store.upsert(entry,
                     [failed](const StateFileWriter::Outcome& outcome) { *failed |= outcome.has_value(); });
    return TestWait::until([&] { return store.settled(); }) && !*failed;
}
