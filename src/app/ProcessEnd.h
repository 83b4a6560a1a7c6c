#pragma once
// The end of the process once the orderly quit is done. Nothing waits for the folder lanes nor for vorn's
// own pool at quit: a call into a mount that stopped answering may never return, and a job that does
// return late would reach static objects as they are destroyed (the per-file write locks, a test's hooks).
// While a lane or a thread of that pool is at work the process ends here, its buffered output written and a
// coverage or leak report made as a normal end makes them; with all of them idle it ends the usual way.

namespace ProcessEnd {

// Ends the process with `status` while a lane or a thread of vorn's own pool is at work; returns otherwise.
void afterQuit(int status);

} // namespace ProcessEnd
