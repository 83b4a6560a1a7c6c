#include "AuditEvent.h"

AuditEvent AuditEvent::sessionLaunched(const QString& alias, const QString& bootstrapId)
{
    return {AuditKind::sessionLaunched,
            QStringLiteral("launch ") + alias + QStringLiteral(" bootstrap=") + bootstrapId};
}

AuditEvent AuditEvent::sessionLaunchFailed(const QString& alias, const QString& error)
{
    return {AuditKind::sessionLaunchFailed,
            QStringLiteral("launch FAIL ") + alias + QStringLiteral(": ") + error};
}

AuditEvent AuditEvent::systemError(const QString& text)
{
    return {AuditKind::systemError, QStringLiteral("SYS ERR ") + text};
}

AuditEvent AuditEvent::info(const QString& text)
{
    return {AuditKind::info, text};
}
