#pragma once
// vorn's own threads for background work that is no call into one project's folder (those run on the
// folder's lane): reading transcripts, walking the application's own folders. Qt's shared pool is waited
// for without limit when the application object goes; nothing waits for this one, so a thread caught in a
// file system that stopped answering never holds up the quit.

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace WorkPool {

QThreadPool* pool();

template <typename F> auto run(F&& work)
{
    return QtConcurrent::run(pool(), std::forward<F>(work));
}

// How many of its threads are at work now.
int busyThreads();

} // namespace WorkPool
