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

std::optional<TelegramUpdateEntry> TelegramUpdateEntry::fromJson(const QJsonValue& value)
{
    TelegramUpdateEntry entry;
    entry.update = TelegramUpdate::fromJson(value);
    if (entry.update) {
        entry.updateId = entry.update->updateId;
        return entry;
    }
    if (value.isObject()) {
        TelegramJsonReader read(value.toObject());
        entry.updateId = read.integer(QStringLiteral("updateId"), TelegramJsonReader::optional);
    }
    return entry;
}
