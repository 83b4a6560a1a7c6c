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

// One element of a "getUpdates" answer decoded on its own, so one update that does not decode never takes
// the others of its batch with it: the update, or its id when only that could be read.
struct TelegramUpdateEntry {
    std::optional<TelegramUpdate> update;
    std::optional<qint64> updateId;

    // Never nothing: an element that does not decode becomes an entry without an update.
    static std::optional<TelegramUpdateEntry> fromJson(const QJsonValue& value);

    bool operator==(const TelegramUpdateEntry&) const = default;
};
