#pragma once
// A press of an inline button under one of the bot's messages.

#include "messenger/telegram/TelegramMessage.h"
#include "messenger/telegram/TelegramUser.h"

#include <QJsonValue>
#include <QString>
#include <optional>

struct TelegramCallbackQuery {
    QString id;
    std::optional<TelegramUser> from;
    std::optional<QString> data;
    std::optional<TelegramMessage> message;

    // `value` with its keys already in camel case; nothing when it does not decode.
    static std::optional<TelegramCallbackQuery> fromJson(const QJsonValue& value);

    bool operator==(const TelegramCallbackQuery&) const = default;
};
