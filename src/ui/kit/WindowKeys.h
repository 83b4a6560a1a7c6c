#pragma once
// The keys every window besides the main one shares: Ctrl+W closes it (and Escape, for a window that is
// closed that way, such as the settings window), and "Vorn 열기" (Ctrl+O), the main window's own menu entry
// for showing itself, brings the main window forward. On a desktop without a tray nothing else leads back
// to the main window once it was closed. The entry is in the window's context menu too.

#include <QKeySequence>
#include <QString>
#include <functional>

class QAction;
class QKeyEvent;
class QWidget;

namespace WindowKeys {

// Escape pressed in a popup (a drop-down's open list) is the popup's, never a shortcut of the window under
// it; for the whole application, later calls do nothing.
void installPopupEscape();

// The entry that shows the main window, in the tray menu, the main window's menu and every other window.
QString openMainText();
QKeySequence openMainShortcut();

struct Installed {
    QAction* close = nullptr;
    QAction* openMain = nullptr;
};

// Gives `window` its keys; `openMain` brings the main window forward.
Installed install(QWidget& window, bool escapeCloses, std::function<void()> openMain);

// A plain Return or Enter that reached `window` while one of its buttons has the focus presses that button,
// as Space does, and is taken; a window whose buttons are no defaults calls this from its key handler, so a
// keyboard user's Return goes to the control they moved to. False when the key is not such a press.
bool pressFocusedButton(QWidget& window, QKeyEvent* event);

} // namespace WindowKeys
