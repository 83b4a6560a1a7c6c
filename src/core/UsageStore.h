#pragma once
// The local feature-usage database (usage.sqlite): one row per recorded signal, folded hourly into
// per-hour counts. All database work runs on one private worker thread, one operation at a time;
// recording never blocks the caller. Never throws: failures are counted and the last one kept.

#include "UsageEventStore.h"
#include "UsageRollup.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;

class UsageStore : public UsageEventStore {
public:
    struct Snapshot {
        QList<UsageRollup::Count> totals;
        QList<UsageRollup::Count> versions;
        qint64 pending = 0;
        bool operator==(const Snapshot&) const = default;
    };

    // usage.sqlite in the application's data folder.
    static QString defaultURL();

    // Opens (creating) the file, or an in-memory database when no location is given.
    explicit UsageStore(const std::optional<QString>& url);
    ~UsageStore() override;
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    // Queues one event row and returns at once.
    void record(const QString& name, const QDateTime& at, const QString& version) override;
    // Folds the events of closed UTC hours into hourly counts; gives the number of buckets written.
    int rollUp(const QDateTime& now);
    QList<UsageRollup::Count> totals(const std::optional<QString>& since,
                                     const std::optional<QString>& version);
    Snapshot snapshot(const std::optional<QString>& since, const std::optional<QString>& version);
    // Drops counts of names outside `keeping` from both tables; gives the number of hourly rows dropped.
    int pruneNames(const QSet<QString>& keeping);

    std::optional<QString> lastError() const;
    int failureCount() const;

private:
    // Runs `task` on the worker thread and waits for it.
    void sync(const std::function<void()>& task);
    void post(std::function<void()> task);
    void insertWaitingRecords();
    void workerLoop();

    void open(const std::optional<QString>& url);
    bool run(const char* sql);
    void recordFailure(const QString& message);
    void migrateAddingVersion();
    bool hasColumn(const char* column, const char* table);
    int rollUpLocked(const QDateTime& now);
    QList<UsageRollup::Count> totalsLocked(const std::optional<QString>& since,
                                           const std::optional<QString>& version);
    QList<UsageRollup::Count> versionsLocked(const std::optional<QString>& since);
    QList<UsageRollup::Event> pendingEventsLocked();
    int pruneNamesLocked(const QSet<QString>& keeping);

    sqlite3* m_db = nullptr; // touched on the worker thread only

    mutable std::mutex m_stateLock;
    std::optional<QString> m_lastError;
    int m_failureCount = 0;

    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<std::function<void()>> m_tasks;
    struct WaitingRecord {
        QString name;
        QString version;
        qint64 at = 0;
    };
    std::vector<WaitingRecord> m_waitingRecords; // recorded, not yet inserted

    bool m_stopping = false;
    std::thread m_worker;
};
