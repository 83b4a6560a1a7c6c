#include "Wait.h"

#include <core/projects/FolderLanes.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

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
    const bool idle = until([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs);
    deliverPosted();
    return idle;
}

} // namespace TestWait
