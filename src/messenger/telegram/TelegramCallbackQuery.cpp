/*
 * Decodes a button press with one reader that remembers any fault, so a single check after the
 * reads decides the result.
 */
#include "messenger/telegram/TelegramCallbackQuery.h"

#include "messenger/telegram/TelegramJsonReader.h"

#include <QJsonObject>

std::optional<TelegramCallbackQuery> TelegramCallbackQuery::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    TelegramJsonReader read(value.toObject());
    const std::optional<QString> id = read.text(QStringLiteral("id"), TelegramJsonReader::required);
    TelegramCallbackQuery query;
    query.from = read.record<TelegramUser>(QStringLiteral("from"), TelegramJsonReader::optional);
    query.data = read.text(QStringLiteral("data"), TelegramJsonReader::optional);
    query.message = read.record<TelegramMessage>(QStringLiteral("message"), TelegramJsonReader::optional);
    // An absent or null `data` just stays empty, but one of another type, such as a number,
    // rejects the whole press.
    if (read.failed() || !id)
        return std::nullopt;
    query.id = *id;
    return query;
}
