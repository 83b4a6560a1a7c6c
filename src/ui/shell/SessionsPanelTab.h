#pragma once
// The two tabs of the sessions panel (the inspector column): earlier sessions to resume, and the background
// work of the session in front.

#include <QString>
#include <array>

enum class InspectorTab { resume, background };

inline constexpr std::array<InspectorTab, 2> allInspectorTabs{InspectorTab::resume, InspectorTab::background};

inline QString rawValue(InspectorTab tab)
{
    return tab == InspectorTab::resume ? QStringLiteral("resume") : QStringLiteral("background");
}

inline QString label(InspectorTab tab)
{
    return tab == InspectorTab::resume ? QStringLiteral("이전 세션") : QStringLiteral("백그라운드");
}

inline QString systemImage(InspectorTab tab)
{
    return tab == InspectorTab::resume ? QStringLiteral("clock.arrow.circlepath")
                                       : QStringLiteral("square.stack.3d.up");
}
