#pragma once
// The end of the process once the orderly quit is done. Nothing waits for the folder lanes nor for vorn's
// own pool at quit: a call into a mount that stopped answering may never return, and a job that does
// return late would reach static objects as they are destroyed (the per-file write locks, a test's hooks).
// vorn's own files written as the windows and objects went are waited for, a bounded while. While a lane, a
// thread of that pool or a write of vorn's own files is at work the process ends here, its buffered output
// written and a coverage or leak report made as a normal end makes them; with all of them idle it ends the
// usual way.

namespace ProcessEnd {

// Waits for the writes of vorn's own files (bounded), then ends the process with `status` while a lane, a
// thread of vorn's own pool or such a write is at work; returns otherwise.
void afterQuit(int status);

} // namespace ProcessEnd
