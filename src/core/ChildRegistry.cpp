#include "ChildRegistry.h"

#include <QHash>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <mutex>
#include <sys/types.h>
#include <utility>

namespace {

struct Entry {
    bool ownGroup = false;
    bool terminating = false;
    // The leader was reaped; what it started in its group may still run.
    bool leaderEnded = false;
};

std::mutex g_lock;

QHash<qint64, Entry>& entries()
{
    static QHash<qint64, Entry> all;
    return all;
}

void send(qint64 pid, const Entry& entry, int signalNumber)
{
    ::kill(entry.ownGroup ? -pid_t(pid) : pid_t(pid), signalNumber);
}

bool groupEmpty(qint64 pid)
{
    return ::kill(-pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Drops the groups whose leader ended and whose last member has gone too. Caller holds the lock.
void prune()
{
    for (auto it = entries().begin(); it != entries().end();)
        it = it->leaderEnded && groupEmpty(it.key()) ? entries().erase(it) : std::next(it);
}

} // namespace

namespace ChildRegistry {

void add(qint64 pid, bool ownGroup)
{
    if (pid <= 0)
        return;
    std::lock_guard guard(g_lock);
    entries().insert(pid, Entry{ownGroup, false});
}

void remove(qint64 pid)
{
    std::lock_guard guard(g_lock);
    const auto it = entries().find(pid);
    if (it == entries().end())
        return;
    // A group outlives its leader while a member runs on: it stays listed until it is empty.
    if (it->ownGroup && !groupEmpty(pid))
        it->leaderEnded = true;
    else
        entries().erase(it);
}

void noteTerminating(qint64 pid)
{
    std::lock_guard guard(g_lock);
    if (const auto it = entries().find(pid); it != entries().end())
        it->terminating = true;
}

int count()
{
    std::lock_guard guard(g_lock);
    prune();
    return int(entries().size());
}

void terminateAll()
{
    std::lock_guard guard(g_lock);
    // A second SIGTERM can cut short the clean-up the first one started (a CLI ending its shells).
    for (auto it = entries().begin(); it != entries().end(); ++it)
        if (!std::exchange(it->terminating, true))
            send(it.key(), *it, SIGTERM);
}

void killAll()
{
    std::lock_guard guard(g_lock);
    for (auto it = entries().cbegin(); it != entries().cend(); ++it)
        send(it.key(), *it, SIGKILL);
}

} // namespace ChildRegistry
