#include "messenger/slack/SlackFailure.h"

#include <QStringList>

QString SlackFailure::description() const
{
    return kind == Kind::slack ? slack.description() : text;
}

bool SlackFailure::refusesToken() const
{
    static const QStringList codes{
        QStringLiteral("invalid_auth"),     QStringLiteral("not_authed"),
        QStringLiteral("account_inactive"), QStringLiteral("token_revoked"),
        QStringLiteral("token_expired"),    QStringLiteral("not_allowed_token_type"),
    };
    return kind == Kind::slack && slack.kind != SlackError::missingToken && codes.contains(slack.payload);
}
