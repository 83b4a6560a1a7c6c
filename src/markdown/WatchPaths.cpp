#include "WatchPaths.h"

#include <QFileSystemWatcher>

#include <cerrno>
#include <mutex>

namespace WatchPaths {

namespace {

std::mutex g_adding;
QtMessageHandler g_previous = nullptr;
thread_local bool t_adding = false;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only the watcher's own complaint, said on the adding thread while it adds; the rest goes on as ever.
    if (t_adding && message.startsWith(QLatin1String("inotify_add_watch(")))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

bool add(QFileSystemWatcher& watcher, const QString& path)
{
    const std::lock_guard lock(g_adding);
    g_previous = qInstallMessageHandler(quietHandler);
    t_adding = true;
    errno = 0;
    const bool added = watcher.addPath(path);
    const int error = errno;
    t_adding = false;
    qInstallMessageHandler(g_previous);
    errno = error;
    return added;
}

} // namespace WatchPaths
