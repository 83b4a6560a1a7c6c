/*
 * Keeps one day string in the preferences and emits a signal only when a newly marked day differs
 * from it.
 */
#include "core/usage/EngagementMarker.h"

#include "core/prefs/Preferences.h"

EngagementMarker& EngagementMarker::center()
{
    // Never deleted, so it outlives static objects that may still use it at exit.
    static EngagementMarker* instance = new EngagementMarker();
    return *instance;
}

void EngagementMarker::mark(const QString& day, Preferences& preferences, bool notify)
{
    if (preferences.contains(lastActiveDayKey()) && preferences.string(lastActiveDayKey()) == day)
        return;
    preferences.setString(lastActiveDayKey(), day);
    if (notify)
        emit center().becameActiveToday();
}

bool EngagementMarker::isActiveToday(const Preferences& preferences, const QString& today)
{
    const QString stored = preferences.string(lastActiveDayKey());
    return !stored.isEmpty() && stored == today;
}
