#pragma once
// Turns the raw strings of the CLI's settings files into the session's option values.

#include "AgentEffort.h"
#include "AgentPermissionMode.h"
#include "ClaudeModel.h"

#include <QString>
#include <optional>

namespace ClaudeSettingsMap {

// A default permission mode the application does not know; shown only when it is a plain word.
struct UnknownMode {
    std::optional<QString> displayValue;
    bool operator==(const UnknownMode&) const = default;
};

// Substring match, case ignored, in the order fable, opus, sonnet, haiku.
std::optional<ClaudeModel> model(const std::optional<QString>& text);
// Exact, case-sensitive CLI mode names.
std::optional<AgentPermissionMode> permissionMode(const std::optional<QString>& text);
// `ultracode` true wins; otherwise the exact effort level names.
std::optional<AgentEffort> effort(const std::optional<QString>& effortLevel, std::optional<bool> ultracode);
std::optional<UnknownMode> unknownPermissionMode(const std::optional<QString>& text);

} // namespace ClaudeSettingsMap
