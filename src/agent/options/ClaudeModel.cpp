/*
 * Gives each model its raw word and display name, and finds a model from the raw word by trying
 * allCases in turn. Equality compares the case and qHash hashes the raw word, so equal models hash
 * alike as long as rawValue stays a fixed word per case.
 */
#include "ClaudeModel.h"

#include <QHashFunctions>

const QList<ClaudeModel>& ClaudeModel::allCases()
{
    static const QList<ClaudeModel> cases{opus, fable, sonnet, haiku};
    return cases;
}

std::optional<ClaudeModel> ClaudeModel::fromRawValue(const QString& raw)
{
    for (const ClaudeModel model : allCases()) {
        if (model.rawValue() == raw)
            return model;
    }
    // "Opus" or a longer model id ends here; ClaudeSettingsMap::model is the lenient lookup.
    return std::nullopt;
}

QString ClaudeModel::rawValue() const
{
    switch (m_case) {
    case opus:
        return QStringLiteral("opus");
    case fable:
        return QStringLiteral("fable");
    case sonnet:
        return QStringLiteral("sonnet");
    case haiku:
        return QStringLiteral("haiku");
    }
    return {};
}

QString ClaudeModel::displayName() const
{
    switch (m_case) {
    case opus:
        return QStringLiteral("Opus");
    case fable:
        return QStringLiteral("Fable");
    case sonnet:
        return QStringLiteral("Sonnet");
    case haiku:
        return QStringLiteral("Haiku");
    }
    return {};
}

size_t qHash(ClaudeModel model, size_t seed)
{
    return qHash(model.rawValue(), seed);
}
