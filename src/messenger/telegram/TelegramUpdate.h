#pragma once
// One entry of a "getUpdates" answer: a message, a button press, or neither.

#include "messenger/telegram/TelegramCallbackQuery.h"
#include "messenger/telegram/TelegramMessage.h"

#include <QJsonValue>
#include <optional>

struct TelegramUpdate {
    qint64 updateId = 0;
    std::optional<TelegramMessage> message;
    std::optional<TelegramCallbackQuery> callbackQuery;

    // `value` with its keys already in camel case; nothing when it does not decode.
    static std::optional<TelegramUpdate> fromJson(const QJsonValue& value);

    bool operator==(const TelegramUpdate&) const = default;
};
