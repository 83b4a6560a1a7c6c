#include "messenger/SendRetry.h"

#include <core/process/Clock.h>

#include <QTimer>

namespace SendRetry {

bool allows(int attempts, qint64 waitedMillis, qint64 waitMillis)
{
    return attempts < maxAttempts && waitMillis >= 0 && waitedMillis + waitMillis <= budgetMillis;
}

void after(QObject* context, qint64 millis, std::function<void()> then)
{
    // Polled against the application clock rather than one long timer, so a test's clock can move it.
    auto* timer = new QTimer(context);
    timer->setInterval(pollMillis);
    const qint64 startedAt = Clock::bootMillis();
    QObject::connect(timer, &QTimer::timeout, context, [timer, startedAt, millis, then = std::move(then)] {
        if (Clock::bootMillis() - startedAt < millis)
            return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

void OrderedJobs::enqueue(const QString& key, Job job)
{
    std::deque<Job>& queue = m_queues[key];
    queue.push_back(std::move(job));
    if (queue.size() == 1)
        runFront(key);
}

void OrderedJobs::runFront(const QString& key)
{
    const auto found = m_queues.find(key);
    if (found == m_queues.end() || found->empty())
        return;
    const Job job = found->front();
    auto once = std::make_shared<bool>(false);
    job([this, key, once, alive = std::weak_ptr<bool>(m_alive)] {
        if (*once || !alive.lock() || !*alive.lock())
            return;
        *once = true;
        const auto queue = m_queues.find(key);
        if (queue == m_queues.end())
            return;
        queue->pop_front();
        if (queue->empty())
            m_queues.erase(queue);
        else
            runFront(key);
    });
}

} // namespace SendRetry
