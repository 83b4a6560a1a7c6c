/*
 * Reads file change events from one inotify descriptor and reports them by watch number. The
 * descriptor lives in a shared handle, so a job can add a watch through the handle alone, and it
 * closes when the last holder lets go. A socket notifier calls read(), which empties the queue and
 * emits one queued signal per distinct watch.
 */
#include "FileEvents.h"

#include <QFile>
#include <QList>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

FileEvents::Handle::~Handle()
{
    if (fd >= 0)
        ::close(fd);
}

FileEvents::FileEvents(QObject* parent) : QObject(parent), m_handle(std::make_shared<Handle>())
{
    // Non-blocking mode lets read() loop until the queue is empty instead of hanging there.
    m_handle->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_handle->fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_handle->fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FileEvents::read);
}

FileEvents::~FileEvents()
{
    // The descriptor stays open while a job still holds it; nothing reads it any more.
    delete m_notifier;
}

int FileEvents::add(const std::shared_ptr<Handle>& handle, const QString& path, Kind kind)
{
    if (!handle || handle->fd < 0) {
        // No system call has run here to set errno, so it is set by hand.
        errno = EBADF;
        return -1;
    }
    // The events Qt's own file watcher asks for; a folder's are those of its entries too.
    uint32_t mask = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_MODIFY;
    if (kind == Kind::folder)
        mask |= IN_MOVE | IN_CREATE | IN_DELETE | IN_ONLYDIR;
    return ::inotify_add_watch(handle->fd, QFile::encodeName(path).constData(), mask);
}

void FileEvents::remove(int watch)
{
    if (watch >= 0 && m_handle->fd >= 0)
        ::inotify_rm_watch(m_handle->fd, watch);
}

void FileEvents::read()
{
    // Aligned because the events are read in place through a cast.
    alignas(inotify_event) char buffer[16 * 1024];
    QList<int> seen;
    for (;;) {
        const ssize_t got = ::read(m_handle->fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A name of `len` bytes follows each event, so the step varies.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // IN_IGNORED only says that a watch has ended, which is no change to report.
            if (!(event->mask & IN_IGNORED) && !seen.contains(event->wd))
                seen.append(event->wd);
        }
    }
    for (const int watch : std::as_const(seen))
        QMetaObject::invokeMethod(
            this, [this, watch] { emit changed(watch); }, Qt::QueuedConnection);
}
