#pragma once
// What the application tells its watchdog of its children: one packet per change, with the child's pidfd
// passed along (SCM_RIGHTS) where the kernel gives one, and its start time beside the id where it does not.
// Plain C library calls only, for the watchdog.

#include "ProcessHandle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace ChildReport {

struct Message {
    enum class Kind : char { added = '+', member = '=', removed = '-', pipes = 'p' };
    Kind kind = Kind::removed;
    pid_t pid = 0;
    // added: the child leads a group of its own. member: the group `pid` belongs to.
    pid_t group = 0;
    bool ownGroup = false;
    std::uint64_t startTime = 0;
    // The pidfd (pipes: the lease); borrowed when sending, owned by the receiver when received; -1 for none.
    int fd = -1;
    // pipes: the child's standard input (a writer), output and error (readers), as the fd is held.
    std::array<int, 3> pipes{-1, -1, -1};
};

// A child was started (and leads a group of its own when `ownGroup`).
Message added(const ProcessHandle& child, bool ownGroup);
// A process in the group of child `group`, held after that child ended.
Message member(pid_t group, const ProcessHandle& process);
// The child (and its group) is gone.
Message removed(pid_t pid);
// Ends of the child's pipes for the watchdog to hold until the application gives up the lease: a byte
// written to its other end, then closed. A lease that closes without one went with the application.
Message pipes(pid_t pid, int lease, const std::array<int, 3>& ends);

// Never waits: a watchdog that is gone or cannot keep up is not waited for. False when the message could
// not be sent.
bool send(int socket, const Message& message);
// Waits for the next one; nothing once the link has closed.
std::optional<Message> receive(int socket);

} // namespace ChildReport
