#pragma once
// The model and effort an issue's "추천 모델" and "추천 Effort" cells name, as session options, and a note
// for a cell that holds text but names no option.

#include "IssueDocument.h"

#include <agent/options/AgentEffort.h>
#include <agent/options/ClaudeModel.h>
#include <agent/options/IssueRecommendedRun.h>
#include <agent/options/UnknownIssueRecommendation.h>

#include <QString>
#include <optional>

namespace IssueRecommendationMap {

// Trimmed of spaces and tabs, matched case-insensitively against display names and raw values.
std::optional<ClaudeModel> model(const std::optional<QString>& value);
std::optional<AgentEffort> effort(const std::optional<QString>& value);
// A note for a non-empty value that was not recognised.
std::optional<UnknownIssueRecommendation> unknown(const std::optional<QString>& value, bool known);

// Both cells of the document read and mapped, in the order the controller uses.
IssueRecommendedRun recommendedRun(const IssueDocument& doc);

} // namespace IssueRecommendationMap
