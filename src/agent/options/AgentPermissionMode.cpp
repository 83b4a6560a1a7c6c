/*
 * Keeps two vocabularies for one set of modes: raw words for the application and arguments for the
 * CLI, which differ for readonly and full. Both reverse lookups walk allCases and compare with the
 * matching forward method, so a mode left out of that list can be found by neither.
 */
#include "AgentPermissionMode.h"

#include <QHashFunctions>

const QList<AgentPermissionMode>& AgentPermissionMode::allCases()
{
    static const QList<AgentPermissionMode> cases{plan, readonly, dontAsk, acceptEdits, autoMode, full};
    return cases;
}

std::optional<AgentPermissionMode> AgentPermissionMode::fromRawValue(const QString& raw)
{
    for (const AgentPermissionMode mode : allCases()) {
        if (mode.rawValue() == raw)
            return mode;
    }
    return std::nullopt;
}

std::optional<AgentPermissionMode> AgentPermissionMode::fromCliArgument(const QString& argument)
{
    // The six arguments are distinct, so list order does not affect the result: "default" gives
    // readonly, while the raw word "readonly" gives nothing here.
    for (const AgentPermissionMode mode : allCases()) {
        if (mode.cliArgument() == argument)
            return mode;
    }
    return std::nullopt;
}

QString AgentPermissionMode::rawValue() const
{
    switch (m_case) {
    case plan:
        return QStringLiteral("plan");
    case readonly:
        return QStringLiteral("readonly");
    case dontAsk:
        return QStringLiteral("dontAsk");
    case acceptEdits:
        return QStringLiteral("acceptEdits");
    case autoMode:
        // The raw word differs from the enumerator because `auto` is a C++ keyword.
        return QStringLiteral("auto");
    case full:
        return QStringLiteral("full");
    }
    return {};
}

QString AgentPermissionMode::displayName() const
{
    switch (m_case) {
    case plan:
        return QStringLiteral("Plan only");
    case readonly:
        return QStringLiteral("Manual");
    case dontAsk:
        return QStringLiteral("Don't ask");
    case acceptEdits:
        return QStringLiteral("Accept edits");
    case autoMode:
        return QStringLiteral("Auto");
    case full:
        return QStringLiteral("Full access");
    }
    return {};
}

QString AgentPermissionMode::cliArgument() const
{
    switch (m_case) {
    case readonly:
        return QStringLiteral("default");
    case full:
        return QStringLiteral("bypassPermissions");
    // Four modes use the same word on both sides. A mode added later also lands here and sends its
    // raw word to the CLI unless it gets its own case.
    default:
        return rawValue();
    }
}

size_t qHash(AgentPermissionMode mode, size_t seed)
{
    return qHash(mode.rawValue(), seed);
}
