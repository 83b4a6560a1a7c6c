#pragma once
// Turns the CLI's plan identifiers ("default_claude_max_20x") into display text ("Max 20x").

#include <QString>
#include <optional>

namespace AccountPlan {
std::optional<QString> prettify(const std::optional<QString>& raw);
}
