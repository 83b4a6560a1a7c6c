#pragma once
// One conversation thread on either messenger: the routing key for sessions, confirmations and replies.

#include "core/messaging/MessengerPlatform.h"

#include <QJsonObject>
#include <QString>
#include <expected>

struct SlackThreadKey {
    QString channelId;
    QString threadTs;
    MessengerPlatform platform = MessengerPlatform::slack;

    bool operator==(const SlackThreadKey&) const = default;

    // "C01/171.2" on Slack, "telegram:812/42" on Telegram.
    QString description() const;

    QJsonObject toJson() const;
    // "channelId" and "threadTs" must be text; a missing or null "platform" means Slack, an unknown one
    // fails.
    static std::expected<SlackThreadKey, QString> fromJson(const QJsonObject& object);
};

size_t qHash(const SlackThreadKey& key, size_t seed = 0) noexcept;
