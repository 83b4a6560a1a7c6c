#pragma once
// One recorded audit event as the ring and the views hold it.

#include "AuditKind.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

struct AuditLogEntry {
    QUuid id;
    QDateTime at;
    AuditKind kind = AuditKind::info;
    QString summary;

    bool operator==(const AuditLogEntry&) const = default;
};

inline size_t qHash(const AuditLogEntry& entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.id, entry.at, auditKindRawValue(entry.kind), entry.summary);
}
