#pragma once
// The single entry point for counting a feature signal. Engaging signals also mark today as active.

#include "core/usage/FeatureSignal.h"

class Preferences;
class UsageEventStore;

namespace UsageRecorder {

// Set once by the controller after it opens the store (not owned); until then nothing is stored.
void setStore(UsageEventStore* store);
UsageEventStore* store();

// Callable from any thread; returns at once.
void record(FeatureSignal signal);
// The same against the given preferences instead of the shared ones.
void record(FeatureSignal signal, Preferences& preferences);

bool marksEngagement(FeatureSignal signal);

} // namespace UsageRecorder
