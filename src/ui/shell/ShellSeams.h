#pragma once
// The places where other areas' views join the main window, each one factory: the screen of a session in
// a pane, the inspector's resume and background panels, and the status area under the sidebar. Tests may
// replace one with a lighter view.

#include "ui/kit/SettingsTab.h"

#include <QString>
#include <functional>
#include <optional>

class ProjectChat;
class QUrl;
class QWidget;
class Runtime;

namespace ShellSeams {

// A session's screen in one pane. `setActive` follows whether it is the selected tab of the active pane
// (keyboard shortcuts act only then).
struct SessionScreen {
    QWidget* widget = nullptr;
    std::function<void(bool)> setActive;
};
using SessionScreenFactory = std::function<SessionScreen(
    Runtime& runtime, ProjectChat& chat, std::function<void()> onOpenBackground, QWidget* parent)>;
// Lists earlier sessions (of `filterAlias` only when given); `onPick` gets the restored session.
using ResumePanelFactory = std::function<QWidget*(Runtime& runtime, const std::optional<QString>& filterAlias,
                                                  std::function<void(ProjectChat*)> onPick, QWidget* parent)>;
using BackgroundPanelFactory = std::function<QWidget*(Runtime& runtime, ProjectChat& chat, QWidget* parent)>;
// Everything under the project list: banners and the status bar.
using StatusAreaFactory =
    std::function<QWidget*(Runtime& runtime, std::function<void()> onHome,
                           std::function<void(SettingsTab)> onOpenSettings, QWidget* parent)>;

// Opens an address through the controller's hook as installed when asked (the application may set or
// replace it after the views exist); the desktop's handler while there is none.
std::function<void(const QUrl&)> externalURLOpener(Runtime& runtime);

SessionScreenFactory& sessionScreen();
ResumePanelFactory& resumePanel();
BackgroundPanelFactory& backgroundPanel();
StatusAreaFactory& statusArea();

} // namespace ShellSeams
