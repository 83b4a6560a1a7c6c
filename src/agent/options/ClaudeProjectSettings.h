#pragma once
// The model, permission mode and effort that a project's CLI settings choose; absent means the files
// choose nothing and the session keeps its own default.

#include "AgentEffort.h"
#include "AgentPermissionMode.h"
#include "ClaudeModel.h"
#include "ClaudeSettingsMap.h"

#include <optional>

struct ClaudeProjectSettings {
    std::optional<ClaudeModel> model;
    std::optional<AgentPermissionMode> permissionMode;
    std::optional<AgentEffort> effort;
    std::optional<ClaudeSettingsMap::UnknownMode> unknownPermissionMode;

    bool operator==(const ClaudeProjectSettings&) const = default;
};
