#include "ChildWatchdog.h"

#include "ChildRegistry.h"
#include "ChildReport.h"
#include "OwnedProcesses.h"
#include "ProcessHandle.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWatchdogGraceMs = 2000;
constexpr int kKillWaitMs = 500;
constexpr int kWatchdogStepMs = 50;
// SIGKILL rounds: a process forked while the last round was looking is found by the next.
constexpr int kKillRounds = 3;

struct Child {
    ProcessHandle leader;
    bool ownGroup = false;
    // Members of its group held after it ended (where the kernel cannot signal a group through a pidfd).
    std::map<pid_t, ProcessHandle> members;
};

void take(ChildReport::Message message, std::map<pid_t, Child>& listed)
{
    using Kind = ChildReport::Message::Kind;
    ProcessHandle handle = ProcessHandle::adopt(message.pid, message.fd, message.startTime);
    if (message.kind == Kind::added) {
        Child& child = listed[message.pid];
        child = Child{};
        child.leader = std::move(handle);
        child.ownGroup = message.ownGroup;
    } else if (message.kind == Kind::member) {
        if (const auto it = listed.find(message.group); it != listed.end())
            it->second.members[message.pid] = std::move(handle);
    } else {
        listed.erase(message.pid);
    }
}

std::vector<OwnedProcesses::Root> rootsOf(const std::map<pid_t, Child>& listed,
                                          const std::vector<ProcessHandle>& found)
{
    std::vector<OwnedProcesses::Root> roots;
    for (const auto& [pid, child] : listed) {
        const pid_t group = child.ownGroup ? pid : 0;
        roots.push_back({&child.leader, group});
        for (const auto& [memberPid, member] : child.members)
            roots.push_back({&member, group});
    }
    // Found in an earlier round: still the application's once its parent or its group has gone.
    for (const ProcessHandle& earlier : found)
        roots.push_back({&earlier, 0});
    return roots;
}

// Through each leader's pidfd, to the very group it made. Whether any of them still has a member.
bool signalGroups(const std::map<pid_t, Child>& listed, int signalNumber)
{
    bool any = false;
    for (const auto& [pid, child] : listed)
        if (child.ownGroup)
            any = child.leader.signalGroup(signalNumber).value_or(false) || any;
    return any;
}

void pauseMs(int ms)
{
    timespec step{0, long(ms) * 1'000'000L};
    while (::nanosleep(&step, &step) != 0 && errno == EINTR) {
    }
}

void waitForEnd(const std::map<pid_t, Child>& listed, const std::vector<ProcessHandle>& found, int ms)
{
    const auto running = [&] {
        return signalGroups(listed, 0) || std::any_of(found.cbegin(), found.cend(),
                                                      [](const ProcessHandle& one) { return !one.ended(); });
    };
    for (int waited = 0; waited < ms && running(); waited += kWatchdogStepMs)
        pauseMs(kWatchdogStepMs);
}

// Every child still listed, and everything provably started by it (its group and session, and their
// descendants): SIGTERM, a grace, then SIGKILL.
void endEverything(const std::map<pid_t, Child>& listed)
{
    std::vector<ProcessHandle> found;
    for (int round = 0; round <= kKillRounds; ++round) {
        const int signalNumber = round == 0 ? SIGTERM : SIGKILL;
        std::vector<ProcessHandle> now =
            OwnedProcesses::find(rootsOf(listed, found), OwnedProcesses::Reach::everything);
        const bool groupsLeft = signalGroups(listed, signalNumber);
        for (const ProcessHandle& one : now)
            one.signal(signalNumber);
        if (now.empty() && !groupsLeft)
            return;
        for (ProcessHandle& one : now)
            if (std::none_of(found.cbegin(), found.cend(), [&](const ProcessHandle& known) {
                    return known.pid() == one.pid() && known.alive();
                }))
                found.push_back(std::move(one));
        waitForEnd(listed, found, round == 0 ? kWatchdogGraceMs : kKillWaitMs);
    }
}

[[noreturn]] void watchUntilOrphaned(int link)
{
    // A session of its own: a kill of the application's process group (a session manager ending it, a
    // terminal's job control) leaves the watchdog to end what the application started.
    ::setsid();
    ::prctl(PR_SET_NAME, "vorn-watchdog", 0, 0, 0);
    // The desktop's and the terminal's signals are the application's to act on; this one waits for its end.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signalNumber, SIG_IGN);
    // Moved out of the way first: with standard input closed the link may have been given descriptor 0.
    const int kept = ::fcntl(link, F_DUPFD_CLOEXEC, 10);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; ++fd)
        ::dup2(null, fd);
    // Nothing of the application's is held open: not the state folder's lock, not a child's pipe.
    ::dup2(kept, 3);
    ::close_range(4, ~0U, 0);
    (void)!::chdir("/");

    std::map<pid_t, Child> listed;
    while (std::optional<ChildReport::Message> message = ChildReport::receive(3))
        take(*message, listed);
    if (!listed.empty())
        endEverything(listed);
    ::_exit(0);
}

} // namespace

namespace ChildWatchdog {

bool start()
{
    int link[2];
    // Packets keep each child's pidfd with the words about it.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(link[0]);
        ::close(link[1]);
        return false;
    }
    if (pid == 0) {
        ::close(link[1]);
        watchUntilOrphaned(link[0]);
    }
    ::close(link[0]);
    ChildRegistry::reportTo(link[1]);
    return true;
}

} // namespace ChildWatchdog
