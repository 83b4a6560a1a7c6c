/*
 * Starts a program under a chosen process id. start() first asks clone3 for that id; if this fails
 * for a reason other than the id being taken, it sets the namespace's last id and forks, checking
 * which id the child got. Either way the child goes through becomeProgram().
 */
#include "ProcessWithId.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <linux/sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A failed exec shows only as exit status 127; start() has returned the id by then.
[[noreturn]] void becomeProgram(char* const* argv)
{
    ::setsid();
    ::execv(argv[0], argv);
    ::_exit(127);
}

pid_t cloneWithId(pid_t pid, char* const* argv)
{
    pid_t wanted = pid;
    clone_args args{};
    // SIGCHLD lets the parent wait for this child as for a forked one.
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<__u64>(&wanted);
    args.set_tid_size = 1;
    const long got = ::syscall(SYS_clone3, &args, sizeof args);
    if (got == 0)
        becomeProgram(argv);
    return pid_t(got);
}

bool setLastPid(pid_t pid)
{
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    return last.open(QIODevice::WriteOnly) && last.write(QByteArray::number(pid)) > 0;
}

// Where clone3 is refused: the next id is set and a child forked, again should another process of the
// namespace have taken that id first.
pid_t forkAfterLastPid(pid_t pid, char* const* argv)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The kernel goes on from the last id: for 4242, 4241 is written.
        if (!setLastPid(pid - 1))
            return -1;
        const pid_t child = ::fork();
        if (child == 0)
            becomeProgram(argv);
        if (child == pid || child < 0)
            return child;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Another attempt makes sense only while the wanted id is free, which ESRCH tells.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            return -1;
    }
    return -1;
}

} // namespace

namespace ProcessWithId {

pid_t start(pid_t pid, const QStringList& argv)
{
    std::vector<QByteArray> store;
    for (const QString& argument : argv)
        store.push_back(argument.toLocal8Bit());
    std::vector<char*> pointers;
    for (QByteArray& argument : store)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const pid_t cloned = cloneWithId(pid, pointers.data());
    if (cloned > 0 || errno == EEXIST)
        return cloned;
    return forkAfterLastPid(pid, pointers.data());
}

bool possible()
{
    if (::geteuid() != 0)
        return false;
    QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
    return last.open(QIODevice::ReadWrite);
}

} // namespace ProcessWithId
