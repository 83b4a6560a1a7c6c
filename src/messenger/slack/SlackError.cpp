#include "messenger/slack/SlackError.h"

QString SlackError::description() const
{
    switch (kind) {
    case openFailed:
        return QStringLiteral("apps.connections.open failed: ") + payload;
    case apiError:
        return QStringLiteral("Slack API error: ") + payload;
    case missingToken:
        break;
    }
    return QStringLiteral("Slack tokens not configured (secrets.env)");
}
