#pragma once
// One process known by more than its id, which the kernel hands to another process once this one is gone
// and reaped: a pidfd where the kernel gives one, else the start time read when the process was known.
// Signals sent through it reach that very process or nothing. Plain C library calls only, so the watchdog
// (a fork that runs no Qt) uses it too.

#include <cstdint>
#include <optional>
#include <sys/types.h>

struct ProcessStat {
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    bool zombie = false;
    // Clock ticks after boot; with the id it names one process for the life of the system.
    std::uint64_t startTime = 0;
};

// What /proc says of `pid` now; empty when there is no such process.
std::optional<ProcessStat> readProcessStat(pid_t pid);

class ProcessHandle {
public:
    ProcessHandle() = default;
    // The process that has `pid` now; invalid when there is none. `stat`, when given, gets what /proc said of
    // it then.
    static ProcessHandle open(pid_t pid, ProcessStat* stat = nullptr);
    // A pidfd another process handed over (or -1, where it had none), with the start time it told.
    static ProcessHandle adopt(pid_t pid, int pidfd, std::uint64_t startTime);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    bool valid() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    // -1 where the kernel gives no pidfd.
    int fd() const { return m_fd; }
    std::uint64_t startTime() const { return m_startTime; }

    // Not yet reaped: its id names this process still (one that has ended and waits to be reaped counts).
    bool alive() const;
    // It has ended (reaped or not).
    bool ended() const;
    // False when the process is gone.
    bool signal(int signalNumber) const;
    // To the process group this process leads, also once it has been reaped while a member runs on: false
    // when the group is empty, nothing where the kernel cannot signal a group through a pidfd (before 6.9).
    std::optional<bool> signalGroup(int signalNumber) const;
    // Whether signalGroup() can answer; asked of the kernel once.
    static bool groupSignalsSupported();

private:
    ProcessHandle(pid_t pid, int fd, std::uint64_t startTime) : m_pid(pid), m_fd(fd), m_startTime(startTime)
    {}

    pid_t m_pid = 0;
    int m_fd = -1;
    std::uint64_t m_startTime = 0;
};
