#include "OwnedProcesses.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace {

using OwnedProcesses::Listed;

// Whether `stat` puts the process in the group or session `group`.
bool belongs(const ProcessStat& stat, pid_t group, bool sessionToo)
{
    return stat.group == group || (sessionToo && stat.session == group);
}

// The process `one` named when it was listed, if it is still that process and has not ended: a pidfd
// while `pidfds` lasts, its start time after. The start time read after the pidfd was made is the one of
// the process the pidfd holds.
std::optional<ProcessHandle> hold(const Listed& one, std::size_t& pidfds)
{
    ProcessStat now;
    ProcessHandle handle;
    if (pidfds > 0) {
        handle = ProcessHandle::open(one.pid, &now);
        if (!handle.valid())
            return std::nullopt;
    } else {
        const std::optional<ProcessStat> read = readProcessStat(one.pid);
        if (!read)
            return std::nullopt;
        now = *read;
        handle = ProcessHandle::adopt(one.pid, -1, now.startTime);
    }
    if (now.startTime != one.stat.startTime || now.zombie)
        return std::nullopt;
    if (handle.fd() >= 0)
        --pidfds;
    return handle;
}

// Whether `listed` is the process `process` holds: by its start time, or by its pidfd (alive throughout)
// where the start time could not be read when it was opened.
bool isProcess(const Listed& listed, const ProcessHandle& process)
{
    if (listed.pid != process.pid())
        return false;
    return process.startTime() != 0 ? listed.stat.startTime == process.startTime() : process.fd() >= 0;
}

const Listed* lookUp(const std::map<pid_t, const Listed*>& byPid, pid_t pid)
{
    const auto it = byPid.find(pid);
    return it == byPid.end() ? nullptr : it->second;
}

} // namespace

namespace OwnedProcesses {

std::vector<Listed> list()
{
    std::vector<Listed> listed;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return listed;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 1 || pid == self || !end || *end != '\0')
            continue;
        if (const std::optional<ProcessStat> stat = readProcessStat(pid_t(pid)))
            listed.push_back({pid_t(pid), *stat});
    }
    ::closedir(proc);
    return listed;
}

std::vector<ProcessHandle> find(const std::vector<Root>& roots, Reach reach,
                                const std::vector<Listed>* listing, std::size_t pidfds)
{
    const bool everything = reach == Reach::everything;
    const auto shows = [](const std::vector<Listed>& all, const ProcessHandle& process) {
        return std::any_of(all.cbegin(), all.cend(),
                           [&](const Listed& one) { return isProcess(one, process); });
    };
    // A list taken before a root came (or by someone else) proves nothing of that root's group.
    std::vector<Listed> own;
    if (!listing || std::any_of(roots.cbegin(), roots.cend(), [&](const Root& root) {
            return root.process && root.group > 0 && root.process->alive() && !shows(*listing, *root.process);
        })) {
        own = list();
        listing = &own;
    }
    std::map<pid_t, const Listed*> byPid;
    for (const Listed& one : *listing)
        byPid[one.pid] = &one;

    // The roots that are there, with their start times: what a descendant's parent is checked against.
    std::map<pid_t, const ProcessHandle*> ours;
    std::set<pid_t> groups;
    for (const Root& root : roots) {
        if (!root.process || !root.process->alive())
            continue;
        ours[root.process->pid()] = root.process;
        if (root.group <= 0)
            continue;
        // In its group when listed and after: a known process that stayed keeps the id from being handed
        // on (it could not have gone back to a group of another session).
        const Listed* before = lookUp(byPid, root.process->pid());
        const std::optional<ProcessStat> after = readProcessStat(root.process->pid());
        if (before && isProcess(*before, *root.process) && belongs(before->stat, root.group, true) && after &&
            belongs(*after, root.group, true) && root.process->alive())
            groups.insert(root.group);
    }

    // What the list shows as theirs, in the order it must be proven: a descendant after its parent.
    std::vector<const Listed*> candidates;
    std::set<pid_t> named;
    for (const Listed& one : *listing)
        if (ours.count(one.pid) || groups.count(one.stat.group) ||
            (everything && groups.count(one.stat.session))) {
            candidates.push_back(&one);
            named.insert(one.pid);
        }
    for (size_t next = 0; everything && next < candidates.size(); ++next) {
        const Listed& parent = *candidates[next];
        for (const Listed& one : *listing)
            // A process cannot have started before its parent: a younger one with the parent's id is not it.
            if (one.stat.parent == parent.pid && one.stat.startTime >= parent.stat.startTime &&
                named.insert(one.pid).second)
                candidates.push_back(&one);
    }

    std::vector<ProcessHandle> found;
    // Still there after the whole list was read: what the list said of each held throughout. An ended
    // process not yet reaped is there too (its id is not handed on), though it is not handed out.
    std::set<pid_t> stayed;
    for (const Listed* one : candidates) {
        const auto root = ours.find(one->pid);
        const bool member = groups.count(one->stat.group) || (everything && groups.count(one->stat.session));
        // A descendant counts through its parent, which must have stayed too.
        if (!(root != ours.end() && isProcess(*one, *root->second)) && !member &&
            !stayed.count(one->stat.parent))
            continue;
        if (one->stat.zombie) {
            const std::optional<ProcessStat> now = readProcessStat(one->pid);
            if (now && now->startTime == one->stat.startTime)
                stayed.insert(one->pid);
        } else if (std::optional<ProcessHandle> handle = hold(*one, pidfds)) {
            stayed.insert(one->pid);
            found.push_back(std::move(*handle));
        }
    }
    return found;
}

std::vector<ProcessHandle> membersOf(pid_t group, const std::vector<Listed>& listing, std::size_t pidfds)
{
    std::vector<ProcessHandle> members;
    for (const Listed& one : listing)
        if (one.stat.group == group && !one.stat.zombie)
            if (std::optional<ProcessHandle> handle = hold(one, pidfds))
                members.push_back(std::move(*handle));
    return members;
}

} // namespace OwnedProcesses
