#pragma once
// Keeps the system from going to sleep through idleness (the display may still sleep). The desktop's
// implementation lives in the platform library; tests use a fake.

#include <QString>
#include <functional>
#include <optional>

class IdleSleepInhibitor {
public:
    virtual ~IdleSleepInhibitor() = default;
    // Told, as it is learned, why idle sleep cannot be held off on this computer (none: it can).
    std::function<void(const std::optional<QString>& unavailable)> onAvailability;
    // Asks, holding nothing, whether idle sleep can be held off here; the answer comes through
    // onAvailability. Nothing to ask by default.
    virtual void probe() {}
    // Starts holding idle sleep off; called only while nothing is held.
    virtual void acquire(const QString& reason) = 0;
    // Lets the system sleep again; called only while something is held.
    virtual void release() = 0;
};
