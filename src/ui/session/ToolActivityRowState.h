#pragma once
// What one tool-call group remembers while its place in the timeline lives: whether its list is expanded,
// which call's output is open, and the last measured heights of the open output.

#include <QString>
#include <optional>

struct ToolActivityRowState {
    bool expanded = false;
    std::optional<QString> openedToolID;
    qreal outputContentHeight = 0;
    qreal outputLineHeight = 0;

    bool operator==(const ToolActivityRowState&) const = default;
};
