#include "ChildRegistry.h"

#include "ChildReport.h"
#include "OwnedProcesses.h"
#include "ProcessGrace.h"
#include "ProcessHandle.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <sys/socket.h>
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
    // Not a child: what a child started away from its group, held since the quit began. Nobody here reaps
    // it, so it is listed until it has ended.
    bool adopted = false;
    // Where the kernel cannot signal a group through the leader's pidfd: the members held since it ended.
    std::vector<ProcessHandle> members;
    // The lease on the child's pipes the watchdog holds (ChildReport::pipes), or -1.
    int lease = -1;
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

// Pidfds the members held across all groups may take; members beyond them are held by their start times.
constexpr std::size_t kMemberPidfds = 64;

using Listing = std::vector<OwnedProcesses::Listed>;

// The groups a call may have to look for members of: those whose leader ended (every call prunes them),
// and the child it is about, or every group.
enum class Groups { leaderless, ofChild, all };

// Where the kernel cannot signal a group through a pidfd and a call will look for a group's members: what
// /proc says of every process, read before the lock is taken, so that other threads do not wait on the
// look. Should the need come only under the lock, the look is taken there.
std::optional<Listing> lookBeforeLock(Groups groups, qint64 pid = 0)
{
    if (ProcessHandle::groupSignalsSupported())
        return std::nullopt;
    {
        std::lock_guard guard(g_lock);
        if (std::none_of(entries().cbegin(), entries().cend(), [&](const auto& item) {
                const Entry& entry = item.second;
                return entry.ownGroup && (entry.leaderEnded || groups == Groups::all ||
                                          (groups == Groups::ofChild && item.first == pid));
            }))
            return std::nullopt;
    }
    return OwnedProcesses::list();
}

// Ends of the pipes the child was started with, opened anew through /proc: its input's as a writer, its
// output's and error's as readers; -1 where there is no pipe. Only for a child not yet reaped. The link's
// name tells a pipe without a look at what it names: a channel written to a file on a mount that does not
// answer is never touched.
std::array<int, 3> pipeEndsOf(qint64 pid)
{
    std::array<int, 3> ends{-1, -1, -1};
    for (int fd = 0; fd < 3; ++fd) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%lld/fd/%d", static_cast<long long>(pid), fd);
        char target[64];
        const ssize_t length = ::readlink(path, target, sizeof target - 1);
        if (length <= 0 || std::string_view(target, size_t(length)).substr(0, 6) != "pipe:[")
            continue;
        ends[size_t(fd)] = ::open(path, (fd == 0 ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    }
    return ends;
}

void closeEnds(std::array<int, 3>& ends)
{
    for (int& end : ends)
        if (end >= 0)
            ::close(std::exchange(end, -1));
}

// Caller holds the lock for these.

// The watchdog is to hold the child's pipes until the lease is given up. `ends` are closed here.
void lendPipes(qint64 pid, Entry& entry, std::array<int, 3>& ends)
{
    int lease[2];
    if (g_report >= 0 && std::any_of(ends.cbegin(), ends.cend(), [](int end) { return end >= 0; }) &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lease) == 0) {
        if (ChildReport::send(g_report, ChildReport::pipes(pid_t(pid), lease[0], ends)))
            entry.lease = lease[1];
        else
            ::close(lease[1]);
        ::close(lease[0]);
    }
    closeEnds(ends);
}

