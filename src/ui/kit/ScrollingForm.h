#pragma once
// In a form that scrolls, the wheel scrolls the form: a box (combo box, spin box, date or time edit,
// slider) under the pointer takes a wheel turn only once the user has focused it with a click or a key,
// so scrolling past a field never changes its value. Such boxes never take the focus from the wheel.

class QAbstractScrollArea;
class QMargins;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace ScrollingForm {

// Guards every box inside `form`, those added later included, for as long as the form lives.
void scrollPastFields(QAbstractScrollArea* form);

// A frameless area that shows `content` across its width and scrolls it, guarded as above. Its size hint
// is the whole content's, so a sheet shows all of it where the screen has room and scrolls where not. As a
// stop of the keyboard's road it is read by the title of its pane (its tab, else its sheet or window).
QScrollArea* make(QWidget* content, QWidget* parent = nullptr);

// Lays `host` out as one such form filling it, and returns the form's column, laid out with `margins`
// and `spacing`; what the host adds to its own layout afterwards stays below the form, in view.
QVBoxLayout* fill(QWidget* host, const QMargins& margins, int spacing);

} // namespace ScrollingForm
