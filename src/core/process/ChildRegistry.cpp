#include "ChildRegistry.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {

struct Entry {
    bool ownGroup = false;
    bool terminating = false;
    // The leader was reaped; what it started in its group may still run.
    bool leaderEnded = false;
};

std::mutex g_lock;
// The watchdog's end of the link, or -1. Written under g_lock.
int g_report = -1;

// Caller holds the lock. A watchdog that is gone or cannot keep up is not waited for.
void reportChange(char change, qint64 pid, bool ownGroup = false)
{
    if (g_report < 0)
        return;
    char line[48];
    const int length =
        change == '+'
            ? std::snprintf(line, sizeof line, "+%lld %d\n", static_cast<long long>(pid), ownGroup ? 1 : 0)
            : std::snprintf(line, sizeof line, "-%lld\n", static_cast<long long>(pid));
    if (length > 0)
        (void)::send(g_report, line, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
}

QHash<qint64, Entry>& entries()
{
    // Never destroyed: the exit hook reads it after static objects have gone.
    static auto* all = new QHash<qint64, Entry>;
    return *all;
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
    for (auto it = entries().begin(); it != entries().end();) {
        if (!it->leaderEnded || !groupEmpty(it.key())) {
            ++it;
            continue;
        }
        reportChange('-', it.key());
        it = entries().erase(it);
    }
}

// Nobody reaps at exit: a child that has ended lingers as a zombie, which counts as ended.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

void endAllNow()
{
    ChildRegistry::terminateAll();
    const QDeadlineTimer grace(3000);
    for (;;) {
        bool any = false;
        {
            std::lock_guard guard(g_lock);
            for (auto it = entries().cbegin(); it != entries().cend() && !any; ++it)
                any = it->leaderEnded ? !groupEmpty(it.key()) : running(it.key());
        }
        if (!any || grace.hasExpired())
            break;
        ::usleep(20'000);
    }
    ChildRegistry::killAll();
}

} // namespace

namespace ChildRegistry {

void add(qint64 pid, bool ownGroup)
{
    if (pid <= 0)
        return;
    std::lock_guard guard(g_lock);
    entries().insert(pid, Entry{ownGroup, false});
    reportChange('+', pid, ownGroup);
}

void remove(qint64 pid)
{
    std::lock_guard guard(g_lock);
    const auto it = entries().find(pid);
    if (it == entries().end())
        return;
    // A group outlives its leader while a member runs on: it stays listed until it is empty.
    if (it->ownGroup && !groupEmpty(pid)) {
        it->leaderEnded = true;
    } else {
        reportChange('-', pid);
        entries().erase(it);
    }
}

void noteTerminating(qint64 pid)
{
    std::lock_guard guard(g_lock);
    if (const auto it = entries().find(pid); it != entries().end())
        it->terminating = true;
}

bool groupListed(qint64 pid)
{
    std::lock_guard guard(g_lock);
    prune();
    const auto it = entries().constFind(pid);
    return it != entries().cend() && it->ownGroup;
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

void reportTo(int fd)
{
    std::lock_guard guard(g_lock);
    g_report = fd;
    for (auto it = entries().cbegin(); it != entries().cend(); ++it)
        reportChange('+', it.key(), it->ownGroup);
}

void endAllAtExit()
{
    static std::once_flag installed;
    std::call_once(installed, [] { std::atexit(endAllNow); });
}

} // namespace ChildRegistry
