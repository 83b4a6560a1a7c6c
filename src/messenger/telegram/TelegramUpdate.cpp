#include "messenger/telegram/TelegramUpdate.h"

#include "messenger/telegram/TelegramJsonReader.h"

#include <QJsonObject>

std::optional<TelegramUpdate> TelegramUpdate::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    TelegramJsonReader read(value.toObject());
    const std::optional<qint64> id = read.integer(QStringLiteral("updateId"), TelegramJsonReader::required);
    TelegramUpdate update;
    update.message = read.record<TelegramMessage>(QStringLiteral("message"), TelegramJsonReader::optional);
    update.callbackQuery =
        read.record<TelegramCallbackQuery>(QStringLiteral("callbackQuery"), TelegramJsonReader::optional);
    if (read.failed() || !id)
        return std::nullopt;
    update.updateId = *id;
    return update;
}
