/*
 * Hands each requested state to a single-thread pool and brings the outcome back to the owner's
 * thread. write() leaves the newest state in a slot and queues a job only if none is pending;
 * take() empties the slot, writes the file and posts the callbacks. The mutex guards the slot and
 * both flags, which waitForWrites() watches through the condition.
 */
#include "JsonStateWriter.h"

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

struct JsonStateWriter::Shared : std::enable_shared_from_this<Shared> {
    using Done = JsonStateWriter::Done;
    QString path;
    JsonStateFile::Privacy privacy;
    // Outlives every job: the writer waits for them before it goes.
    QObject* owner = nullptr;
    std::function<void(const JsonStateFile::WriteError&)>* onFailure = nullptr;
    mutable QMutex mutex;
    QWaitCondition idle;
    // The newest state not yet taken by the thread; one job at a time is queued for it.
    std::function<QJsonValue()> waiting;
    // Told of the outcome of the write that takes `waiting`.
    QList<Done> waitingDone;
    bool queued = false;
    bool running = false;

    void take()
    {
        std::function<QJsonValue()> state;
        QList<Done> done;
        {
            QMutexLocker lock(&mutex);
            state = std::exchange(waiting, {});
            done = std::exchange(waitingDone, {});
            // Cleared together with the slot under one lock, so a write() arriving from here on
            // queues a job of its own instead of leaving its state for a job that has already
            // looked.
            queued = false;
            running = true;
        }
        // Runs unlocked, so write() does not wait for the disk.
        const auto written = JsonStateFile::write(path, state(), privacy);
        QMutexLocker lock(&mutex);
        running = false;
        const std::optional<JsonStateFile::WriteError> failure =
            written ? std::nullopt : std::optional(written.error());
        if (owner && (failure || !done.isEmpty()))
            QMetaObject::invokeMethod(owner, [self = shared_from_this(), failure, done] {
                if (failure && self->onFailure && *self->onFailure)
                    (*self->onFailure)(*failure);
                for (const Done& each : done)
                    each(failure);
            });
        // With another job queued, that job's take() does the waking.
        if (!queued)
            idle.wakeAll();
    }
};

JsonStateWriter::JsonStateWriter(QString path, JsonStateFile::Privacy privacy, QObject* owner)
    : m_shared(std::make_shared<Shared>()), m_pool(std::make_unique<QThreadPool>())
{
    m_shared->path = std::move(path);
    m_shared->privacy = privacy;
    m_shared->owner = owner;
    m_shared->onFailure = &onFailure;
    m_pool->setMaxThreadCount(1);
}

JsonStateWriter::~JsonStateWriter()
{
    waitForWrites();
    m_pool->waitForDone();
    // A failure told after this would reach a writer that is gone.
    m_shared->onFailure = nullptr;
}

void JsonStateWriter::write(std::function<QJsonValue()> state, Done done)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->waiting = std::move(state);
    if (done)
        m_shared->waitingDone.append(std::move(done));
    // With A being written, B queues a job and C only replaces B's state: that job writes C, and
    // the callbacks of both B and C hear its result.
    if (m_shared->queued)
        return;
    m_shared->queued = true;
    m_pool->start([shared = m_shared] { shared->take(); });
}

void JsonStateWriter::waitForWrites()
{
    QMutexLocker lock(&m_shared->mutex);
    while (m_shared->queued || m_shared->running)
        m_shared->idle.wait(&m_shared->mutex);
}
