#include "WorkPool.h"

#include <QThread>

#include <algorithm>

namespace WorkPool {

QThreadPool* pool()
{
    // Left alive at exit on purpose: destroying a pool waits for its threads.
    static QThreadPool* const threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::max(QThread::idealThreadCount(), 4));
        made->setExpiryTimeout(30000);
        return made;
    }();
    return threads;
}

int busyThreads()
{
    return pool()->activeThreadCount();
}

} // namespace WorkPool
