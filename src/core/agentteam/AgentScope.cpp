/*
 * Converts a scope to its text and back; matching is exact and case-sensitive, and other text
 * gives an absent result.
 */
#include "AgentScope.h"

QString agentScopeRawValue(AgentScope scope)
{
    return scope == AgentScope::project ? QStringLiteral("project") : QStringLiteral("user");
}

std::optional<AgentScope> agentScopeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("project"))
        return AgentScope::project;
    if (raw == QLatin1String("user"))
        return AgentScope::user;
    return std::nullopt;
}
