#pragma once
// The keyboard focus drawn for every widget of the application, in one place: while a window is being
// worked by the keyboard (Tab, Shift+Tab or a shortcut moved the focus), the focused widget gets a ring in
// the highlight colour inside its edge. Buttons, check boxes and text fields that the window's style already
// marks keep their own look; a widget painted by hand gets the ring whatever its class.

namespace FocusRing {

// Starts drawing rings for the whole application; later calls do nothing.
void install();

} // namespace FocusRing
