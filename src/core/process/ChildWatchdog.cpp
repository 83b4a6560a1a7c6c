#include "ChildWatchdog.h"

#include "ChildRegistry.h"
#include "ChildReport.h"
#include "OwnedProcesses.h"
#include "ProcessHandle.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <utility>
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
    // Where the kernel cannot signal a group through a pidfd: the ends of the child's pipes, held while the
    // application holds the lease. The application's end would close with it, and a child that ends on
    // that (input at its end, output with no reader) is reaped by another before its group is proven.
    std::array<int, 3> pipes{-1, -1, -1};
    int lease = -1;
};

void closePipes(Child& child)
{
    for (int& end : child.pipes)
        if (end >= 0)
            ::close(std::exchange(end, -1));
    if (child.lease >= 0)
        ::close(std::exchange(child.lease, -1));
}

void take(ChildReport::Message message, std::map<pid_t, Child>& listed)
{
    using Kind = ChildReport::Message::Kind;
    if (message.kind == Kind::pipes) {
        const auto it = listed.find(message.pid);
        Child stray;
        Child& child = it != listed.end() ? it->second : stray;
        closePipes(child);
        child.pipes = message.pipes;
        child.lease = message.fd;
        if (&child == &stray)
            closePipes(stray);
        return;
    }
    ProcessHandle handle = ProcessHandle::adopt(message.pid, message.fd, message.startTime);
    if (message.kind == Kind::added) {
        Child& child = listed[message.pid];
        closePipes(child);
        child = Child{};
        child.leader = std::move(handle);
        child.ownGroup = message.ownGroup;
    } else if (message.kind == Kind::member) {
        if (const auto it = listed.find(message.group); it != listed.end())
            it->second.members[message.pid] = std::move(handle);
    } else if (const auto it = listed.find(message.pid); it != listed.end()) {
        closePipes(it->second);
        listed.erase(it);
    }
}

// A lease with a byte waiting was given up: the application closed the child's input, or saw it end. One
// that closed without one went with the application; what it held stays held until the end.
void readLease(Child& child)
{
    char given = 0;
    ssize_t got = 0;
    do
        got = ::read(child.lease, &given, 1);
    while (got < 0 && errno == EINTR);
    if (got == 1)
        closePipes(child);
    else if (got == 0)
        ::close(std::exchange(child.lease, -1));
}

// Reads the link and the leases until the application has gone.
void watch(int link, std::map<pid_t, Child>& listed)
{
    std::vector<pollfd> watched;
    std::vector<pid_t> owners;
    for (;;) {
        watched.assign(1, pollfd{link, POLLIN, 0});
        owners.assign(1, 0);
        for (const auto& [pid, child] : listed)
            if (child.lease >= 0) {
                watched.push_back(pollfd{child.lease, POLLIN, 0});
                owners.push_back(pid);
            }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (std::size_t i = 1; i < watched.size(); ++i)
            if (watched[i].revents != 0)
                if (const auto it = listed.find(owners[i]); it != listed.end() && it->second.lease >= 0)
                    readLease(it->second);
        if (watched[0].revents != 0) {
            std::optional<ChildReport::Message> message = ChildReport::receive(link);
            if (!message)
                return;
            take(*message, listed);
        }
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
    watch(3, listed);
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
