#include "FaultShim.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Armed for one thread, or for all; the counters are shared, and only the arming thread reads them back.
thread_local bool t_armed = false;
std::atomic<bool> g_armedEverywhere = false;
std::atomic<int> g_count = 0;
std::atomic<int> g_failAt = 0;
std::atomic<FaultShim::Fault> g_fault = FaultShim::Fault::ioError;
std::atomic<bool> g_fired = false;

enum class Verdict { pass, fail, shorten };

// Standard streams stay untouched: the test's own output is no state file.
Verdict judge(int fd, bool canShorten)
{
    if ((!t_armed && !g_armedEverywhere) || (fd >= 0 && fd <= 2))
        return Verdict::pass;
    if (++g_count != g_failAt)
        return Verdict::pass;
    g_fired = true;
    if (g_fault == FaultShim::Fault::shortWrite && canShorten)
        return Verdict::shorten;
    errno = g_fault == FaultShim::Fault::noSpace ? ENOSPC : EIO;
    return Verdict::fail;
}

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace FaultShim {

void arm(int failAt, Fault fault, Threads threads)
{
    g_count = 0;
    g_failAt = failAt;
    g_fault = fault;
    g_fired = false;
    t_armed = true;
    g_armedEverywhere = threads == Threads::all;
}

int disarm()
{
    t_armed = false;
    g_armedEverywhere = false;
    return g_count;
}

bool fired()
{
    return g_fired;
}

} // namespace FaultShim

extern "C" {

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    switch (judge(fd, size > 1)) {
    case Verdict::fail:
        return -1;
    case Verdict::shorten:
        return real(fd, data, size / 2);
    case Verdict::pass:
        break;
    }
    return real(fd, data, size);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    switch (judge(fd, size > 1)) {
    case Verdict::fail:
        return -1;
    case Verdict::shorten:
        return real(fd, data, size / 2, offset);
    case Verdict::pass:
        break;
    }
    return real(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (judge(fd, false) == Verdict::fail)
        return -1;
    return real(fd, iov, count);
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (judge(fd, false) == Verdict::fail)
        return -1;
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (judge(fd, false) == Verdict::fail)
        return -1;
    return real(fd);
}

int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (judge(-1, false) == Verdict::fail)
        return -1;
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (judge(-1, false) == Verdict::fail)
        return -1;
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (judge(-1, false) == Verdict::fail)
        return -1;
    return real(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (judge(-1, false) == Verdict::fail)
        return -1;
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"
