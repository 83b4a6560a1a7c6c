#pragma once
// Observable holder of agent definitions grouped by scope. Nothing fills it yet: there is no reader of
// definition files and no view of them.

#include "AgentDefinition.h"

#include <QList>
#include <QObject>

class AgentTeamStore : public QObject {
    Q_OBJECT
public:
    struct Group {
        AgentScope scope = AgentScope::project;
        QList<AgentDefinition> agents;

        // Two groups of the same scope have the same identity.
        QString id() const { return agentScopeRawValue(scope); }
        bool operator==(const Group&) const = default;
    };

    explicit AgentTeamStore(QObject* parent = nullptr);

    QList<Group> groups() const { return m_groups; }
    void setGroups(const QList<Group>& groups);
    // Whether the definitions were read with a CLI context available; starts false.
    bool claudeContext() const { return m_claudeContext; }
    void setClaudeContext(bool claudeContext);

signals:
    void groupsChanged();
    void claudeContextChanged();

private:
    QList<Group> m_groups;
    bool m_claudeContext = false;
};
