#pragma once
// A Telegram user or bot as the Bot API describes it.

#include <QJsonValue>
#include <QString>
#include <optional>

struct TelegramUser {
    qint64 id = 0;
    std::optional<bool> isBot;
    std::optional<QString> firstName;
    std::optional<QString> username;

    // `value` with its keys already in camel case; nothing when it does not decode.
    static std::optional<TelegramUser> fromJson(const QJsonValue& value);

    bool operator==(const TelegramUser&) const = default;
};
