/*
 * Turns the log's last failure text and failure count into one comparable value, and words the
 * Korean detail text for it.
 */
#include "AuditWriteFailure.h"

#include <algorithm>

std::optional<AuditWriteFailure> AuditWriteFailure::observed(const std::optional<QString>& lastFailure,
                                                             int count)
{
    if (!lastFailure)
        return std::nullopt;
    const QString reason = lastFailure->trimmed();
    if (reason.isEmpty())
        return std::nullopt;
    // A failure reported with a count of 0 still reads as 1.
    return AuditWriteFailure{reason, std::max(count, 1)};
}

QString AuditWriteFailure::detail() const
{
    return reason + QStringLiteral(" — 누적 ") + QString::number(count) +
           QStringLiteral("건. 원격 차단·주입 기록이 지금 유실 중입니다. ") +
           QStringLiteral("디스크 여유·경로 존재·권한을 확인하세요.");
}
