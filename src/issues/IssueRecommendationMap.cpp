/*
 * Looks up the text of a cell among the cases of an option type; model() and effort() are the same
 * lookup for two types. recommendedRun() reads both cells, maps them, and only then asks for
 * notes, since unknown() has to be told whether the lookup succeeded.
 */
#include "IssueRecommendationMap.h"

#include <core/text/HorizontalSpace.h>

namespace {

template <typename Option> std::optional<Option> match(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const QString text = HorizontalSpace::trimmed(*value).toString().toLower();
    if (text.isEmpty())
        return std::nullopt;
    for (const Option& option : Option::allCases()) {
        // Either name is enough, and the first case in allCases() order that fits is returned.
        if (option.displayName().toLower() == text || option.rawValue().toLower() == text)
            return option;
    }
    return std::nullopt;
}

} // namespace

namespace IssueRecommendationMap {

std::optional<ClaudeModel> model(const std::optional<QString>& value)
{
    return match<ClaudeModel>(value);
}

std::optional<AgentEffort> effort(const std::optional<QString>& value)
{
    return match<AgentEffort>(value);
}

std::optional<UnknownIssueRecommendation> unknown(const std::optional<QString>& value, bool known)
{
    // Relies on the caller's `known` and does not repeat the lookup; a missing or empty cell is no
    // mistake and gets no note.
    if (!value || value->isEmpty() || known)
        return std::nullopt;
    return UnknownIssueRecommendation::forCell(*value);
}

IssueRecommendedRun recommendedRun(const IssueDocument& doc)
{
    const std::optional<QString> modelCell = doc.value(IssueDocument::recommendedModelKeys());
    const std::optional<QString> effortCell = doc.value(IssueDocument::recommendedEffortKeys());
    IssueRecommendedRun run;
    run.model = model(modelCell);
    run.effort = effort(effortCell);
    run.unknownModel = unknown(modelCell, run.model.has_value());
    run.unknownEffort = unknown(effortCell, run.effort.has_value());
    return run;
}

} // namespace IssueRecommendationMap
