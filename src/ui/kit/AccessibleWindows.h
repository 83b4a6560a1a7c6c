#pragma once
// What assistive technology is told about the application's own windows: a window built from a plain
// widget is announced as a window (a dialog when it is one) under its title, not as an unnamed panel; a
// plain widget says it holds the focus only when it is the focus widget (not when it hands the focus on, as
// a scroll area's viewport does); a text field's clear button, which shows only a symbol, gets a name;
// controls answer as AccessibleControls sets out.

namespace AccessibleWindows {

// Registers the windows' accessibility interface for the whole application; later calls do nothing.
void install();

} // namespace AccessibleWindows
