/*
 * Stands in front of the C library's file calls in the test program. The extern "C" functions at
 * the end hand their path to waitIfHeld(), which notes the call, then sleeps or waits when the
 * path lies below the chosen folder; after that the real function runs. In a child process chdir()
 * goes through childCall() instead. The held or slowed folder, the notes of one thread and the
 * guarded folders have a mutex each, and no two of these are locked together.
 */
#include "HangShim.h"

#include "support/OwnFileCalls.h"

#include <core/projects/FolderLanes.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Covers the holding flag, the delay, the kind of calls and the folder below. There is one folder
// for both modes, so hold() and slow() replace each other.
std::mutex g_mutex;
std::condition_variable g_released;
bool g_holding = false;
int g_slowMs = 0;
HangShim::Calls g_calls = HangShim::Calls::all;
char g_folder[4096] = "";
std::atomic<int> g_heldCalls = 0;
std::atomic<int> g_slowedCallsDone = 0;

std::mutex g_notesMutex;
std::atomic<bool> g_noting = false;
pthread_t g_notedThread{};
char g_notedFolder[4096] = "";
std::vector<std::string> g_notes;
// Set while a note is taken: what taking it calls is not noted again.
thread_local bool t_noting = false;
// The thread that makes a child waits for it until it runs its program (Qt's, and a terminal's child whose
// exec it waits to hear of): the noted thread's child's call is noted here, without allocating, in memory
// the child shares with this process whether it was made by vfork or by fork.
const pid_t g_process = ::getpid();
constexpr size_t kChildNoteSize = 4352;
// Anonymous memory starts out zeroed, so a first byte of '\0' means that no note was taken. Null
// when the mapping failed, which has to be checked before use.
char* const g_childNote = [] {
    void* shared = ::mmap(nullptr, kChildNoteSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared == MAP_FAILED ? nullptr : static_cast<char*>(shared);
}();

__attribute__((no_sanitize("address", "undefined"))) bool below(const char* path, const char* folder)
{
    // Compares text, so links and relative paths are not resolved. With the folder "/a/b", "/a/b"
    // and "/a/b/c" match but "/a/bc" does not. An empty folder matches nothing, and the folder has
    // to come without a slash at its end, since the character after it is what is tested.
    const size_t length = std::strlen(folder);
    return length > 0 && std::strncmp(path, folder, length) == 0 &&
           (path[length] == '/' || path[length] == '\0');
}

// The guarded folders: written under the mutex, read without it (also in a child, where no lock may be
// taken); a folder's slot is written before the count takes it in.
constexpr int kGuardedMax = 64;
char g_guarded[kGuardedMax][4096];
std::atomic<int> g_guardedCount = 0;
std::atomic<bool> g_guarding = false;
std::mutex g_guardMutex;
std::vector<std::string> g_guardNotes;
constexpr size_t kGuardChildNoteSize = 4352;
char* const g_guardChildNote = [] {
    void* shared =
        ::mmap(nullptr, kGuardChildNoteSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared == MAP_FAILED ? nullptr : static_cast<char*>(shared);
}();

// The guarded folder `path` lies below that the calling thread may not call into: none when it works that
// folder's lane (or one of a folder above or below it), or makes the test's own calls.
__attribute__((no_sanitize("address", "undefined"))) const char* unguardedCall(const char* path)
{
    if (!g_guarding.load(std::memory_order_relaxed) || OwnFileCalls::active())
        return nullptr;
    // Pairs with the release store in guardFolder(): a thread that sees the new count also sees
    // the text of the slot it takes in.
    const int count = g_guardedCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        const char* folder = g_guarded[i];
        if (!below(path, folder))
            continue;
        const char* lane = FolderLanes::folderOfThisThread();
        // The first guarded folder that matches decides. For "/p" guarded and a call on "/p/a/x",
        // a thread on lane "/p/a" gets null, while one on lane "/q" or on no lane gets "/p".
        return lane && (below(lane, folder) || below(folder, lane)) ? nullptr : folder;
    }
    return nullptr;
}

void noteIfGuarded(const char* path, const char* name)
{
    if (t_noting || !unguardedCall(path))
        return;
    t_noting = true;
    char thread[32] = "?";
    ::pthread_getname_np(pthread_self(), thread, sizeof thread);
    std::string note = std::string(name) + " " + path + " on the thread \"" + thread + "\"";
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    if (char** symbols = ::backtrace_symbols(frames, count)) {
        // The two innermost frames are left out, as they lie in the shim rather than in the
        // calling code.
        for (int i = 2; i < count; ++i)
            note += std::string("\n    ") + symbols[i];
        // backtrace_symbols() returns one block that holds the strings too, so a single free is
        // enough.
        std::free(symbols);
    }
    {
        const std::lock_guard lock(g_guardMutex);
        // Asked again under the mutex, because stopGuarding() may have run while the stack was
        // being read; the note is then dropped.
        if (g_guarding)
            g_guardNotes.push_back(std::move(note));
    }
    t_noting = false;
}

void noteIfNoted(const char* path, const char* name)
{
    if (!g_noting || t_noting || !pthread_equal(pthread_self(), g_notedThread))
        return;
    t_noting = true;
    std::string note;
    {
        // The folder is read under the mutex, which is released for the slow reading of the stack
        // and taken again to add the note.
        const std::lock_guard lock(g_notesMutex);
        if (g_noting && below(path, g_notedFolder))
            note = std::string(name) + " " + path;
    }
    if (!note.empty()) {
        void* frames[24];
        const int count = ::backtrace(frames, 24);
        if (char** symbols = ::backtrace_symbols(frames, count)) {
            for (int i = 2; i < count; ++i)
                note += std::string("\n    ") + symbols[i];
            std::free(symbols);
        }
        const std::lock_guard lock(g_notesMutex);
        g_notes.push_back(std::move(note));
    }
    t_noting = false;
}

// In such a child, on the small stack it has before it runs its program: no lock, no allocation, no call
// but the system's. The note names the call; a held folder is waited for by looking again now and then.
__attribute__((no_sanitize("address", "undefined"))) void childCall(const char* path, const char* name)
{
    if (!path)
        return;
    // The first call is kept: once the buffer has text, later ones leave it alone until it is
    // cleared. The thread compares equal in the child because the child goes on as a copy of the
    // thread that made it.
    if (g_childNote && g_noting && pthread_equal(pthread_self(), g_notedThread) && g_childNote[0] == '\0' &&
        below(path, g_notedFolder)) {
        size_t at = 0;
        // Stops one byte short of the size, so the terminator fits even when a long path is cut.
        for (const char* part : {name, " ", path, "\n    in a child the noted thread waited for"})
            for (; *part && at + 1 < kChildNoteSize; ++part)
                g_childNote[at++] = *part;
        g_childNote[at] = '\0';
    }
    if (g_guardChildNote && g_guardChildNote[0] == '\0' && unguardedCall(path)) {
        size_t at = 0;
        for (const char* part :
             {name, " ", path, "\n    in a child made by a thread that is not the folder's lane"})
            for (; *part && at + 1 < kGuardChildNoteSize; ++part)
                g_guardChildNote[at++] = *part;
        g_guardChildNote[at] = '\0';
    }
    if (!below(path, g_folder))
        return;
    const timespec pause{0, 10'000'000};
    // Counts in steps of 10 ms: a delay of 25 gives three sleeps, about 30 ms. The plain variables
    // are loaded atomically because the mutex that covers them elsewhere may not be taken here.
    // The kind of calls asked for in hold() plays no part in a child.
    for (int slept = 0; slept < __atomic_load_n(&g_slowMs, __ATOMIC_RELAXED); slept += 10)
        ::nanosleep(&pause, nullptr);
    for (int waited = 0; __atomic_load_n(&g_holding, __ATOMIC_RELAXED) && waited < 60'000; waited += 10)
        ::nanosleep(&pause, nullptr);
}

template <typename F> F next(const char* name)
{
    // RTLD_NEXT skips the definition in this program and finds the one behind it; calling the
    // function by its name would come straight back here. The cast is unchecked, so F has to match
    // the named function exactly.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace HangShim {

// A test that forgets to let go is not hung for ever.
void waitIfHeld(const char* path, Calls call, const char* name)
{
    if (!path)
        return;
    // Noted before any waiting, so a call that is stuck can already be seen in the notes.
    noteIfNoted(path, name);
    noteIfGuarded(path, name);
    std::unique_lock lock(g_mutex);
    // Slowing comes before the test of the kind, so it applies to every kind of call. The sleep
    // runs without the mutex, which lets slowed calls overlap and lets release() return at once; a
    // sleep already begun still runs to its end.
    if (g_slowMs > 0 && below(path, g_folder)) {
        ++g_heldCalls;
        const int ms = g_slowMs;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ++g_slowedCallsDone;
        return;
    }
    // A function without a kind of its own passes Calls::all, so under opendirOnly or statOnly it
    // goes through: lstat, for example, is held under Calls::all alone.
    if (!g_holding || (g_calls != Calls::all && call != g_calls))
        return;
    if (!below(path, g_folder))
        return;
    // Counted before the wait, so a test can poll heldCalls() to learn that a call has arrived.
    // The wait gives up the mutex, and after 60 seconds the call goes on although the folder is
    // still held.
    ++g_heldCalls;
    g_released.wait_for(lock, std::chrono::seconds(60), [] { return !g_holding; });
}

void hold(const char* folder, Calls calls)
{
    const std::lock_guard lock(g_mutex);
    g_calls = calls;
    std::snprintf(g_folder, sizeof g_folder, "%s", folder);
    g_heldCalls = 0;
    g_slowedCallsDone = 0;
    // A delay left from slow() has to go, since waitIfHeld() looks at it first and would sleep
    // instead of wait.
    g_slowMs = 0;
    g_holding = true;
}

void slow(const char* folder, int ms)
{
    const std::lock_guard lock(g_mutex);
    std::snprintf(g_folder, sizeof g_folder, "%s", folder);
    g_heldCalls = 0;
    g_slowedCallsDone = 0;
    g_holding = false;
    g_slowMs = ms;
}

void release()
{
    {
        // Changed under the mutex, so a call between its test and its wait cannot miss the
        // wake-up. The threads are woken after the unlock and need not queue for a mutex still
        // held here.
        const std::lock_guard lock(g_mutex);
        g_holding = false;
        g_slowMs = 0;
    }
    g_released.notify_all();
}

bool holding()
{
    const std::lock_guard lock(g_mutex);
    return g_holding;
}

int heldCalls()
{
    return g_heldCalls;
}

int slowedCallsDone()
{
    return g_slowedCallsDone;
}

void noteCallsOfThisThread(const char* folder)
{
    const std::lock_guard lock(g_notesMutex);
    std::snprintf(g_notedFolder, sizeof g_notedFolder, "%s", folder);
    g_notedThread = pthread_self();
    if (g_childNote)
        g_childNote[0] = '\0';
    g_notes.clear();
    // Set last, after the thread and folder are in place, because noteIfNoted() looks at this flag
    // first and without the mutex.
    g_noting = true;
}

void stopNoting()
{
    const std::lock_guard lock(g_notesMutex);
    g_noting = false;
}

std::vector<std::string> notedCalls()
{
    const std::lock_guard lock(g_notesMutex);
    std::vector<std::string> notes = g_notes;
    // The child's note is put at the end whatever the time it was taken. Reading clears nothing,
    // so a second call returns the same notes.
    if (g_childNote && g_childNote[0] != '\0')
        notes.emplace_back(g_childNote);
    return notes;
}

void guardFolder(const char* folder)
{
    const std::lock_guard lock(g_guardMutex);
    const int count = g_guardedCount.load();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(g_guarded[i], folder) == 0)
            return;
    // A full table is reported as a note, so it turns up in takeGuardedCalls() instead of passing
    // unnoticed.
    if (count == kGuardedMax) {
        g_guardNotes.push_back(std::string("more folders to guard than the guard holds: ") + folder);
        return;
    }
    std::snprintf(g_guarded[count], sizeof g_guarded[count], "%s", folder);
    g_guardedCount.store(count + 1, std::memory_order_release);
    g_guarding = true;
}

void stopGuarding()
{
    const std::lock_guard lock(g_guardMutex);
    g_guarding = false;
    // The slots are free for reuse from here on, while the notes stay until they are taken.
    g_guardedCount = 0;
}

std::vector<std::string> takeGuardedCalls()
{
    const std::lock_guard lock(g_guardMutex);
    std::vector<std::string> notes = std::exchange(g_guardNotes, {});
    if (g_guardChildNote && g_guardChildNote[0] != '\0') {
        notes.emplace_back(g_guardChildNote);
        // Emptying the first byte also makes room for the next child's note.
        g_guardChildNote[0] = '\0';
    }
    return notes;
}

} // namespace HangShim

using HangShim::waitIfHeld;

extern "C" {

int stat(const char* path, struct stat* status) noexcept
{
    // Looked up once, on the first call, and kept. The functions below follow the same pattern and
    // differ in the kind they pass.
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    waitIfHeld(path, HangShim::Calls::statOnly, "stat");
    return real(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
    waitIfHeld(path, HangShim::Calls::statOnly, "stat64");
    return real(path, status);
}

int lstat(const char* path, struct stat* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    waitIfHeld(path, HangShim::Calls::all, "lstat");
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status) noexcept
{
    static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
    waitIfHeld(path, HangShim::Calls::all, "lstat64");
    return real(path, status);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    // Counts as a stat whatever the flags say. The path is compared as given, without the
    // directory that `folder` refers to.
    waitIfHeld(path, HangShim::Calls::statOnly, "statx");
    return real(folder, path, flags, mask, status);
}

int access(const char* path, int mode) noexcept
{
    static const auto real = next<int (*)(const char*, int)>("access");
    waitIfHeld(path, HangShim::Calls::all, "access");
    return real(path, mode);
}

DIR* opendir(const char* path)
{
    static const auto real = next<DIR* (*)(const char*)>("opendir");
    waitIfHeld(path, HangShim::Calls::opendirOnly, "opendir");
    return real(path);
}

char* realpath(const char* path, char* resolved) noexcept
{
    static const auto real = next<char* (*)(const char*, char*)>("realpath");
    waitIfHeld(path, HangShim::Calls::all, "realpath");
    return real(path, resolved);
}

// Also the child's entry into its working directory, which its parent waits for while Qt makes the child.
__attribute__((no_sanitize("address", "undefined"))) int chdir(const char* path) noexcept
{
    if (::getpid() != g_process)
        childCall(path, "chdir");
    else
        waitIfHeld(path, HangShim::Calls::all, "chdir");
    // Goes to the kernel directly, as a lookup through dlsym() could lock or allocate, which the
    // child must not do. syscall() still returns -1 and sets errno on failure.
    return int(::syscall(SYS_chdir, path));
}

int mkdir(const char* path, mode_t mode) noexcept
{
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    waitIfHeld(path, HangShim::Calls::all, "mkdir");
    return real(path, mode);
}

int unlink(const char* path) noexcept
{
    static const auto real = next<int (*)(const char*)>("unlink");
    waitIfHeld(path, HangShim::Calls::all, "unlink");
    return real(path);
}

ssize_t readlink(const char* path, char* buffer, size_t size) noexcept
{
    static const auto real = next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    waitIfHeld(path, HangShim::Calls::all, "readlink");
    return real(path, buffer, size);
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept
{
    static const auto real = next<int (*)(int, const char*, uint32_t)>("inotify_add_watch");
    waitIfHeld(path, HangShim::Calls::all, "inotify_add_watch");
    return real(fd, path, mask);
}

} // extern "C"
