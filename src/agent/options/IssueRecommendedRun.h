#pragma once
// The model and effort an issue file recommends for the session that works on it, with a note for each
// non-empty cell that names nothing.

#include "AgentEffort.h"
#include "ClaudeModel.h"
#include "UnknownIssueRecommendation.h"

#include <optional>

struct IssueRecommendedRun {
    std::optional<ClaudeModel> model;
    std::optional<AgentEffort> effort;
    std::optional<UnknownIssueRecommendation> unknownModel;
    std::optional<UnknownIssueRecommendation> unknownEffort;

    bool operator==(const IssueRecommendedRun&) const = default;
};
