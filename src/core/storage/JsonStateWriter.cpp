#include "JsonStateWriter.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

struct JsonStateWriter::Shared : std::enable_shared_from_this<Shared> {
    QString path;
    JsonStateFile::Privacy privacy;
    // Outlives every job: the writer waits for them before it goes.
    QObject* owner = nullptr;
    std::function<void(const JsonStateFile::WriteError&)>* onFailure = nullptr;
    mutable QMutex mutex;
    QWaitCondition idle;
    // The newest state not yet taken by the thread; one job at a time is queued for it.
    std::function<QJsonValue()> waiting;
    bool queued = false;
    bool running = false;

    void take()
    {
        std::function<QJsonValue()> state;
        {
            QMutexLocker lock(&mutex);
            state = std::exchange(waiting, {});
            queued = false;
            running = true;
        }
        const auto written = JsonStateFile::write(path, state(), privacy);
        QMutexLocker lock(&mutex);
        running = false;
        if (!written && owner)
            QMetaObject::invokeMethod(owner, [self = shared_from_this(), error = written.error()] {
                if (self->onFailure && *self->onFailure)
                    (*self->onFailure)(error);
            });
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

void JsonStateWriter::write(std::function<QJsonValue()> state)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->waiting = std::move(state);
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
