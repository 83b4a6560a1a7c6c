#pragma once
// How much the agent may do without asking, and the `--permission-mode` value each choice maps to.

#include <QList>
#include <QString>
#include <optional>

class AgentPermissionMode {
public:
    enum Case { plan, readonly, dontAsk, acceptEdits, autoMode, full };

    constexpr AgentPermissionMode(Case c) : m_case(c) {}

    static const QList<AgentPermissionMode>& allCases();
    // Exactly the raw values, case-sensitively; the CLI's own words ("default", "bypassPermissions") give
    // none.
    static std::optional<AgentPermissionMode> fromRawValue(const QString& raw);
    // Reverse lookup of a mode the CLI reports: the first case whose CLI argument matches exactly.
    static std::optional<AgentPermissionMode> fromCliArgument(const QString& argument);

    Case value() const { return m_case; }
    QString rawValue() const;
    QString displayName() const;
    QString cliArgument() const;
    bool isDangerous() const { return m_case == autoMode || m_case == full; }

    bool operator==(const AgentPermissionMode&) const = default;

private:
    Case m_case;
};

size_t qHash(AgentPermissionMode mode, size_t seed = 0);
