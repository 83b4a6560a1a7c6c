#pragma once
// Injected I/O faults for the state-file writers: this test program defines the C library's write, sync
// and rename calls itself, so every writer (ours, Qt's, SQLite's) goes through them. Armed on one thread,
// the n-th such call there fails with ENOSPC or EIO, or (a write) stores only half its bytes.

namespace FaultShim {

enum class Fault { noSpace, ioError, shortWrite };

// Counts the calls of the current thread, or of every thread, from 1 and lets call `failAt` fail; 0 fails
// none. Every thread is for writers with a worker of their own.
enum class Threads { current, all };
void arm(int failAt, Fault fault, Threads threads = Threads::current);
// Stops counting; returns the number of calls counted since `arm`.
int disarm();
// Whether the armed fault was injected.
bool fired();

} // namespace FaultShim