// The child's input is closed or the child has ended: the watchdog lets go of its pipes.
void giveUpPipes(Entry& entry)
{
    if (entry.lease < 0)
        return;
    (void)::send(entry.lease, "!", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(std::exchange(entry.lease, -1));
}

void reportMembers(qint64 pid, const Entry& entry)
{
    for (const ProcessHandle& member : entry.members)
        ChildReport::send(g_report, ChildReport::member(pid_t(pid), member));
}

// The pidfds the members of `pid` may take: the share the other groups leave.
std::size_t pidfdsFor(qint64 pid)
{
    std::size_t taken = 0;
    for (const auto& [other, entry] : entries())
        if (other != pid)
            taken += size_t(std::count_if(entry.members.cbegin(), entry.members.cend(),
                                          [](const ProcessHandle& one) { return one.fd() >= 0; }));
    return taken < kMemberPidfds ? kMemberPidfds - taken : 0;
}

// Where the kernel signals no group through a pidfd: the group's members proven through a process still
// known to be in it (the leader while it is there, else the members held).
void refreshMembers(qint64 pid, Entry& entry, const Listing* listing)
{
    std::vector<OwnedProcesses::Root> roots;
    if (!entry.leaderEnded)
        roots.push_back({&entry.leader, pid_t(pid)});
    for (const ProcessHandle& member : entry.members)
        roots.push_back({&member, pid_t(pid)});
    std::vector<ProcessHandle> found =
        OwnedProcesses::find(roots, OwnedProcesses::Reach::group, listing, pidfdsFor(pid) + 1);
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

bool groupEmpty(qint64 pid, Entry& entry, const Listing* listing)
{
    if (const std::optional<bool> sent = entry.leader.signalGroup(0))
        return !*sent;
    refreshMembers(pid, entry, listing);
    return entry.members.empty();
}

bool send(qint64 pid, Entry& entry, int signalNumber, const Listing* listing)
{
    if (!entry.ownGroup)
        return entry.leader.signal(signalNumber);
    if (const std::optional<bool> sent = entry.leader.signalGroup(signalNumber))
        return *sent;
    refreshMembers(pid, entry, listing);
    bool any = !entry.leaderEnded && entry.leader.signal(signalNumber);
    for (const ProcessHandle& member : entry.members)
        any = member.signal(signalNumber) || any;
    return any;
}

void forget(std::map<qint64, Entry>::iterator it)
{
    giveUpPipes(it->second);
    ChildReport::send(g_report, ChildReport::removed(pid_t(it->first)));
    entries().erase(it);
}

// Drops the groups whose leader ended and whose last member has gone too.
void prune(const Listing* listing)
{
    for (auto it = entries().begin(); it != entries().end();) {
        auto next = std::next(it);
        const Entry& entry = it->second;
        if (entry.adopted ? entry.leader.ended()
                          : entry.leaderEnded && groupEmpty(it->first, it->second, listing))
            forget(it);
        it = next;
    }
}

const Listing* orNull(const std::optional<Listing>& listing)
{
    return listing ? &*listing : nullptr;
}

// What the running children started away from the groups they lead (into sessions of its own, say), not yet
// listed: a child's group signal misses it. Held and listed from now on, each process on its own.
// `listing` is a look taken before the lock.
void adoptTheAway(const Listing& listing)
{
    std::vector<OwnedProcesses::Root> roots;
    std::set<pid_t> groups;
    for (const auto& [pid, entry] : entries()) {
        if (entry.leaderEnded || entry.adopted)
            continue;
        roots.push_back({&entry.leader, entry.ownGroup ? pid_t(pid) : 0});
        if (entry.ownGroup)
            groups.insert(pid_t(pid));
    }
    if (roots.empty())
        return;
    std::vector<ProcessHandle> found =
        OwnedProcesses::find(roots, OwnedProcesses::Reach::everything, &listing);
    for (ProcessHandle& process : found) {
        if (entries().contains(process.pid()))
            continue;
        const std::optional<ProcessStat> stat = readProcessStat(process.pid());
        if (!stat || stat->zombie || groups.contains(stat->group) || process.ended())
            continue;
        ChildReport::send(g_report, ChildReport::added(process, false));
        Entry& entry = entries()[process.pid()];
        entry = Entry{};
        entry.leader = std::move(process);
        entry.adopted = true;
    }
}

qint64 runningChildrensMs(qint64 (*perProcess)(qint64))
{
    std::vector<qint64> running;
    {
        std::lock_guard guard(g_lock);
        for (const auto& [pid, entry] : entries())
            if (!entry.leaderEnded)
                running.push_back(pid);
    }
    qint64 total = 0;
    for (const qint64 pid : running)
        total += perProcess(pid);
    return total;
}

void endAllNow()
{
    ChildRegistry::terminateAll();
    const QDeadlineTimer grace(3000);
    for (;;) {
        bool any = false;
        {
            const std::optional<Listing> listing = lookBeforeLock(Groups::leaderless);
            std::lock_guard guard(g_lock);
            // Nobody reaps at exit: a child that has ended lingers unreaped, which counts as ended.
            for (auto it = entries().begin(); it != entries().end() && !any; ++it)
                any = it->second.leaderEnded ? !groupEmpty(it->first, it->second, orNull(listing))
                                             : !it->second.leader.ended();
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
    const std::optional<Listing> listing = lookBeforeLock(Groups::leaderless);
    // Where the watchdog proves a group only through a process still in it, the child must not end on the
    // application's end before the watchdog has looked.
    std::array<int, 3> ends{-1, -1, -1};
    if (ownGroup && !ProcessHandle::groupSignalsSupported())
        ends = pipeEndsOf(pid);
    std::lock_guard guard(g_lock);
    prune(orNull(listing));
    ChildReport::send(g_report, ChildReport::added(leader, ownGroup));
    auto [it, inserted] = entries().try_emplace(pid);
    giveUpPipes(it->second);
    Entry& entry = it->second;
    entry = Entry{};
    entry.leader = std::move(leader);
    entry.ownGroup = ownGroup;
    lendPipes(pid, entry, ends);
}

void remove(qint64 pid)
{
    // Taken after the child ended: where it was reaped already, what the look shows in its group was
    // started in it.
    const std::optional<Listing> listing = lookBeforeLock(Groups::ofChild, pid);
    std::lock_guard guard(g_lock);
    // Groups that have emptied since are forgotten as children come and go, not only when the list is read.
    prune(orNull(listing));
    const auto it = entries().find(pid);
    if (it == entries().end())
        return;
    Entry& entry = it->second;
    giveUpPipes(entry);
    if (entry.ownGroup && !entry.leaderEnded && !ProcessHandle::groupSignalsSupported()) {
        // Only now can the group's id name another group: what runs in it is held from here on.
        if (entry.leader.alive()) {
            refreshMembers(pid, entry, orNull(listing));
        } else {
            // None of them can have come to the id since the leader was reaped unless the whole group
            // ended and the id was handed on in that moment.
            entry.members = OwnedProcesses::membersOf(pid_t(pid), listing ? *listing : OwnedProcesses::list(),
                                                      pidfdsFor(pid));
            reportMembers(pid, entry);
        }
    }
    entry.leaderEnded = true;
    // A group outlives its leader while a member runs on: it stays listed until it is empty.
    if (!entry.ownGroup || groupEmpty(pid, entry, orNull(listing)))
        forget(it);
}

void releasePipes(qint64 pid)
{
    std::lock_guard guard(g_lock);
    if (const auto it = entries().find(pid); it != entries().end())
        giveUpPipes(it->second);
}

void noteTerminating(qint64 pid)
{
    std::lock_guard guard(g_lock);
    if (const auto it = entries().find(pid); it != entries().end())
        it->second.terminating = true;
}

bool signal(qint64 pid, int signalNumber)
{
    const std::optional<Listing> listing = lookBeforeLock(Groups::ofChild, pid);
    std::lock_guard guard(g_lock);
    const auto it = entries().find(pid);
    return it != entries().end() && send(pid, it->second, signalNumber, orNull(listing));
}

int count()
{
    const std::optional<Listing> listing = lookBeforeLock(Groups::leaderless);
    std::lock_guard guard(g_lock);
    prune(orNull(listing));
    return int(entries().size());
}

void holdWhatTheyStarted()
{
    // The look is taken before the lock, as every call's is.
    const Listing everyProcess = OwnedProcesses::list();
    std::lock_guard guard(g_lock);
    adoptTheAway(everyProcess);
}

void terminateAll()
{
    // The look for what the children started is taken before the lock, as every call's is.
    const Listing everyProcess = OwnedProcesses::list();
    const Listing* listing = ProcessHandle::groupSignalsSupported() ? nullptr : &everyProcess;
    std::lock_guard guard(g_lock);
    // Found before anything is signalled: a child's end would hand what it started to another parent.
    adoptTheAway(everyProcess);
    // A second SIGTERM can cut short the clean-up the first one started (a CLI ending its shells).
    for (auto& [pid, entry] : entries())
        if (!std::exchange(entry.terminating, true))
            send(pid, entry, SIGTERM, listing);
}

qint64 cpuWaitMs()
{
    return runningChildrensMs(ProcessGrace::cpuWaitMs);
}

qint64 cpuTimeMs()
{
    return runningChildrensMs(ProcessGrace::cpuTimeMs);
}

void killAll()
{
    const std::optional<Listing> listing = lookBeforeLock(Groups::all);
    std::lock_guard guard(g_lock);
    for (auto& [pid, entry] : entries())
        send(pid, entry, SIGKILL, orNull(listing));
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
