#pragma once
// What the Slack connect wizard needs to get a user to a working app: the app manifest, a create-app link
// prefilled with it, and the explanation of app-level tokens. Constants only; nothing here makes a request.

#include <QString>
#include <QUrl>
#include <optional>

namespace SlackOnboarding {

// Slack's app-management site.
inline constexpr const char* kAppSite = "https://api.slack.com";

// A bot that may write, read and open direct messages and read the user list, receives only
// direct-message events, connects in Socket Mode and keeps its tokens.
const QString& manifestJSON();
// "/apps?new_app=1&manifest_json=<manifest, percent-encoded>"
std::optional<QUrl> createAppURL();
const QUrl& appLevelTokenHelpURL();

} // namespace SlackOnboarding
