#pragma once
// Keeps the system from going to sleep through idleness (the display may still sleep). The desktop's
// implementation lives in the platform library; tests use a fake.

#include <QString>

class IdleSleepInhibitor {
public:
    virtual ~IdleSleepInhibitor() = default;
    // Starts holding idle sleep off; called only while nothing is held.
    virtual void acquire(const QString& reason) = 0;
    // Lets the system sleep again; called only while something is held.
    virtual void release() = 0;
};
