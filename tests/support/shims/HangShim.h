#pragma once
// A mount that stopped answering, stood in for: this test program defines the C library's stat, lstat,
// statx, access, opendir, realpath, chdir, mkdir, unlink, readlink and inotify_add_watch itself (and open,
// rename and link, through FaultShim), and while a folder is held every such call on a path below it waits
// until it is let go, as on a hard NFS mount whose server is gone, or takes a while longer, as over a slow
// link. The calls below a folder made on one thread (the main thread) can also be noted, held or not: that
// thread must never make them, nor a child it makes while it waits for it. And the calls below the guarded
// folders (the projects of the application under test) are noted on every thread but the lane of the
// folder the call is below: only that lane may wait for the folder.

#include <string>
#include <vector>

namespace HangShim {

enum class Calls { all, opendirOnly, statOnly };
// Calls below `folder` wait from now on (only the opening of folders, or only stat, when asked).
void hold(const char* folder, Calls calls = Calls::all);
// Calls below `folder` each take `ms` longer from now on, as on a mount over a slow link.
void slow(const char* folder, int ms);
// Lets the waiting calls go on, and the later ones pass at once.
void release();
// Whether the folder is still held: not yet let go by release().
bool holding();
// How many calls below the held or slowed folder have begun since hold() or slow().
int heldCalls();
// How many calls below the slowed folder have had their while since slow(): a call counts once it goes on.
int slowedCallsDone();
// Waits while `path` lies below the held folder; notes the call when it is the noted thread's.
void waitIfHeld(const char* path, Calls call = Calls::all, const char* name = "");

// From now on the calls below `folder` made on the calling thread are noted (until stopNoting()).
void noteCallsOfThisThread(const char* folder);
void stopNoting();
// Each noted call: its name, its path and where it was made from.
std::vector<std::string> notedCalls();

// From now on the calls below `folder` are noted when made by a thread that is not working the lane of that
// folder (FolderLanes), or by a child such a thread waits for, unless they are the test's own
// (OwnFileCalls). Folders add up until stopGuarding().
void guardFolder(const char* folder);
void stopGuarding();
// The calls noted since the last time, each with its thread and where it was made from; forgets them.
std::vector<std::string> takeGuardedCalls();

} // namespace HangShim
