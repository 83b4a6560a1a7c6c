#pragma once
// The audit log's failure state as the failure banner shows it.

#include <QString>
#include <optional>

struct AuditWriteFailure {
    QString reason;
    int count = 0;

    bool operator==(const AuditWriteFailure&) const = default;

    // No failure when the reason is absent or blank; the count is at least 1 otherwise.
    static std::optional<AuditWriteFailure> observed(const std::optional<QString>& lastFailure, int count);
    QString detail() const;
};
