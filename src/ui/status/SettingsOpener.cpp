#include "SettingsOpener.h"

#include <core/prefs/Preferences.h>

using namespace Qt::StringLiterals;

namespace {

std::function<void()>& showWindow()
{
    static std::function<void()> show;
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

void setShowSettingsWindow(std::function<void()> show)
{
    showWindow() = std::move(show);
}

void open(std::optional<Pane> pane, Preferences& preferences)
{
    if (pane)
        preferences.setString(preferenceKey(), rawValue(*pane));
    if (showWindow())
        showWindow()();
}

void open(std::optional<Pane> pane)
{
    open(pane, Preferences::shared());
}

} // namespace SettingsOpener
