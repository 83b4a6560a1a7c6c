/*
 * Builds the summary text of an event and pairs it with its kind. Text from the caller goes in
 * unchanged; tabs and line breaks are escaped later, when AuditLogger forms the line for the file.
 */
#include "AuditEvent.h"

AuditEvent AuditEvent::messageReceived(const SlackThreadKey& thread, const QString& user, qint64 length)
{
    // Takes the length of the message and not its text, so the content stays out of the summary:
    // user "U1" and length 12 end it in "from U1 (12 chars)".
    return {AuditKind::messageReceived, QStringLiteral("recv ") + thread.description() +
                                            QStringLiteral(" from ") + user + QStringLiteral(" (") +
                                            QString::number(length) + QStringLiteral(" chars)")};
}

AuditEvent AuditEvent::messageBlocked(const SlackThreadKey& thread, const QString& reason)
{
    return {AuditKind::messageBlocked,
            QStringLiteral("BLOCK ") + thread.description() + QStringLiteral(": ") + reason};
}

AuditEvent AuditEvent::messageInjected(const SlackThreadKey& thread, const QString& terminal, bool enter)
{
    return {AuditKind::messageInjected, QStringLiteral("inject ") + thread.description() +
                                            QStringLiteral(" → ") + terminal + QStringLiteral(" enter=") +
                                            (enter ? QStringLiteral("true") : QStringLiteral("false"))};
}

AuditEvent AuditEvent::sessionRegistered(const SlackThreadKey& thread, const QString& terminal)
{
    return {AuditKind::sessionRegistered,
            QStringLiteral("register ") + thread.description() + QStringLiteral(" → ") + terminal};
}

AuditEvent AuditEvent::sessionLaunched(const QString& alias, const QString& bootstrapId)
{
    return {AuditKind::sessionLaunched,
            QStringLiteral("launch ") + alias + QStringLiteral(" bootstrap=") + bootstrapId};
}

AuditEvent AuditEvent::sessionLaunchFailed(const QString& alias, const QString& error)
{
    // The word FAIL sets it apart from a launch that worked: alias "a" and error "x" give "launch
    // FAIL a: x".
    return {AuditKind::sessionLaunchFailed,
            QStringLiteral("launch FAIL ") + alias + QStringLiteral(": ") + error};
}

AuditEvent AuditEvent::systemError(const QString& text)
{
    return {AuditKind::systemError, QStringLiteral("SYS ERR ") + text};
}

AuditEvent AuditEvent::info(const QString& text)
{
    // Has no prefix, so only the kind tells such an entry apart.
    return {AuditKind::info, text};
}
