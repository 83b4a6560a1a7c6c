#include "HangShim.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::condition_variable g_released;
bool g_holding = false;
HangShim::Calls g_calls = HangShim::Calls::all;
char g_folder[4096] = "";
std::atomic<int> g_heldCalls = 0;

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace HangShim {

// A test that forgets to let go is not hung for ever.
void waitIfHeld(const char* path, Calls call)
{
    if (!path)
        return;
    std::unique_lock lock(g_mutex);
    if (!g_holding || (g_calls == Calls::opendirOnly && call != Calls::opendirOnly))
        return;
    const size_t length = std::strlen(g_folder);
    if (std::strncmp(path, g_folder, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return;
    ++g_heldCalls;
    g_released.wait_for(lock, std::chrono::seconds(60), [] { return !g_holding; });
}

void hold(const char* folder, Calls calls)
{
    const std::lock_guard lock(g_mutex);
    g_calls = calls;
    std::snprintf(g_folder, sizeof g_folder, "%s", folder);
    g_heldCalls = 0;
    g_holding = true;
}

void release()
{
    {
        const std::lock_guard lock(g_mutex);
        g_holding = false;
    }
    g_released.notify_all();
}

int heldCalls()
{
    return g_heldCalls;
}

} // namespace HangShim

using HangShim::waitIfHeld;

extern "C" {

int stat(const char* path, struct stat* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    waitIfHeld(path);
    return real(path, status);
}

int lstat(const char* path, struct stat* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    waitIfHeld(path);
    return real(path, status);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    waitIfHeld(path);
    return real(folder, path, flags, mask, status);
}

int access(const char* path, int mode) noexcept
{
    static const auto real = next<int (*)(const char*, int)>("access");
    waitIfHeld(path);
    return real(path, mode);
}

DIR* opendir(const char* path)
{
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    waitIfHeld(path, HangShim::Calls::opendirOnly);
    return real(path);
}

char* realpath(const char* path, char* resolved) noexcept
{
    static const auto real = next<char* (*)(const char*, char*)>("realpath");
    waitIfHeld(path);
    return real(path, resolved);
}

} // extern "C"
