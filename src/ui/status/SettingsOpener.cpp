#include "SettingsOpener.h"

#include <core/prefs/Preferences.h>

using namespace Qt::StringLiterals;

namespace {

std::function<void(std::optional<SettingsOpener::Pane>)>& showWindow()
{
    static std::function<void(std::optional<SettingsOpener::Pane>)> show;
    return show;
}

} // namespace

namespace SettingsOpener {

QString preferenceKey()
{
    return u"settingsSelectedPane"_s;
}

QString rawValue(Pane pane)
{
    return pane == Pane::accounts ? u"accounts"_s : u"general"_s;
}

void setShowSettingsWindow(std::function<void(std::optional<Pane> pane)> show)
{
    showWindow() = std::move(show);
}

void open(std::optional<Pane> pane, Preferences& preferences)
{
    // The pane is handed to the window as well: a preference that cannot be written still opens it there.
    if (pane)
        (void)preferences.setString(preferenceKey(), rawValue(*pane));
    if (showWindow())
        showWindow()(pane);
}

void open(std::optional<Pane> pane)
{
    open(pane, Preferences::shared());
}

} // namespace SettingsOpener
