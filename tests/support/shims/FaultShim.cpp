/*
 * Replaces the C library's file calls for the whole test program and passes each one on to the
 * real function found with dlsym, unless a fault is due. A call meets two independent checks:
 * judge() counts it against the armed number, and for writes and allocations room() then charges
 * its bytes to the space budget. The FaultShim functions at the end only set the shared state that
 * both checks read. The fault counters are reset by arm() alone, while the folder and space
 * settings stay until they are set again. Because the wrappers see calls from all threads, the
 * shared numbers and flags are atomics, and who is armed is partly thread-local.
 */
#include "FaultShim.h"
#include "HangShim.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Armed for one thread, or for all; the counters are shared, and only the arming thread reads them back.
thread_local bool t_armed = false;
// The thread that armed for the others.
thread_local bool t_armer = false;
std::atomic<bool> g_armedEverywhere = false;
// Takes in every thread except the one whose t_armer is set; judge() needs both to tell them
// apart.
std::atomic<bool> g_armedElsewhere = false;
std::atomic<unsigned> g_calls = FaultShim::allCalls;
std::atomic<int> g_count = 0;
// Counting starts at 1, so 0 is never reached: such a run only measures how many calls there are.
std::atomic<int> g_failAt = 0;
std::atomic<FaultShim::Fault> g_fault = FaultShim::Fault::ioError;
// Stays set after disarm(), until the next arm() clears it.
std::atomic<bool> g_fired = false;
// Bytes a write may still store; negative: no limit. Only files below the folder count.
std::atomic<std::int64_t> g_space = -1;
char g_spaceFolder[4096] = "/";
// What a write beyond the space left fails with: a full disk, or a read-only one.
std::atomic<int> g_spaceError = ENOSPC;

// The folder whose locks behave as on NFS; empty: none.
char g_nfsFolder[4096] = "";
// The folder whose files no armed count takes in; empty: none.
char g_leftOut[4096] = "";

// Asks the kernel for the descriptor's path, so `folder` must be spelled with its links resolved.
// An empty folder matches nothing.
bool underFolder(int fd, const char* folder)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n < 0)
        return false;
    // readlink does not end its text with a null byte, hence the one byte kept free above.
    target[n] = '\0';
    const size_t length = std::strlen(folder);
    // The character after the prefix must end a path component: "/tmp/a" takes in "/tmp/a" and
    // "/tmp/a/x" but not "/tmp/ab". The last test is for a folder that itself ends in a slash,
    // such as the default "/", where the next character already belongs to a name.
    return length > 0 && std::strncmp(target, folder, length) == 0 &&
           (target[length] == '/' || target[length] == '\0' || folder[length - 1] == '/');
}

bool underSpaceFolder(int fd)
{
    return underFolder(fd, g_spaceFolder);
}

// `shorten` is given only to callers that say they can store part of their data; for the others a
// short write turns into a failure.
enum class Verdict { pass, fail, shorten };

// A save's calls are on files and their folders. Standard streams stay untouched (the test's own output
// is no state file), and so do pipes, sockets and event counters: a thread waking another writes to one
// whenever the other happens to sleep, which would move the count of a save's calls from run to run.
bool isFileOrFolder(int fd)
{
    // A negative descriptor stands for a call made by name, which has none to look at, and is let
    // through to be counted.
    struct stat st {};
    return fd < 0 || (fd > 2 && ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)));
}

