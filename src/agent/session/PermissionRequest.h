#pragma once
// A tool-permission prompt raised by the CLI on its control channel, answered by its request id.

#include <QString>
#include <optional>

struct PermissionRequest {
    QString requestId;
    QString toolName;
    QString displayName;
    std::optional<QString> toolUseId;
    QString summary;
    QString detail;
    // Sent back as the updated input when the call is allowed.
    QString rawInputJSON;
    std::optional<QString> rawSuggestionsJSON;
    bool remote = false;

    bool operator==(const PermissionRequest&) const = default;
};
