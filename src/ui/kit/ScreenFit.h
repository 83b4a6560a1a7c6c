#pragma once
// Keeps a new window on its screen: a 1080p screen at 200 % is 960 × 540 points, less a panel, which is
// smaller than some windows' ideal and even minimum sizes. The window then opens inside the screen's free
// area, and may be made as small as that area less room for a panel; its content scrolls or folds.

class QScreen;
class QSize;
class QWidget;

namespace ScreenFit {

// Room a desktop panel or dock may take that the screen's free area does not already leave out.
constexpr int panelAllowance = 80;
// Room for the window manager's title bar and borders around the window's content.
constexpr int frameAllowance = 48;

// Before the window is first shown: bounds its minimum and its size by the free area of `screen` (the
// window's own screen when none is given), and centres it there.
void fitNewWindow(QWidget& window, QScreen* screen = nullptr);

// The most of its screen's free area a framed window may take: `window`'s screen, or the primary one.
QSize room(const QWidget& window);

// For a sheet or dialog: each time it is shown, bounds its size, fixed or not, by the free area of the
// screen it opens on, so that a sheet whose content scrolls keeps its buttons on the screen.
void fitSheet(QWidget& sheet);

} // namespace ScreenFit
