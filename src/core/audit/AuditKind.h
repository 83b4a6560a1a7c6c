#pragma once
// The kind of an audit entry; its raw value is the second column of an audit.log line.

#include <QString>
#include <optional>

enum class AuditKind {
    messageReceived,
    messageBlocked,
    messageInjected,
    sessionRegistered,
    sessionLaunched,
    sessionLaunchFailed,
    systemError,
    info,
};

QString auditKindRawValue(AuditKind kind);
std::optional<AuditKind> auditKindFromRawValue(const QString& raw);
