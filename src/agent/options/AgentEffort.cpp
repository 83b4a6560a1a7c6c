/*
 * Gives each effort level its words and finds a level again from its raw word. rawValue is the
 * base of the rest: fromRawValue compares against it, qHash hashes it, and cliArgument falls back
 * on it. A new case therefore needs an entry in allCases and in both switches, or it cannot be
 * parsed back.
 */
#include "AgentEffort.h"

#include <QHashFunctions>

const QList<AgentEffort>& AgentEffort::allCases()
{
    static const QList<AgentEffort> cases{low, medium, high, xhigh, max, ultracode};
    return cases;
}

std::optional<AgentEffort> AgentEffort::fromRawValue(const QString& raw)
{
    for (const AgentEffort effort : allCases()) {
        if (effort.rawValue() == raw)
            return effort;
    }
    return std::nullopt;
}

QString AgentEffort::rawValue() const
{
    switch (m_case) {
    case low:
        return QStringLiteral("low");
    case medium:
        return QStringLiteral("medium");
    case high:
        return QStringLiteral("high");
    case xhigh:
        return QStringLiteral("xhigh");
    case max:
        return QStringLiteral("max");
    case ultracode:
        return QStringLiteral("ultracode");
    }
    return {};
}

QString AgentEffort::displayName() const
{
    switch (m_case) {
    case low:
        return QStringLiteral("Low");
    case medium:
        return QStringLiteral("Medium");
    case high:
        return QStringLiteral("High");
    case xhigh:
        return QStringLiteral("X-High");
    case max:
        return QStringLiteral("Max");
    case ultracode:
        return QStringLiteral("Ultracode");
    }
    return {};
}

QString AgentEffort::cliArgument() const
{
    // Two cases share the argument "max", so a level cannot be told from its CLI argument alone;
    // xhigh, for instance, passes through as "xhigh".
    return m_case == ultracode ? QStringLiteral("max") : rawValue();
}

size_t qHash(AgentEffort effort, size_t seed)
{
    return qHash(effort.rawValue(), seed);
}
