#pragma once
// The processes that provably came from the application's children, found in /proc. An id alone proves
// nothing (the kernel hands it to any process once its owner is gone and reaped), so a process counts only
// through one that is known for sure (a child's handle) and is still there after the whole look:
// - the children themselves;
// - the members of the process group (and session) a child made for itself: while a known process still
//   belongs to that group, its id cannot have been handed on;
// - with Reach::everything, each descendant of a process found, its parent still there after the look.
// The look reads what /proc says of each process and holds no descriptor; only what it finds is then held,
// by a pidfd for the first few and by its start time beyond them, so a machine running thousands of
// programs costs a few descriptors. Plain C library calls only, for the watchdog.

#include "ProcessHandle.h"

#include <cstddef>
#include <vector>

namespace OwnedProcesses {

struct Root {
    const ProcessHandle* process = nullptr;
    // The group (and session) the child made, led by it; 0 when it made none.
    pid_t group = 0;
};

enum class Reach {
    // The roots and the members of their groups.
    group,
    // Also the members of their sessions, and every descendant of what is found.
    everything,
};

struct Listed {
    pid_t pid = 0;
    ProcessStat stat;
};

// What /proc says of every process now but this one. Holds no descriptor beyond the one being read; a
// process that ends meanwhile is left out.
std::vector<Listed> list();

// Pidfds a look hands out at most; what it finds beyond them is held by its start time.
inline constexpr std::size_t kPidfdsPerLook = 32;

// A handle of its own for each process found that has not ended, the roots among them. `listing`, when
// given, is a list() taken before the look (outside a lock, say); a root it does not show is looked for
// in a list of its own. At most `pidfds` of the handles hold a pidfd.
std::vector<ProcessHandle> find(const std::vector<Root>& roots, Reach reach,
                                const std::vector<Listed>* listing = nullptr,
                                std::size_t pidfds = kPidfdsPerLook);

// The processes in group `group` now, not ended, held as find() holds them. Only for a group whose
// leader was just reaped, so that nothing else can have the id yet.
std::vector<ProcessHandle> membersOf(pid_t group, const std::vector<Listed>& listing,
                                     std::size_t pidfds = kPidfdsPerLook);

} // namespace OwnedProcesses
