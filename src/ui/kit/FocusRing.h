#pragma once
// The keyboard focus drawn for every widget of the application, in one place: while a window is being
// worked by the keyboard (Tab, Shift+Tab or a shortcut moved the focus), the focused widget gets a ring in
// the highlight colour inside its edge. Text fields (their caret), check boxes and spin or combo boxes that
// the window's style already marks keep their own look; buttons and widgets painted by hand get the ring.

class QPainter;
class QPalette;
class QRectF;
class QWidget;

namespace FocusRing {

// Starts drawing rings for the whole application; later calls do nothing.
void install();

// For a small control filled edge to edge with a colour of its own (a project's colour tile), where a ring
// inside its edge would vanish into the fill: its ring is drawn around it instead, a little outside.
void drawAround(QWidget& widget);

// The ring inside `rect`, for what a widget paints by hand and the keyboard moves through (a list's current
// row, a card of a picture).
void paint(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal radius = 6);
// Whether `widget`'s window is being worked by the keyboard, so such a row or card shows its ring.
bool keyboardInUse(const QWidget* widget);

} // namespace FocusRing
