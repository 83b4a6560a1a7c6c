#include "OwnedProcesses.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <set>
#include <unistd.h>

namespace {

struct Seen {
    ProcessHandle handle;
    // Read once every handle was made, so a parent or group named here is the one its handle holds.
    ProcessStat stat;
};

std::vector<Seen> look()
{
    std::vector<Seen> seen;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return seen;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 1 || pid == self || !end || *end != '\0')
            continue;
        if (ProcessHandle handle = ProcessHandle::open(pid_t(pid)); handle.valid())
            seen.push_back({std::move(handle), {}});
    }
    ::closedir(proc);
    std::vector<Seen> read;
    for (Seen& one : seen) {
        const std::optional<ProcessStat> stat = readProcessStat(one.handle.pid());
        if (stat && stat->startTime == one.handle.startTime())
            read.push_back({std::move(one.handle), *stat});
    }
    return read;
}

// Whether `stat` puts the process in the group or session `group`.
bool belongs(const ProcessStat& stat, pid_t group, bool sessionToo)
{
    return stat.group == group || (sessionToo && stat.session == group);
}

} // namespace

namespace OwnedProcesses {

std::vector<ProcessHandle> find(const std::vector<Root>& roots, Reach reach)
{
    const bool everything = reach == Reach::everything;
    std::vector<Seen> seen = look();
    // Still there after the look: each one's id named it throughout, and what was read of it holds.
    std::vector<bool> stayed(seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
        stayed[i] = seen[i].handle.alive();

    std::set<pid_t> ours;
    std::set<pid_t> groups;
    for (const Root& root : roots) {
        if (!root.process || !root.process->alive())
            continue;
        ours.insert(root.process->pid());
        if (root.group <= 0)
            continue;
        // In its group before and after the look: a known process that stayed keeps the id from being
        // handed on (it could not have gone back to a group of another session).
        const auto before = std::find_if(seen.cbegin(), seen.cend(), [&](const Seen& one) {
            return one.handle.pid() == root.process->pid();
        });
        const std::optional<ProcessStat> after = readProcessStat(root.process->pid());
        if (before != seen.cend() && after && belongs(before->stat, root.group, true) &&
            belongs(*after, root.group, true) && root.process->alive())
            groups.insert(root.group);
    }

    for (size_t i = 0; i < seen.size(); ++i)
        if (stayed[i] &&
            (groups.count(seen[i].stat.group) || (everything && groups.count(seen[i].stat.session))))
            ours.insert(seen[i].handle.pid());
    for (bool grew = everything; grew;) {
        grew = false;
        for (size_t i = 0; i < seen.size(); ++i)
            if (stayed[i] && ours.count(seen[i].stat.parent) && ours.insert(seen[i].handle.pid()).second)
                grew = true;
    }

    std::vector<ProcessHandle> found;
    for (size_t i = 0; i < seen.size(); ++i)
        if (stayed[i] && !seen[i].stat.zombie && ours.count(seen[i].handle.pid()))
            found.push_back(std::move(seen[i].handle));
    return found;
}

} // namespace OwnedProcesses
