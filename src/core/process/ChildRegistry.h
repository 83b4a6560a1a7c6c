#pragma once
// Every child process the application started and has not yet seen end, on any thread. Quitting asks each
// to end once, waits for the list to empty and kills what is left, so nothing the application started
// outlives it. A child that leads a process group of its own is signalled as a group, so the helpers it
// started (a shell's commands, a fetch's transport) go with it.
//
// A signal reaches only what is provably the application's: each child is held by a pidfd (ProcessHandle),
// so an id the kernel has handed to another program since is never signalled, and a group whose leader has
// gone is signalled through the leader's pidfd, which names that group and no later one with the same id.
// Where the kernel cannot do that (before 6.9), the members found when the leader ended are held instead,
// and only they and what provably belongs with them are signalled. They are found by reading /proc before
// the lock is taken, and held by a pidfd for the first few and by their start times beyond, so a machine
// running thousands of programs costs no more than a few descriptors. A group is forgotten once it is empty.

#include <QtGlobal>

namespace ChildRegistry {

void add(qint64 pid, bool ownGroup);
// The child has ended. A group leader's group stays listed while a member still runs.
void remove(qint64 pid);
// Its input was closed: the watchdog no longer holds the child's pipes, so it reads the end of its input.
void releasePipes(qint64 pid);
// The child was asked to end (SIGTERM); terminateAll() leaves it alone.
void noteTerminating(qint64 pid);
// To the listed child, or to its group when it leads one. False when it is not listed or nothing of it is
// left.
bool signal(qint64 pid, int signalNumber);

// Children (and groups) still running.
int count();
// What the running children started in sessions or groups of their own (a CLI's background shells), which a
// child's group signal does not reach, is listed from here on too, until it ends. Taken before any child is
// asked to end: a child that ends at once hands what it started to another parent.
void holdWhatTheyStarted();
// SIGTERM to every child not yet asked to end, and to what the children started away from their groups
// (held here first).
void terminateAll();
// How long the threads of the running children have waited for a processor, in all, as the kernel counts it
// (0 where none runs or the kernel does not say). What a busy machine withholds from a child is not time it
// had to end in.
qint64 cpuWaitMs();
// That, and the time they ran on one (ProcessGrace::cpuTimeMs).
qint64 cpuTimeMs();
// SIGKILL to every child still listed.
void killAll();

// Once installed, a process that ends without the orderly quit (exit() when the display connection is
// lost at the end of a desktop session) still ends its children: SIGTERM, a short grace, then SIGKILL.
void endAllAtExit();

// From now on every child listed and every one taken off is told on `fd` (a packet socket the watchdog
// reads), each with its pidfd, so the list outlives a crash of the application.
void reportTo(int fd);

} // namespace ChildRegistry
