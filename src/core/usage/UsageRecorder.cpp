/*
 * Takes a signal, marks the day as active if the signal counts as engagement, then hands its name,
 * time and version to the installed store.
 */
#include "core/usage/UsageRecorder.h"

#include "core/outreach/VersionPing.h"
#include "core/prefs/Preferences.h"
#include "core/process/Clock.h"
#include "core/usage/EngagementMarker.h"
#include "core/usage/UsageEventStore.h"
#include "core/usage/UsageVersion.h"

#include <atomic>

namespace UsageRecorder {

namespace {

// Atomic because record() may run on other threads while the store is being set.
std::atomic<UsageEventStore*> installed{nullptr};

} // namespace

void setStore(UsageEventStore* store)
{
    installed.store(store);
}

UsageEventStore* store()
{
    return installed.load();
}

bool marksEngagement(FeatureSignal signal)
{
    switch (signal.value()) {
    case FeatureSignal::sessionStarted:
    case FeatureSignal::sessionResumed:
    case FeatureSignal::messageSent:
    case FeatureSignal::issueHandedToSession:
        return true;
    default:
        return false;
    }
}

void record(FeatureSignal signal)
{
    record(signal, Preferences::shared());
}

void record(FeatureSignal signal, Preferences& preferences)
{
    // Read once, so that the marked day and the event's time agree even around midnight.
    const QDateTime now = Clock::now();
    if (marksEngagement(signal))
        EngagementMarker::mark(VersionPing::utcDay(now), preferences, true);
    // Loaded once, so the pointer tested is the one used.
    if (UsageEventStore* target = store())
        target->record(signal.rawValue(), now, UsageVersion::current());
}

} // namespace UsageRecorder
