#pragma once
// The processes that provably came from the application's children, found in /proc. An id alone proves
// nothing (the kernel hands it to any process once its owner is gone and reaped), so a process counts only
// through one that is known for sure (a child's handle) and is still there after the whole look:
// - the children themselves;
// - the members of the process group (and session) a child made for itself: while a known process still
//   belongs to that group, its id cannot have been handed on;
// - with Reach::everything, each descendant of a process found, its parent still there after the look.
// Plain C library calls only, for the watchdog.

#include "ProcessHandle.h"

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

// A handle of its own for each process found that has not ended, the roots among them.
std::vector<ProcessHandle> find(const std::vector<Root>& roots, Reach reach);

} // namespace OwnedProcesses
