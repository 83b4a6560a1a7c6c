#pragma once
// Every child process the application started and has not yet seen end, on any thread. Quitting asks each
// to end once, waits for the list to empty and kills what is left, so nothing the application started
// outlives it. A child that leads a process group of its own is signalled as a group, so the helpers it
// started (a shell's commands, a fetch's transport) go with it.

#include <QtGlobal>

namespace ChildRegistry {

void add(qint64 pid, bool ownGroup);
// The child has ended (and was reaped). A group leader's group stays listed while a member still runs.
void remove(qint64 pid);
// The child was asked to end (SIGTERM); terminateAll() leaves it alone.
void noteTerminating(qint64 pid);

// Children (and groups) still running.
int count();
// Whether `pid` leads a group that is still listed: its leader runs, or a member does after it ended.
bool groupListed(qint64 pid);
// SIGTERM to every child not yet asked to end.
void terminateAll();
// SIGKILL to every child still listed.
void killAll();

// Once installed, a process that ends without the orderly quit (exit() when the display connection is
// lost at the end of a desktop session) still ends its children: SIGTERM, a short grace, then SIGKILL.
void endAllAtExit();

// From now on every child listed and every one taken off is told on `fd` (a stream socket the watchdog
// reads), so the list outlives a crash of the application.
void reportTo(int fd);

} // namespace ChildRegistry
