/*
 * Supplies the app manifest and two links to Slack's site, one that starts app creation with the
 * manifest filled in and one to the help on app-level tokens. The manifest and the help link are
 * built once, on first use, and returned by reference, while createAppURL assembles its link on
 * each call.
 */
#include "messenger/slack/SlackOnboarding.h"

namespace SlackOnboarding {

const QString& manifestJSON()
{
    // The "json" delimiter is needed: the description ends in a parenthesis followed by a quote,
    // which would close a plain raw string.
    static const QString manifest = QStringLiteral(R"json({
  "display_information": {
    "name": "Vorn",
    "description": "Remote-control your local Claude Code sessions from Slack (DM only)",
    "background_color": "#143d3d"
  },
  "features": {
    "app_home": {
      "home_tab_enabled": false,
      "messages_tab_enabled": true,
      "messages_tab_read_only_enabled": false
    },
    "bot_user": {
      "display_name": "Vorn",
      "always_online": true
    }
  },
  "oauth_config": {
    "scopes": {
      "bot": [
        "chat:write",
        "im:history",
        "im:write",
        "users:read"
      ]
    }
  },
  "settings": {
    "event_subscriptions": {
      "bot_events": [
        "message.im"
      ]
    },
    "interactivity": {
      "is_enabled": false
    },
    "org_deploy_enabled": false,
    "socket_mode_enabled": true,
    "token_rotation_enabled": false
  }
})json");
    return manifest;
}

std::optional<QUrl> createAppURL()
{
    QUrl url(QString::fromLatin1(kAppSite));
    url.setPath(QStringLiteral("/apps"));
    // Every reserved character of the manifest is encoded, so none of it can end the value early.
    const QByteArray query = "new_app=1&manifest_json=" + QUrl::toPercentEncoding(manifestJSON());
    // The value is already encoded ("{" is "%7B"), so StrictMode takes it without trying to repair
    // it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

const QUrl& appLevelTokenHelpURL()
{
    static const QUrl url(QString::fromLatin1(kAppSite) +
                          QStringLiteral("/authentication/token-types#app-level"));
    return url;
}

} // namespace SlackOnboarding
