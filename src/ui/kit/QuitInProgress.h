#pragma once
// Whether the application is quitting now. A quit closes every window and ends when they all agreed, so a
// window's close then decides at once instead of waiting for work of its own. Said from the moment the quit
// is asked until the next turn of the event loop (a quit a window refused leaves the application running as
// before).

namespace QuitInProgress {

// Starts watching the application's quits; called once the application exists, as often as wanted.
void watch();
bool now();

} // namespace QuitInProgress
