#pragma once
// The answer to a tool-permission request as written back to the CLI: allow, allow with rules, or deny.

#include <QString>

struct PermissionDecision {
    enum class Kind { allow, allowWithPermissions, deny };

    Kind kind = Kind::deny;
    // allow, allowWithPermissions: the tool input to run with, as JSON text.
    QString updatedInputJSON;
    // allowWithPermissions: the permission rules to add, as JSON text of an array.
    QString permissionsJSON;
    // deny: the reason shown to the agent.
    QString message;

    bool operator==(const PermissionDecision&) const = default;

    static PermissionDecision allow(const QString& updatedInputJSON)
    {
        return {Kind::allow, updatedInputJSON, {}, {}};
    }
    static PermissionDecision allowWithPermissions(const QString& updatedInputJSON,
                                                   const QString& permissionsJSON)
    {
        return {Kind::allowWithPermissions, updatedInputJSON, permissionsJSON, {}};
    }
    static PermissionDecision deny(const QString& message) { return {Kind::deny, {}, {}, message}; }
};
