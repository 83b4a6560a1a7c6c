#pragma once
// Sends refused with "wait and try again" (HTTP 429 with Retry-After from Slack, "retry_after" from
// Telegram) are tried again after the wait they were given, a few times and within a minute, so a reply is
// not lost to a short rate limit; and the sends of one thread leave one after another, in the order they
// were asked for, so a retried piece never lets a later one overtake it.

#include <QHash>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace SendRetry {

inline constexpr int maxAttempts = 4;
inline constexpr qint64 budgetMillis = 60000;
// Asked to wait without being told how long: a second, as Slack's per-channel pace suggests.
inline constexpr qint64 defaultWaitMillis = 1000;
// How often a pending wait looks at the application clock.
inline constexpr int pollMillis = 50;

// Whether a send refused with a wait of `waitMillis`, after `attempts` tries and `waitedMillis` spent
// waiting already, is tried once more.
bool allows(int attempts, qint64 waitedMillis, qint64 waitMillis);

// Runs `then` on `context`'s thread once `millis` have passed on the application clock; never once
// `context` is gone.
void after(QObject* context, qint64 millis, std::function<void()> then);

// Per-key queues of jobs: a job starts when the one before it under the same key has finished.
class OrderedJobs {
public:
    // Calls `finished` exactly once when its send, retries included, is over.
    using Job = std::function<void(std::function<void()> finished)>;

    OrderedJobs() = default;
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;
    // A job that finishes after its queue is gone starts nothing more.
    ~OrderedJobs() { *m_alive = false; }

    void enqueue(const QString& key, Job job);
    bool busy(const QString& key) const { return m_queues.contains(key); }

private:
    void runFront(const QString& key);

    QHash<QString, std::deque<Job>> m_queues; // the front job of a key is the running one
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace SendRetry
