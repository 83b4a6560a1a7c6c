#include "messenger/policy/PolicyEngine.h"

namespace {

constexpr qint64 confirmationWindowSeconds = 60;

const QSet<QString>& userIdsFor(const Whitelist& whitelist, MessengerPlatform platform)
{
    return platform == MessengerPlatform::telegram ? whitelist.allowedTelegramUserIds
                                                   : whitelist.allowedSlackUserIds;
}

// Canonically equivalent texts are the same text (a client may send composed or decomposed Hangul).
bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

PolicyEngine::PolicyEngine(Whitelist whitelist, DangerousPatternDetector detector, QObject* parent)
    : QObject(parent), m_whitelist(std::move(whitelist)), m_ownDetector(std::move(detector))
{}

PolicyEngine::PolicyEngine(Whitelist whitelist, QObject* parent)
    : QObject(parent), m_whitelist(std::move(whitelist))
{}

const DangerousPatternDetector& PolicyEngine::detector() const
{
    return m_ownDetector ? *m_ownDetector : DangerousPatternDetector::defaultDetector();
}

void PolicyEngine::updateWhitelist(const Whitelist& whitelist)
{
    m_whitelist = whitelist;
}

bool PolicyEngine::authorizeSender(const IncomingMessage& message) const
{
    if (!message.isDM)
        return false;
    // A message without a sender id names nobody, even when a hand-edited whitelist holds "".
    if (message.userId.isEmpty())
        return false;
    return userIdsFor(m_whitelist, message.thread.platform).contains(message.userId);
}

PolicyEngine::GateDecision PolicyEngine::gate(const IncomingMessage& message, const QDateTime& now)
{
    if (!message.isDM)
        return {Gate::reject, QStringLiteral("DM 전용 모드 — 봇과의 DM이 아닌 메시지는 무시")};
    if (!authorizeSender(message))
        return {Gate::reject, QStringLiteral("송신자가 화이트리스트에 없음")};
    const std::optional<QString> label = detector().firstMatch(message.text);
    if (!label)
        return {Gate::allow, {}};
    const auto pending = m_pendingConfirmations.constFind(message.thread);
    if (pending != m_pendingConfirmations.cend() && sameText(pending->text, message.text) &&
        pending->expiresAt > now) {
        m_pendingConfirmations.erase(pending);
        return {Gate::allow, {}};
    }
    m_pendingConfirmations.insert(message.thread, {message.text, now.addSecs(confirmationWindowSeconds)});
    return {Gate::confirm, QStringLiteral("위험 패턴 감지: ") + *label +
                               QStringLiteral(". 동일 메시지 60초 안에 한 번 더 보내면 실행합니다.")};
}

HostedOutcome PolicyEngine::evaluateHosted(const IncomingMessage& message, const QDateTime& now)
{
    const GateDecision decision = gate(message, now);
    switch (decision.gate) {
    case Gate::allow:
        return HostedOutcome::approved({message.text, now, message.userId});
    case Gate::confirm:
        return HostedOutcome::requireConfirmation(decision.reason);
    case Gate::reject:
        break;
    }
    return HostedOutcome::rejected(decision.reason);
}
