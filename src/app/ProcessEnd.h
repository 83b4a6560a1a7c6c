#pragma once
// The end of the process once the orderly quit is done. Nothing waits for the folder lanes at quit: a call
// into a mount that stopped answering may never return, and a lane job that does return late would reach
// static objects as they are destroyed (the per-file write locks, a test's hooks). While a lane is at work
// the process ends here, its buffered output written and a coverage or leak report made as a normal end
// makes them; with every lane idle it ends the usual way.

namespace ProcessEnd {

// Ends the process with `status` while a lane is at work; returns otherwise.
void afterQuit(int status);

} // namespace ProcessEnd
