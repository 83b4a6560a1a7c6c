#include "messenger/telegram/TelegramUser.h"

#include "messenger/telegram/TelegramJsonReader.h"

#include <QJsonObject>

std::optional<TelegramUser> TelegramUser::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    TelegramJsonReader read(value.toObject());
    const std::optional<qint64> id = read.integer(QStringLiteral("id"), TelegramJsonReader::required);
    TelegramUser user;
    user.isBot = read.boolean(QStringLiteral("isBot"), TelegramJsonReader::optional);
    user.firstName = read.text(QStringLiteral("firstName"), TelegramJsonReader::optional);
    user.username = read.text(QStringLiteral("username"), TelegramJsonReader::optional);
    if (read.failed() || !id)
        return std::nullopt;
    user.id = *id;
    return user;
}
