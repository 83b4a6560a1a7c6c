#pragma once
// The reasoning-effort option of a session and the `--effort` value it starts the CLI with.

#include <QList>
#include <QString>
#include <optional>

class AgentEffort {
public:
    enum Case { low, medium, high, xhigh, max, ultracode };

    constexpr AgentEffort(Case c) : m_case(c) {}

    static const QList<AgentEffort>& allCases();
    // Exactly the raw values, case-sensitively.
    static std::optional<AgentEffort> fromRawValue(const QString& raw);

    Case value() const { return m_case; }
    QString rawValue() const;
    QString displayName() const;
    // `ultracode` is no CLI level: the CLI runs at "max" and each prompt carries the word instead.
    QString cliArgument() const;

    bool operator==(const AgentEffort&) const = default;

private:
    Case m_case;
};

size_t qHash(AgentEffort effort, size_t seed = 0);
