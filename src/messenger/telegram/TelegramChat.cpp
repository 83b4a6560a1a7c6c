/*
 * Decodes a chat from two required fields; if either is absent, null or of the wrong type, there
 * is no chat at all.
 */
#include "messenger/telegram/TelegramChat.h"

#include "messenger/telegram/TelegramJsonReader.h"

#include <QJsonObject>

std::optional<TelegramChat> TelegramChat::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    TelegramJsonReader read(value.toObject());
    const std::optional<qint64> id = read.integer(QStringLiteral("id"), TelegramJsonReader::required);
    const std::optional<QString> type = read.text(QStringLiteral("type"), TelegramJsonReader::required);
    // Testing both values also guards the dereferences below.
    if (read.failed() || !id || !type)
        return std::nullopt;
    return TelegramChat{*id, *type};
}
