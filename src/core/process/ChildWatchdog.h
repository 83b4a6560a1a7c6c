#pragma once
// A small process of the application's own that outlives it only to end its children. Orderly quits end
// them already (ChildRegistry); a crash or a SIGKILL ends nothing, and the CLI with the shell commands it was
// running would go on unseen. The watchdog is told each child as it starts and ends, with the child's pidfd,
// and when the application is gone (its end of the link closes however it ended) it ends every child still
// listed, together with everything provably started by it (OwnedProcesses): its process group and session,
// and its descendants. It runs in a session of its own, so a kill of the application's process group does
// not take it along. Where the kernel cannot signal a group through a pidfd (before 6.9), a group is proven
// only through a process still in it, so the watchdog also holds the pipes of each child leading a group
// until the application lets go of them: a child that ends on the end of its input would otherwise be
// reaped by another before the watchdog had looked.
//
// A watchdog rather than PR_SET_PDEATHSIG on each child: the death signal reaches only the child itself, not
// the shell commands the CLI started, it fires when the thread that started the child ends rather than the
// application, and a setuid or exec'd helper may drop it.

namespace ChildWatchdog {

// Forks the watchdog. Only while the process has a single thread (early in main): the copy runs no code that
// another thread could have left half done. False when it could not be started; the application runs on.
bool start();

} // namespace ChildWatchdog
