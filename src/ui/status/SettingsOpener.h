#pragma once
// Opens the settings window on a chosen pane from anywhere: the pane goes into the preference the window
// follows, then the window is shown or brought forward.

#include <QString>
#include <functional>
#include <optional>

class Preferences;

namespace SettingsOpener {

enum class Pane { general, accounts };

QString preferenceKey();
QString rawValue(Pane pane);

// Installed by the scenes: shows the settings window or brings it forward, on `pane` when one is given.
void setShowSettingsWindow(std::function<void(std::optional<Pane> pane)> show);
// Without a pane the window opens on the tab it showed last.
void open(std::optional<Pane> pane, Preferences& preferences);
void open(std::optional<Pane> pane);

} // namespace SettingsOpener
