#pragma once
// The local feature-usage database (usage.sqlite): one row per recorded signal, folded hourly into
// per-hour counts. All database work runs on one private worker thread, one operation at a time;
// recording never blocks the caller. For the main thread, opening and every other operation have a form
// that returns at once and hands its result to a callback on the worker (the caller moves it to its own
// thread). Never throws: failures are counted and the last one kept.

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

    // Whether the constructor waits for the file to be opened, returns at once (for the main thread), or
    // returns at once and leaves the file alone until release(): work queued meanwhile waits, in order.
    enum class Opening { wait, inBackground, whenReleased };
    // Opens (creating) the file, or an in-memory database when no location is given, on the worker.
    explicit UsageStore(const std::optional<QString>& url, Opening opening = Opening::wait);
    ~UsageStore() override;
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    // Queues one event row and returns at once.
    void record(const QString& name, const QDateTime& at, const QString& version) override;
    // Folds the events of closed UTC hours into hourly counts and writes them through to the database
    // file; gives the number of buckets written. A failed write or sync is counted as a failure.
    int rollUp(const QDateTime& now);
    // The same without waiting; `done` runs on the worker with the number of buckets written.
    void rollUp(const QDateTime& now, std::function<void(int written)> done);
    QList<UsageRollup::Count> totals(const std::optional<QString>& since,
                                     const std::optional<QString>& version);
    Snapshot snapshot(const std::optional<QString>& since, const std::optional<QString>& version);
    // Drops counts of names outside `keeping` from both tables; gives the number of hourly rows dropped.
    int pruneNames(const QSet<QString>& keeping);
    void pruneNames(const QSet<QString>& keeping, std::function<void(int dropped)> done);
    // `done` runs on the worker once the file is open (or failed to open), with the failure if any.
    void whenOpen(std::function<void(std::optional<QString> openError)> done);
    // `done` runs on the worker once everything queued before it has run.
    void afterQueued(std::function<void()> done);
    // Lets the worker start on its queue; a call that waits for the worker releases it too.
    void release() const;

    // Both wait for the open to finish, so that a failure to open is never missed: with a store opened in
    // the background, read them on the main thread only once a callback above has run.
    std::optional<QString> lastError() const;
    int failureCount() const;

    // What opening the file found wrong, for the user: a damaged file (not a database, or failing its
    // check) or another program's database (a table of the store's name in another shape) is moved aside
    // to `setAsideCopy` and a new one started; without a copy, the store works without its file and
    // `problem` says why. In Korean. Waits for the open, as lastError() does.
    enum class Fault { damaged, foreign };
    struct OpenNotice {
        QString problem;
        std::optional<QString> setAsideCopy;
        Fault fault = Fault::damaged;
        bool operator==(const OpenNotice&) const = default;
    };
    std::optional<OpenNotice> openNotice() const;

private:
    // Runs `task` on the worker thread and waits for it.
    void sync(const std::function<void()>& task);
    void post(std::function<void()> task);
    void insertWaitingRecords();
    void workerLoop();

    void open(const std::optional<QString>& url);
    bool openFile(const QString& url);
    // Why the open connection's file is damaged; nothing when it is sound.
    std::optional<QString> damage();
    // Which of the store's tables the file holds in another shape, as the user is told; nothing when each
    // is missing or of the store's shape.
    std::optional<QString> foreignTable();
    // Closes the connection and moves the file aside; false when it could not be moved.
    bool setAside(const QString& url, const QString& damage, Fault fault);
    void noteOpenProblem(const QString& problem);
    void waitOpened() const;
    bool checkpoint();
    bool run(const char* sql);
    void recordFailure(const QString& message);
    void migrateAddingVersion();
    bool hasColumn(const char* column, const char* table);
    int rollUpLocked(const QDateTime& now);
    // The number of buckets written, or none when the roll-up failed and was undone.
    std::optional<int> rollUpOnce(const QDateTime& now);
    QList<UsageRollup::Count> totalsLocked(const std::optional<QString>& since,
                                           const std::optional<QString>& version);
    QList<UsageRollup::Count> versionsLocked(const std::optional<QString>& since);
    QList<UsageRollup::Event> pendingEventsLocked();
    int pruneNamesLocked(const QSet<QString>& keeping);

    sqlite3* m_db = nullptr; // touched on the worker thread only

    mutable std::mutex m_stateLock;
    mutable std::condition_variable m_openedWake;
    bool m_opened = false;
    std::optional<QString> m_openError;
    std::optional<OpenNotice> m_openNotice;
    std::optional<QString> m_lastError;
    int m_failureCount = 0;
    bool m_retrying = false; // worker only: a failure seen again on a retry is not counted twice

    mutable std::mutex m_queueLock;
    mutable std::condition_variable m_queueWake;
    std::deque<std::function<void()>> m_tasks;
    struct WaitingRecord {
        QString name;
        QString version;
        qint64 at = 0;
    };
    std::vector<WaitingRecord> m_waitingRecords; // recorded, not yet inserted

    bool m_stopping = false;
    mutable bool m_held = false;
    std::thread m_worker;
};
