#pragma once
// When a modal dialog closes (a file dialog, a message box, a sheet), the window that opened it is
// activated and raised again, asked for outright: not every window manager hands the activation back by
// itself, and a window left inactive draws no focus ring and tells the screen reader of no focused control.
// The activation brings the window's focus back with it: the control that held it, else the first of its
// focus chain. A window the user went to meanwhile, or a newer dialog, keeps the activation.

namespace WindowReturn {

// For every dialog of the application from now on; later calls do nothing.
void install();

} // namespace WindowReturn
