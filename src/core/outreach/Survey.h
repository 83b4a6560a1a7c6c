#pragma once
// Where the survey feed comes from. vorn has no built-in address: the feed is off until configured.

#include <QString>
#include <QUrl>
#include <optional>

class Preferences;

namespace Survey {

inline QString feedURLKey()
{
    return QStringLiteral("vorn.survey.feedURL");
}
// Takes precedence over the preference when set and not empty.
inline const char* feedURLEnvironmentVariable()
{
    return "VORN_SURVEY_FEED_URL";
}

// The configured http(s) address of the feed (normally ending in "/survey.json"), or none: then the
// controller fetches nothing.
std::optional<QUrl> pointerURL(const Preferences& preferences);

} // namespace Survey
