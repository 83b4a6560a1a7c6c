#pragma once
// A mount that stopped answering, stood in for: this test program defines the C library's stat, lstat,
// statx, access, opendir and realpath itself (and open, through FaultShim), and while a folder is held
// every such call on a path below it waits until it is let go, as on a hard NFS mount whose server is gone.

namespace HangShim {

enum class Calls { all, opendirOnly };
// Calls below `folder` wait from now on (only the opening of folders, when asked).
void hold(const char* folder, Calls calls = Calls::all);
// Lets the waiting calls go on, and the later ones pass.
void release();
// How many calls below the held folder have begun since hold().
int heldCalls();
// Waits while `path` lies below the held folder.
void waitIfHeld(const char* path, Calls call = Calls::all);

} // namespace HangShim
