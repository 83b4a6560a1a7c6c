#include "ChildWatchdog.h"

#include "ChildRegistry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kWatchdogGraceMs = 2000;
constexpr int kWatchdogStepMs = 50;

struct ProcessInfo {
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    bool zombie = false;
};

bool readProcessStat(pid_t pid, ProcessInfo& info)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    // The name in parentheses may hold anything; the fields follow its last closing one.
    const char* close = std::strrchr(text, ')');
    if (!close)
        return false;
    char state = 0;
    int parent = 0;
    int group = 0;
    int session = 0;
    if (std::sscanf(close + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4)
        return false;
    info = ProcessInfo{parent, group, session, state == 'Z'};
    return true;
}

std::map<pid_t, ProcessInfo> allProcesses()
{
    std::map<pid_t, ProcessInfo> all;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return all;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        ProcessInfo info;
        if (pid > 0 && end && *end == '\0' && readProcessStat(pid_t(pid), info))
            all.emplace(pid_t(pid), info);
    }
    ::closedir(proc);
    return all;
}

// The listed children with their groups and sessions (for those that lead their own), and all descendants.
std::set<pid_t> watchedProcesses(const std::map<pid_t, bool>& listed)
{
    const std::map<pid_t, ProcessInfo> all = allProcesses();
    std::set<pid_t> found;
    for (const auto& [pid, info] : all) {
        if (info.zombie)
            continue;
        for (const auto& [child, ownGroup] : listed)
            if (pid == child || (ownGroup && (info.group == child || info.session == child)))
                found.insert(pid);
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, info] : all)
            if (!info.zombie && found.count(info.parent) && found.insert(pid).second)
                grew = true;
    }
    found.erase(::getpid());
    found.erase(1);
    return found;
}

void signalWatched(const std::map<pid_t, bool>& listed, const std::set<pid_t>& found, int signalNumber)
{
    for (const auto& [child, ownGroup] : listed)
        if (ownGroup)
            ::kill(-child, signalNumber);
    for (const pid_t pid : found)
        ::kill(pid, signalNumber);
}

bool anyWatchedRunning(const std::set<pid_t>& found)
{
    for (const pid_t pid : found) {
        ProcessInfo info;
        if (readProcessStat(pid, info) && !info.zombie)
            return true;
    }
    return false;
}

void pauseMs(int ms)
{
    timespec step{0, long(ms) * 1'000'000L};
    while (::nanosleep(&step, &step) != 0 && errno == EINTR) {
    }
}

void waitForWatchedToEnd(const std::set<pid_t>& found, int ms)
{
    for (int waited = 0; waited < ms && anyWatchedRunning(found); waited += kWatchdogStepMs)
        pauseMs(kWatchdogStepMs);
}

// "+pid group\n" lists a child (group 1: it leads its own process group), "-pid\n" takes it off.
void takeLine(const std::string& line, std::map<pid_t, bool>& listed)
{
    if (line.size() < 2)
        return;
    const pid_t pid = pid_t(std::strtol(line.c_str() + 1, nullptr, 10));
    if (pid <= 0)
        return;
    if (line[0] == '+')
        listed[pid] = line.find(" 1") != std::string::npos;
    else if (line[0] == '-')
        listed.erase(pid);
}

[[noreturn]] void watchUntilOrphaned(int link)
{
    ::prctl(PR_SET_NAME, "vorn-watchdog", 0, 0, 0);
    // The desktop's and the terminal's signals are the application's to act on; this one waits for its end.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(signalNumber, SIG_IGN);
    // Moved out of the way first: with standard input closed the link may have been given descriptor 0.
    const int kept = ::fcntl(link, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; ++fd)
        ::dup2(null, fd);
    // Nothing of the application's is held open: not the state folder's lock, not a child's pipe.
    ::dup2(kept, 3);
    ::close_range(4, ~0U, 0);
    (void)!::chdir("/");

    std::map<pid_t, bool> listed;
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(3, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            takeLine(pending.substr(0, end), listed);
            pending.erase(0, end + 1);
        }
    }
    if (!listed.empty()) {
        std::set<pid_t> found = watchedProcesses(listed);
        signalWatched(listed, found, SIGTERM);
        waitForWatchedToEnd(found, kWatchdogGraceMs);
        const std::set<pid_t> late = watchedProcesses(listed);
        found.insert(late.begin(), late.end());
        signalWatched(listed, found, SIGKILL);
        waitForWatchedToEnd(found, 500);
    }
    ::_exit(0);
}

} // namespace

namespace ChildWatchdog {

bool start()
{
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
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
