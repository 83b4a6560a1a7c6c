#pragma once
// A Telegram message as far as the bot adapter reads it.

#include "messenger/telegram/TelegramChat.h"
#include "messenger/telegram/TelegramUser.h"

#include <QJsonValue>
#include <QString>
#include <optional>

struct TelegramMessage {
    // Only the id of the message replied to; the rest of it is not read.
    struct ReplyRef {
        qint64 messageId = 0;

        static std::optional<ReplyRef> fromJson(const QJsonValue& value);
        bool operator==(const ReplyRef&) const = default;
    };

    qint64 messageId = 0;
    std::optional<TelegramUser> from;
    std::optional<TelegramChat> chat;
    // Seconds since 1970, UTC.
    std::optional<qint64> date;
    std::optional<QString> text;
    std::optional<ReplyRef> replyToMessage;

    // `value` with its keys already in camel case; nothing when it does not decode.
    static std::optional<TelegramMessage> fromJson(const QJsonValue& value);

    bool operator==(const TelegramMessage&) const = default;
};
