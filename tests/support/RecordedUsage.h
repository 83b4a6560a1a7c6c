/*
 * Installs itself as the UsageRecorder's store for its lifetime and keeps the event names in the
 * order recorded, dropping the other arguments. A mutex guards the list.
 */
#pragma once
// Collects the names of the usage events recorded while it is installed, from any thread.

#include <core/usage/UsageEventStore.h>
#include <core/usage/UsageRecorder.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <mutex>

class RecordedUsage : public UsageEventStore {
public:
    RecordedUsage() { UsageRecorder::setStore(this); }
    // Leaves no store installed, whatever was set before, so two of these should not overlap.
    ~RecordedUsage() override { UsageRecorder::setStore(nullptr); }
    RecordedUsage(const RecordedUsage&) = delete;
    RecordedUsage& operator=(const RecordedUsage&) = delete;

    void record(const QString& name, const QDateTime&, const QString&) override
    {
        std::lock_guard lock(m_mutex);
        m_names.append(name);
    }
    QStringList names() const
    {
        // The copy is made under the lock, so the caller can read it while recording goes on.
        std::lock_guard lock(m_mutex);
        return m_names;
    }
    qsizetype count(const QString& name) const
    {
        std::lock_guard lock(m_mutex);
        return m_names.count(name);
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_names;
};
