#pragma once
// Injected I/O faults for the state-file writers: this test program defines the C library's open, write,
// allocate, truncate, sync, rename and close calls itself, so every writer (ours, Qt's, SQLite's) goes
// through them. Armed on one thread, the n-th such call there fails with ENOSPC or EIO, or (a write) stores
// only half its bytes. Opening and closing count only for files opened to be written. A full disk can also
// be stood in for: writes then store only what a budget allows.

#include <cstdint>

namespace FaultShim {

enum class Fault { noSpace, ioError, shortWrite };

// The kinds of call, to leave some out of the count.
enum Call : unsigned {
    callOpen = 1u << 0,
    callWrite = 1u << 1,
    callAllocate = 1u << 2,
    callTruncate = 1u << 3,
    callSync = 1u << 4,
    callRename = 1u << 5,
    callClose = 1u << 6,
    allCalls = 0x7fu,
};

// Counts the calls of the current thread, of every thread, or of every thread but the current one, from 1
// and lets call `failAt` fail; 0 fails none. Every thread is for writers with a worker of their own; the
// others leave out what the main thread writes meanwhile (the audit log of a controller).
enum class Threads { current, all, others };
void arm(int failAt, Fault fault, Threads threads = Threads::current, unsigned calls = allCalls);
// Stops counting; returns the number of calls counted since `arm`.
int disarm();
// Whether the armed fault was injected.
bool fired();

// A disk under the folder `under` with `freeBytes` left, on every thread: writes to files there beyond it
// store what fits and then fail with ENOSPC, as do allocations. `freeBytes` < 0 lifts it.
void limitSpace(std::int64_t freeBytes, const char* under = "/");
// Writes to files under the folder fail with EROFS, as on a read-only mount (files are still made);
// limitSpace(-1) lifts it.
void readOnly(const char* under);
// Files and folders under the folder lock as on NFS, where flock is done with byte-range locks: an
// exclusive lock on a descriptor not open for writing fails with EBADF. nullptr lifts it.
void locksAsNfs(const char* under);
// Calls on files under the folder are not counted by arm(), whichever thread makes them (a log that other
// threads append to meanwhile). nullptr lifts it.
void leaveOut(const char* under);

} // namespace FaultShim
