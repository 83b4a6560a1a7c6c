#pragma once
// Which survey of the feed, if any, may be shown: the first eligible entry in feed order.

#include "SurveyEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace SurveyGate {

// `today` is "yyyy-MM-dd"; `siteHost` as for SurveyURL::isAllowed.
std::optional<SurveyEntry> pick(const QList<SurveyEntry>& entries, const QSet<QString>& seenIDs,
                                const QString& today, const QString& appVersion,
                                const std::optional<QString>& siteHost = std::nullopt);

} // namespace SurveyGate
