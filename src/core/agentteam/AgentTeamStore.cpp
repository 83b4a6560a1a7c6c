/*
 * Stores a changed value before emitting its signal, so slots read the new one; setting an equal
 * value emits nothing.
 */
#include "AgentTeamStore.h"

AgentTeamStore::AgentTeamStore(QObject* parent) : QObject(parent) {}

void AgentTeamStore::setGroups(const QList<Group>& groups)
{
    if (m_groups == groups)
        return;
    m_groups = groups;
    emit groupsChanged();
}

void AgentTeamStore::setClaudeContext(bool claudeContext)
{
    if (m_claudeContext == claudeContext)
        return;
    m_claudeContext = claudeContext;
    emit claudeContextChanged();
}
