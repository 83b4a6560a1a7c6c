#pragma once
// Where recorded feature-usage events go: one row per event, written off the caller's thread.

#include <QDateTime>
#include <QString>

class UsageEventStore {
public:
    virtual ~UsageEventStore() = default;
    // Queues one event and returns at once; callable from any thread.
    virtual void record(const QString& name, const QDateTime& at, const QString& version) = 0;
};
