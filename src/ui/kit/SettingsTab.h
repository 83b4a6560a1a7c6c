#pragma once
// The tab of the messenger settings sheet.

#include <QString>
#include <array>

enum class SettingsTab { slack, telegram };

inline constexpr std::array<SettingsTab, 2> allSettingsTabs{SettingsTab::slack, SettingsTab::telegram};

inline QString rawValue(SettingsTab tab)
{
    return tab == SettingsTab::telegram ? QStringLiteral("telegram") : QStringLiteral("slack");
}
