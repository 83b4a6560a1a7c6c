#pragma once
// The policy engine's verdict on a message bound for a session: approved, refused, or held until the
// sender repeats it.

#include "messenger/policy/ApprovedAgentMessage.h"

#include <QString>

struct HostedOutcome {
    enum class Kind { approved, rejected, requireConfirmation };

    Kind kind = Kind::rejected;
    // approved only.
    ApprovedAgentMessage message;
    // rejected and requireConfirmation: the Korean text answered in the thread.
    QString reason;

    bool operator==(const HostedOutcome&) const = default;

    static HostedOutcome approved(const ApprovedAgentMessage& message)
    {
        return {Kind::approved, message, {}};
    }
    static HostedOutcome rejected(const QString& reason) { return {Kind::rejected, {}, reason}; }
    static HostedOutcome requireConfirmation(const QString& reason)
    {
        return {Kind::requireConfirmation, {}, reason};
    }
};
