#pragma once
// An unrelated program given an id the application once used: started in a session of its own (so it leads
// a process group with that id too) with exactly the id asked for. Needs the right to choose ids (root):
// clone3 with set_tid, else ns_last_pid.

#include <QStringList>
#include <sys/types.h>

namespace ProcessWithId {

// `argv[0]` is the program's absolute path. -1 when the id is taken or the kernel would not give it.
pid_t start(pid_t pid, const QStringList& argv);

// Whether this process may choose ids at all.
bool possible();

} // namespace ProcessWithId
