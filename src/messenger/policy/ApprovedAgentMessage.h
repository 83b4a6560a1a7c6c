#pragma once
// A remote message the policy engine cleared for a session.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

struct ApprovedAgentMessage {
    // Unchanged; the controller trims it before use.
    QString text;
    QDateTime approvedAt;
    QString approvedBy;

    bool operator==(const ApprovedAgentMessage&) const = default;
};

inline size_t qHash(const ApprovedAgentMessage& message, size_t seed = 0) noexcept
{
    return qHashMulti(seed, message.text, message.approvedAt, message.approvedBy);
}