bool leftOut(int fd, const char* path)
{
    if (g_leftOut[0] == '\0')
        return false;
    // Without a path the descriptor decides; with one, the text is compared just as the caller
    // spelled it.
    if (!path)
        return fd >= 0 && underFolder(fd, g_leftOut);
    const size_t length = std::strlen(g_leftOut);
    return std::strncmp(path, g_leftOut, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

// `path` names the file of a call made by name.
Verdict judge(int fd, FaultShim::Call call, bool canShorten, const char* path = nullptr)
{
    // The order of the tests matters: a call that is filtered out by kind, file type or folder
    // returns before the count moves, so it does not shift the number of the call that fails.
    const bool armed = t_armed || g_armedEverywhere || (g_armedElsewhere && !t_armer);
    if (!armed || !(g_calls & call) || !isFileOrFolder(fd) || leftOut(fd, path))
        return Verdict::pass;
    // Only the one call that hits the number fails. With failAt 3, calls 1 and 2 pass, the third
    // fails, and the fourth passes again but is still counted.
    if (++g_count != g_failAt)
        return Verdict::pass;
    g_fired = true;
    if (g_fault == FaultShim::Fault::shortWrite && canShorten)
        return Verdict::shorten;
    // A short write that cannot be shortened ends here too, as EIO.
    errno = g_fault == FaultShim::Fault::noSpace ? ENOSPC : EIO;
    return Verdict::fail;
}

// How many of `size` bytes the space left allows; -1 with ENOSPC when none.
ssize_t room(int fd, size_t size)
{
    if ((fd >= 0 && fd <= 2) || g_space.load() < 0 || !underSpaceFolder(fd))
        return ssize_t(size);
    // Claims bytes from the shared budget. With 10 left, a write of 8 gets 8, the next write of 8
    // gets 2, and the one after that fails. A write of size 0 passes even on a full disk.
    std::int64_t left = g_space.load();
    while (left >= 0) {
        const std::int64_t take = std::min<std::int64_t>(left, std::int64_t(size));
        if (size > 0 && take == 0) {
            errno = g_spaceError;
            return -1;
        }
        // When another thread took space in between, the exchange fails and loads the new value
        // into `left`, so the share is worked out afresh. If the limit was lifted meanwhile,
        // `left` is negative and the loop ends with the full size granted.
        if (g_space.compare_exchange_weak(left, left - take))
            return ssize_t(take);
    }
    return ssize_t(size);
}

template <typename F> F next(const char* name)
{
    // RTLD_NEXT looks past this program's own definition; calling the function by name would come
    // straight back into the wrapper. The type F is not checked against the function found, so it
    // must match the real signature.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// `offset` is empty for write and holds the file position for pwrite, so one body serves both.
template <typename Real, typename... Args>
ssize_t faultedWrite(Real real, int fd, const void* data, size_t size, Args... offset)
{
    // A single byte cannot be halved without becoming a write of 0, so it counts as not
    // shortenable. 5 bytes become 2, and only those 2 are then charged to the space left.
    switch (judge(fd, FaultShim::callWrite, size > 1)) {
    case Verdict::fail:
        return -1;
    case Verdict::shorten:
        size /= 2;
        break;
    case Verdict::pass:
        break;
    }
    const ssize_t allowed = room(fd, size);
    if (allowed < 0)
        return -1;
    return real(fd, data, size_t(allowed), offset...);
}

template <typename Real> int faultedOpen(Real real, const char* path, int flags, va_list args)
{
    HangShim::waitIfHeld(path, HangShim::Calls::all, "open");
    mode_t mode = 0;
    // The mode argument exists only when the call may create a file, and reading it otherwise is
    // undefined. O_TMPFILE shares bits with O_DIRECTORY, so all its bits are compared.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(args, unsigned));
    // Only an open that can change a file is a step of a save; reading one changes nothing.
    const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
    if (writes && judge(-1, FaultShim::callOpen, false, path) == Verdict::fail)
        return -1;
    return real(path, flags, mode);
}

template <typename Real> int faultedTruncate(Real real, int fd, off_t length)
{
    if (judge(fd, FaultShim::callTruncate, false) == Verdict::fail)
        return -1;
    return real(fd, length);
}

template <typename Real> int faultedAllocate(Real real, int fd, int mode, off_t offset, off_t length)
{
    if (judge(fd, FaultShim::callAllocate, false) == Verdict::fail)
        return -1;
    if (room(fd, size_t(length)) < ssize_t(length)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, mode, offset, length);
}

} // namespace

namespace FaultShim {

void arm(int failAt, Fault fault, Threads threads, unsigned calls)
{
    // The count and its target are set before the flags that arm other threads, since those
    // threads may start counting the moment they see a flag.
    g_count = 0;
    g_failAt = failAt;
    g_fault = fault;
    g_fired = false;
    g_calls = calls;
    t_armed = threads != Threads::others;
    t_armer = threads == Threads::others;
    g_armedEverywhere = threads == Threads::all;
    g_armedElsewhere = threads == Threads::others;
}

int disarm()
{
    // Clears thread-local flags, so it has to run on the thread that called arm().
    t_armed = false;
    t_armer = false;
    g_armedEverywhere = false;
    g_armedElsewhere = false;
    return g_count;
}

bool fired()
{
    return g_fired;
}

void limitSpace(std::int64_t freeBytes, const char* under)
{
    // When the limit is lifted `under` is not read. Otherwise the folder is stored before g_space
    // switches the limit on.
    if (freeBytes >= 0)
        std::snprintf(g_spaceFolder, sizeof g_spaceFolder, "%s", under);
    g_spaceError = ENOSPC;
    g_space = freeBytes < 0 ? -1 : freeBytes;
}

void readOnly(const char* under)
{
    limitSpace(0, under);
    // Has to follow limitSpace(), which sets the error back to ENOSPC.
    g_spaceError = EROFS;
}

void locksAsNfs(const char* under)
{
    std::snprintf(g_nfsFolder, sizeof g_nfsFolder, "%s", under ? under : "");
}

void leaveOut(const char* under)
{
    std::snprintf(g_leftOut, sizeof g_leftOut, "%s", under ? under : "");
}

} // namespace FaultShim

extern "C" {

int flock(int fd, int operation) noexcept
{
    static const auto real = next<int (*)(int, int)>("flock");
    // Shared locks and unlocking go through. For a bad descriptor fcntl returns -1, whose access
    // bits are not O_RDONLY, so the real flock reports the error.
    if ((operation & LOCK_EX) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY &&
        underFolder(fd, g_nfsFolder)) {
        errno = EBADF;
        return -1;
    }
    return real(fd, operation);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return faultedWrite(real, fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return faultedWrite(real, fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return faultedWrite(real, fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    // Counted like a write but never halved, since that would mean cutting the buffer list.
    if (judge(fd, FaultShim::callWrite, false) == Verdict::fail)
        return -1;
    {
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += iov[i].iov_len;
        if (room(fd, total) < ssize_t(total)) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real(fd, iov, count);
}

int open(const char* path, int flags, ...)
{
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const int fd = faultedOpen(real, path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const int fd = faultedOpen(real, path, flags, args);
    va_end(args);
    return fd;
}

int ftruncate(int fd, off_t length) noexcept
{
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    return faultedTruncate(real, fd, length);
}

int ftruncate64(int fd, off64_t length) noexcept
{
    static const auto real = next<int (*)(int, off64_t)>("ftruncate64");
    return faultedTruncate(real, fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate");
    return faultedAllocate(real, fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length)
{
    static const auto real = next<int (*)(int, int, off64_t, off64_t)>("fallocate64");
    return faultedAllocate(real, fd, mode, offset, length);
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    if (judge(fd, FaultShim::callSync, false) == Verdict::fail)
        return -1;
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    if (judge(fd, FaultShim::callSync, false) == Verdict::fail)
        return -1;
    return real(fd);
}

// A failed close still lets go of the descriptor, as the kernel's does.
int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    // Closing a file opened for reading loses nothing, so it is no step of a save.
    const int flags = ::fcntl(fd, F_GETFL);
    const bool writes = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    const Verdict verdict = writes ? judge(fd, FaultShim::callClose, false) : Verdict::pass;
    const int result = real(fd);
    if (verdict == Verdict::fail) {
        // Set again because the real close may have changed errno since judge() set it.
        errno = g_fault == FaultShim::Fault::noSpace ? ENOSPC : EIO;
        return -1;
    }
    return result;
}

int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    HangShim::waitIfHeld(to, HangShim::Calls::all, "rename");
    // The destination decides whether the call is left out; the source name plays no part.
    if (judge(-1, FaultShim::callRename, false, to) == Verdict::fail)
        return -1;
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    HangShim::waitIfHeld(to, HangShim::Calls::all, "renameat");
    if (judge(-1, FaultShim::callRename, false, to) == Verdict::fail)
        return -1;
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    HangShim::waitIfHeld(to, HangShim::Calls::all, "renameat2");
    if (judge(-1, FaultShim::callRename, false, to) == Verdict::fail)
        return -1;
    return real(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    HangShim::waitIfHeld(to, HangShim::Calls::all, "linkat");
    // Giving a file a name by linking counts as callRename, as it is another way to put a finished
    // file in place.
    if (judge(-1, FaultShim::callRename, false, to) == Verdict::fail)
        return -1;
    return real(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("link");
    HangShim::waitIfHeld(to, HangShim::Calls::all, "link");
    if (judge(-1, FaultShim::callRename, false, to) == Verdict::fail)
        return -1;
    return real(from, to);
}

} // extern "C"
