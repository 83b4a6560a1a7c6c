#pragma once
// What one CLI settings file contributes to a session's options, before mapping.

#include <QString>
#include <optional>

struct RawClaudeSettings {
    std::optional<QString> model;
    std::optional<QString> permissionMode;
    std::optional<QString> effortLevel;
    std::optional<bool> ultracode;

    bool operator==(const RawClaudeSettings&) const = default;
};
