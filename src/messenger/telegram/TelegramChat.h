#pragma once
// The chat a Telegram message belongs to; only "private" chats reach a session.

#include <QJsonValue>
#include <QString>
#include <optional>

struct TelegramChat {
    qint64 id = 0;
    QString type;

    // `value` with its keys already in camel case; nothing when it does not decode.
    static std::optional<TelegramChat> fromJson(const QJsonValue& value);

    bool operator==(const TelegramChat&) const = default;
};
