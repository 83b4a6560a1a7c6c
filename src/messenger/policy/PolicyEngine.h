#pragma once
// Decides which remote messages may reach an agent session: direct messages only, senders on the
// whitelist only, and a dangerous text only when the same thread sends it again within 60 seconds.
// Lives on the main thread; every call runs to its end, so a lookup and its removal are one step.

#include "messenger/policy/DangerousPatternDetector.h"
#include "messenger/policy/HostedOutcome.h"
#include "messenger/policy/Whitelist.h"

#include <core/messaging/IncomingMessage.h>
#include <core/messaging/SlackThreadKey.h>
#include <core/process/Clock.h>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <optional>

class PolicyEngine : public QObject {
    Q_OBJECT
public:
    // A dangerous text held for its thread until it is sent again before `expiresAt`.
    struct PendingConfirmation {
        QString text;
        QDateTime expiresAt;
        bool operator==(const PendingConfirmation&) const = default;
    };

    PolicyEngine(Whitelist whitelist, DangerousPatternDetector detector, QObject* parent = nullptr);
    // With the application's detector, compiled when the first text is looked at, not at start-up.
    explicit PolicyEngine(Whitelist whitelist, QObject* parent = nullptr);

    const Whitelist& whitelist() const { return m_whitelist; }
    const QHash<SlackThreadKey, PendingConfirmation>& pendingConfirmations() const
    {
        return m_pendingConfirmations;
    }

    // Replaces the whitelist whole; pending confirmations stay.
    void updateWhitelist(const Whitelist& whitelist);
    Whitelist currentWhitelist() const { return m_whitelist; }

    // A direct message from a sender on its platform's whitelist; the text is not looked at.
    bool authorizeSender(const IncomingMessage& message) const;

    HostedOutcome evaluateHosted(const IncomingMessage& message, const QDateTime& now = Clock::now());

private:
    enum class Gate { reject, confirm, allow };
    struct GateDecision {
        Gate gate;
        QString reason;
    };

    GateDecision gate(const IncomingMessage& message, const QDateTime& now);
    const DangerousPatternDetector& detector() const;

    Whitelist m_whitelist;
    // A detector given to this engine; otherwise the application's, compiled on first use.
    std::optional<DangerousPatternDetector> m_ownDetector;
    QHash<SlackThreadKey, PendingConfirmation> m_pendingConfirmations;
};
