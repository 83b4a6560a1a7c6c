#pragma once
// In a form that scrolls, the wheel scrolls the form: a spin box or combo box under the pointer takes a
// wheel turn only while it has the keyboard focus, so scrolling past a field never changes its value.

class QAbstractScrollArea;

namespace ScrollingForm {

// Watches the wheel for every spin box and combo box inside `form`, those added later included, for as
// long as the form lives.
void scrollPastFields(QAbstractScrollArea* form);

} // namespace ScrollingForm
