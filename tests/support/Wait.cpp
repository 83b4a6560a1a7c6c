#include "Wait.h"

#include <core/process/WorkPool.h>
#include <core/projects/FolderLanes.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace TestWait {

bool until(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

namespace {

// What a finished job posts (its future's end, then what its watcher calls) takes a few turns of the loop.
void deliverPosted()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

bool lanesIdle(int timeoutMs)
{
    const bool idle = until([] { return FolderLanes::busyLanes() == 0; }, timeoutMs);
    deliverPosted();
    return idle;
}

bool poolIdle(int timeoutMs)
{
    const bool idle = until(
        [] {
            return QThreadPool::globalInstance()->activeThreadCount() == 0 && WorkPool::busyThreads() == 0;
        },
        timeoutMs);
    deliverPosted();
    return idle;
}

bool timersFired(QObject* owner, int times, int timeoutMs)
{
    struct Watched {
        QPointer<QTimer> timer;
        std::shared_ptr<int> fired;
        QMetaObject::Connection counting;
    };
    std::vector<Watched> watched;
    for (QTimer* timer : owner->findChildren<QTimer*>()) {
        if (!timer->isActive())
            continue;
        auto fired = std::make_shared<int>(0);
        watched.push_back({timer, fired, QObject::connect(timer, &QTimer::timeout, [fired] { ++*fired; })});
    }
    // A timer stopped meanwhile has nothing more to check.
    const bool done = until(
        [&] {
            return std::all_of(watched.cbegin(), watched.cend(), [times](const Watched& w) {
                return *w.fired >= times || !w.timer || !w.timer->isActive();
            });
        },
        timeoutMs);
    for (const Watched& w : watched)
        QObject::disconnect(w.counting);
    return done;
}

} // namespace TestWait
