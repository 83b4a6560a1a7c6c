#include "messenger/telegram/TelegramMessage.h"

#include "messenger/telegram/TelegramJsonReader.h"

#include <QJsonObject>

std::optional<TelegramMessage::ReplyRef> TelegramMessage::ReplyRef::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    TelegramJsonReader read(value.toObject());
    const std::optional<qint64> id = read.integer(QStringLiteral("messageId"), TelegramJsonReader::required);
    if (read.failed() || !id)
        return std::nullopt;
    return ReplyRef{*id};
}

std::optional<TelegramMessage> TelegramMessage::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    TelegramJsonReader read(value.toObject());
    const std::optional<qint64> id = read.integer(QStringLiteral("messageId"), TelegramJsonReader::required);
    TelegramMessage message;
    message.from = read.record<TelegramUser>(QStringLiteral("from"), TelegramJsonReader::optional);
    message.chat = read.record<TelegramChat>(QStringLiteral("chat"), TelegramJsonReader::optional);
    message.date = read.integer(QStringLiteral("date"), TelegramJsonReader::optional);
    message.text = read.text(QStringLiteral("text"), TelegramJsonReader::optional);
    message.replyToMessage =
        read.record<ReplyRef>(QStringLiteral("replyToMessage"), TelegramJsonReader::optional);
    if (read.failed() || !id)
        return std::nullopt;
    message.messageId = *id;
    return message;
}
