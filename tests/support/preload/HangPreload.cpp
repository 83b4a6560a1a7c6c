// Preloaded (LD_PRELOAD) into a program a test starts through the code under test, such as vorn's own file
// chooser: the program's calls below the folder named in VORN_TEST_STOPPED_BELOW wait for good, as on a
// mount that stopped answering, and those below VORN_TEST_SLOW_BELOW each take VORN_TEST_SLOW_MS longer, as
// over a slow link. Each call held or slowed is noted as a line in the file VORN_TEST_HELD_NOTES names, for
// the test to see that the program reached the folder. Only the program waits: it ends on a signal as usual.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool below(const char* path, const char* folder)
{
    if (!path || !folder || !*folder)
        return false;
    const size_t length = std::strlen(folder);
    return std::strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

void note(const char* call, const char* path)
{
    const char* notes = std::getenv("VORN_TEST_HELD_NOTES");
    if (!notes || !*notes)
        return;
    const int fd =
        int(::syscall(SYS_openat, AT_FDCWD, notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd < 0)
        return;
    char line[4200];
    const int length = std::snprintf(line, sizeof line, "%s %s\n", call, path);
    if (length > 0)
        (void)!::write(fd, line, size_t(std::min<int>(length, int(sizeof line) - 1)));
    ::close(fd);
}

void sleepMs(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void waitIfHeld(const char* path, const char* call)
{
    if (below(path, std::getenv("VORN_TEST_STOPPED_BELOW"))) {
        note(call, path);
        for (;;)
            ::pause();
    }
    if (below(path, std::getenv("VORN_TEST_SLOW_BELOW"))) {
        note(call, path);
        const char* ms = std::getenv("VORN_TEST_SLOW_MS");
        sleepMs(ms ? std::atol(ms) : 1000);
    }
}

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int stat(const char* path, struct stat* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    waitIfHeld(path, "stat");
    return real(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
    waitIfHeld(path, "stat64");
    return real(path, status);
}

int lstat(const char* path, struct stat* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    waitIfHeld(path, "lstat");
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
    waitIfHeld(path, "lstat64");
    return real(path, status);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    waitIfHeld(path, "statx");
    return real(folder, path, flags, mask, status);
}

int access(const char* path, int mode) noexcept
{
    static const auto real = next<int (*)(const char*, int)>("access");
    waitIfHeld(path, "access");
    return real(path, mode);
}

DIR* opendir(const char* path)
{
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    waitIfHeld(path, "opendir");
    return real(path);
}

char* realpath(const char* path, char* resolved) noexcept
{
    static const auto real = next<char* (*)(const char*, char*)>("realpath");
    waitIfHeld(path, "realpath");
    return real(path, resolved);
}

ssize_t readlink(const char* path, char* buffer, size_t size) noexcept
{
    static const auto real = next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    waitIfHeld(path, "readlink");
    return real(path, buffer, size);
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept
{
    static const auto real = next<int (*)(int, const char*, uint32_t)>("inotify_add_watch");
    waitIfHeld(path, "inotify_add_watch");
    return real(fd, path, mask);
}

} // extern "C"
