#pragma once
// Where an agent definition lives: in one project, or for the user.

#include <QString>
#include <optional>

enum class AgentScope { project, user };

QString agentScopeRawValue(AgentScope scope);
std::optional<AgentScope> agentScopeFromRawValue(const QString& raw);
