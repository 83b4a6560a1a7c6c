#include "ProcessHandle.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

// Linux 6.9: the signal goes to the process group the pidfd's process leads.
constexpr unsigned kSignalProcessGroup = 1U << 2;

int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0U));
}

int pidfdSignal(int fd, int signalNumber, unsigned flags)
{
    return int(::syscall(SYS_pidfd_send_signal, fd, signalNumber, nullptr, flags));
}

// Whatever a pidfd says of a process of another user: it is there.
bool sentOrThere(int result)
{
    return result == 0 || errno == EPERM;
}

} // namespace

std::optional<ProcessStat> readProcessStat(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[1024];
    ssize_t got = 0;
    do
        got = ::read(fd, text, sizeof text - 1);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    text[got] = '\0';
    // The name in parentheses may hold anything; the fields follow its last closing one.
    const char* at = std::strrchr(text, ')');
    if (!at || at[1] != ' ')
        return std::nullopt;
    ProcessStat stat;
    stat.zombie = at[2] == 'Z';
    at += 3;
    // Fields 4 to 22 of proc(5): parent, group, session, ..., start time.
    for (int field = 4; field <= 22; ++field) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(at, &end, 10);
        if (end == at)
            return std::nullopt;
        if (field == 4)
            stat.parent = pid_t(value);
        else if (field == 5)
            stat.group = pid_t(value);
        else if (field == 6)
            stat.session = pid_t(value);
        else if (field == 22)
            stat.startTime = value;
        at = end;
    }
    return stat;
}

ProcessHandle ProcessHandle::open(pid_t pid, ProcessStat* stat)
{
    if (pid <= 0)
        return {};
    const int fd = pidfdOpen(pid);
    if (fd < 0 && errno == ESRCH)
        return {};
    const std::optional<ProcessStat> read = readProcessStat(pid);
    ProcessHandle handle(pid, fd, read ? read->startTime : 0);
    // Read after the pidfd was made and while it still names a live process: what was read is its own.
    // Without a pidfd, what was read is all that tells this process from a later one with its id.
    if (fd >= 0 ? !handle.alive() : !read)
        return {};
    if (stat)
        *stat = read.value_or(ProcessStat{});
    return handle;
}

ProcessHandle ProcessHandle::adopt(pid_t pid, int pidfd, std::uint64_t startTime)
{
    return pid > 0 ? ProcessHandle(pid, pidfd, startTime) : ProcessHandle();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_fd(std::exchange(other.m_fd, -1)),
      m_startTime(std::exchange(other.m_startTime, 0))
{}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_pid = std::exchange(other.m_pid, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_startTime = std::exchange(other.m_startTime, 0);
    }
    return *this;
}

ProcessHandle::~ProcessHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProcessHandle::alive() const
{
    if (!valid())
        return false;
    if (m_fd >= 0)
        return sentOrThere(pidfdSignal(m_fd, 0, 0));
    const std::optional<ProcessStat> stat = readProcessStat(m_pid);
    return stat && stat->startTime == m_startTime;
}

bool ProcessHandle::ended() const
{
    if (!valid())
        return true;
    if (m_fd >= 0) {
        pollfd readable{m_fd, POLLIN, 0};
        return ::poll(&readable, 1, 0) > 0;
    }
    const std::optional<ProcessStat> stat = readProcessStat(m_pid);
    return !stat || stat->startTime != m_startTime || stat->zombie;
}

bool ProcessHandle::signal(int signalNumber) const
{
    if (!valid())
        return false;
    if (m_fd >= 0)
        return pidfdSignal(m_fd, signalNumber, 0) == 0;
    // Without a pidfd the start time is compared first; the id is not handed on in between unless this
    // process ends and is reaped in that moment.
    return alive() && ::kill(m_pid, signalNumber) == 0;
}

std::optional<bool> ProcessHandle::signalGroup(int signalNumber) const
{
    if (m_fd < 0 || !groupSignalsSupported())
        return std::nullopt;
    if (sentOrThere(pidfdSignal(m_fd, signalNumber, kSignalProcessGroup)))
        return true;
    if (errno == ESRCH)
        return false;
    return std::nullopt;
}

bool ProcessHandle::groupSignalsSupported()
{
    // VORN_NO_GROUP_PIDFD=1 takes the road of a kernel before 6.9, so that road is tried on a newer one.
    if (const char* refused = std::getenv("VORN_NO_GROUP_PIDFD"); refused && std::strcmp(refused, "1") == 0)
        return false;
    // 0 not asked yet, 1 yes, 2 no.
    static std::atomic<int> known{0};
    if (const int answer = known.load(); answer != 0)
        return answer == 1;
    const int self = pidfdOpen(::getpid());
    bool supported = false;
    if (self >= 0) {
        // Whether or not this process leads a group, only a kernel without the flag refuses it as such.
        supported = pidfdSignal(self, 0, kSignalProcessGroup) == 0 || errno != EINVAL;
        ::close(self);
    }
    known.store(supported ? 1 : 2);
    return supported;
}
