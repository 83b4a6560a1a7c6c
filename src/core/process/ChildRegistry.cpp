#include "ChildRegistry.h"

#include "ChildReport.h"
#include "OwnedProcesses.h"
#include "ProcessHandle.h"

#include <QDeadlineTimer>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Entry {
    ProcessHandle leader;
    bool ownGroup = false;
    bool terminating = false;
    // The leader was reaped; what it started in its group may still run.
    bool leaderEnded = false;
    // Where the kernel cannot signal a group through the leader's pidfd: the members held since it ended.
    std::vector<ProcessHandle> members;
};

std::mutex g_lock;
// The watchdog's end of the link, or -1. Written under g_lock.
int g_report = -1;

std::map<qint64, Entry>& entries()
{
    // Never destroyed: the exit hook reads it after static objects have gone.
    static auto* all = new std::map<qint64, Entry>;
    return *all;
}

// Caller holds the lock for these.

void reportMembers(qint64 pid, const Entry& entry)
{
    for (const ProcessHandle& member : entry.members)
        ChildReport::send(g_report, ChildReport::member(pid_t(pid), member));
}

// The processes in group `pid` now. Only for a leader that was just reaped: none of them can have come to
// the id since unless the whole group ended and the id was handed on in that moment.
std::vector<ProcessHandle> membersNow(qint64 pid)
{
    std::vector<ProcessHandle> members;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (const dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long candidate = std::strtol(item->d_name, &end, 10);
        if (candidate <= 1 || !end || *end != '\0')
            continue;
        ProcessStat stat;
        ProcessHandle handle = ProcessHandle::open(pid_t(candidate), &stat);
        if (handle.valid() && stat.group == pid_t(pid) && !stat.zombie)
            members.push_back(std::move(handle));
    }
    ::closedir(proc);
    return members;
}

// Where the kernel signals no group through a pidfd: the group's members proven through a process still
// known to be in it (the leader while it is there, else the members held).
void refreshMembers(qint64 pid, Entry& entry)
{
    std::vector<OwnedProcesses::Root> roots;
    if (!entry.leaderEnded)
        roots.push_back({&entry.leader, pid_t(pid)});
    for (const ProcessHandle& member : entry.members)
        roots.push_back({&member, pid_t(pid)});
    std::vector<ProcessHandle> found = OwnedProcesses::find(roots, OwnedProcesses::Reach::group);
    std::erase_if(found, [&](const ProcessHandle& one) { return one.pid() == pid_t(pid); });
    const auto pids = [](const std::vector<ProcessHandle>& handles) {
        std::set<pid_t> all;
        for (const ProcessHandle& one : handles)
            all.insert(one.pid());
        return all;
    };
    const bool changed = pids(found) != pids(entry.members);
    entry.members = std::move(found);
    // The watchdog proves the group's members through these: it hears of each one that came.
    if (changed)
        reportMembers(pid, entry);
}

bool groupEmpty(qint64 pid, Entry& entry)
{
    if (const std::optional<bool> sent = entry.leader.signalGroup(0))
        return !*sent;
    refreshMembers(pid, entry);
    return entry.members.empty();
}

bool send(qint64 pid, Entry& entry, int signalNumber)
{
    if (!entry.ownGroup)
        return entry.leader.signal(signalNumber);
    if (const std::optional<bool> sent = entry.leader.signalGroup(signalNumber))
        return *sent;
    refreshMembers(pid, entry);
    bool any = !entry.leaderEnded && entry.leader.signal(signalNumber);
    for (const ProcessHandle& member : entry.members)
        any = member.signal(signalNumber) || any;
    return any;
}

void forget(std::map<qint64, Entry>::iterator it)
{
    ChildReport::send(g_report, ChildReport::removed(pid_t(it->first)));
    entries().erase(it);
}

// Drops the groups whose leader ended and whose last member has gone too.
void prune()
{
    for (auto it = entries().begin(); it != entries().end();) {
        auto next = std::next(it);
        if (it->second.leaderEnded && groupEmpty(it->first, it->second))
            forget(it);
        it = next;
    }
}

void endAllNow()
{
    ChildRegistry::terminateAll();
    const QDeadlineTimer grace(3000);
    for (;;) {
        bool any = false;
        {
            std::lock_guard guard(g_lock);
            // Nobody reaps at exit: a child that has ended lingers unreaped, which counts as ended.
            for (auto it = entries().begin(); it != entries().end() && !any; ++it)
                any =
                    it->second.leaderEnded ? !groupEmpty(it->first, it->second) : !it->second.leader.ended();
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
    // Before its owner can reap it: the id still names the child.
    ProcessHandle leader = ProcessHandle::open(pid_t(pid));
    if (!leader.valid())
        return;
    std::lock_guard guard(g_lock);
    prune();
    ChildReport::send(g_report, ChildReport::added(leader, ownGroup));
    Entry& entry = entries()[pid];
    entry = Entry{};
    entry.leader = std::move(leader);
    entry.ownGroup = ownGroup;
}

void remove(qint64 pid)
{
    std::lock_guard guard(g_lock);
    // Groups that have emptied since are forgotten as children come and go, not only when the list is read.
    prune();
    const auto it = entries().find(pid);
    if (it == entries().end())
        return;
    Entry& entry = it->second;
    if (entry.ownGroup && !entry.leaderEnded && !ProcessHandle::groupSignalsSupported()) {
        // Only now can the group's id name another group: what runs in it is held from here on.
        if (entry.leader.alive()) {
            refreshMembers(pid, entry);
        } else {
            entry.members = membersNow(pid);
            reportMembers(pid, entry);
        }
    }
    entry.leaderEnded = true;
    // A group outlives its leader while a member runs on: it stays listed until it is empty.
    if (!entry.ownGroup || groupEmpty(pid, entry))
        forget(it);
}

void noteTerminating(qint64 pid)
{
    std::lock_guard guard(g_lock);
    if (const auto it = entries().find(pid); it != entries().end())
        it->second.terminating = true;
}

bool signal(qint64 pid, int signalNumber)
{
    std::lock_guard guard(g_lock);
    const auto it = entries().find(pid);
    return it != entries().end() && send(pid, it->second, signalNumber);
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
    for (auto& [pid, entry] : entries())
        if (!std::exchange(entry.terminating, true))
            send(pid, entry, SIGTERM);
}

void killAll()
{
    std::lock_guard guard(g_lock);
    for (auto& [pid, entry] : entries())
        send(pid, entry, SIGKILL);
}

void reportTo(int fd)
{
    std::lock_guard guard(g_lock);
    g_report = fd;
    for (const auto& [pid, entry] : entries()) {
        ChildReport::send(g_report, ChildReport::added(entry.leader, entry.ownGroup));
        reportMembers(pid, entry);
    }
}

void endAllAtExit()
{
    static std::once_flag installed;
    std::call_once(installed, [] { std::atexit(endAllNow); });
}

} // namespace ChildRegistry
