#pragma once
// The closed list of events callers write to the audit log; each factory fixes the kind and the summary.

#include "AuditKind.h"
#include "core/messaging/SlackThreadKey.h"

#include <QString>

struct AuditEvent {
    AuditKind kind = AuditKind::info;
    QString summary;

    bool operator==(const AuditEvent&) const = default;

    static AuditEvent messageReceived(const SlackThreadKey& thread, const QString& user, qint64 length);
    static AuditEvent messageBlocked(const SlackThreadKey& thread, const QString& reason);
    static AuditEvent messageInjected(const SlackThreadKey& thread, const QString& terminal, bool enter);
    static AuditEvent sessionRegistered(const SlackThreadKey& thread, const QString& terminal);
    static AuditEvent sessionLaunched(const QString& alias, const QString& bootstrapId);
    static AuditEvent sessionLaunchFailed(const QString& alias, const QString& error);
    static AuditEvent systemError(const QString& text);
    static AuditEvent info(const QString& text);
};
