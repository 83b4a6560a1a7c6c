/*
 * Gives a thread key its readable, JSON and hash forms. toJson writes the platform every time,
 * while fromJson also accepts objects without one; what toJson writes reads back as an equal key.
 * The hash covers the three fields that equality compares.
 */
#include "core/messaging/SlackThreadKey.h"

#include <QHashFunctions>
#include <QJsonValue>

QString SlackThreadKey::description() const
{
    const QString path = channelId + QLatin1Char('/') + threadTs;
    // Without the prefix, channel 812 and thread 42 would read "812/42" on both platforms.
    if (platform == MessengerPlatform::telegram)
        return QStringLiteral("telegram:") + path;
    return path;
}

QJsonObject SlackThreadKey::toJson() const
{
    return {{QStringLiteral("channelId"), channelId},
            {QStringLiteral("threadTs"), threadTs},
            {QStringLiteral("platform"), platform.rawValue()}};
}

std::expected<SlackThreadKey, QString> SlackThreadKey::fromJson(const QJsonObject& object)
{
    const QJsonValue channel = object.value(QStringLiteral("channelId"));
    const QJsonValue thread = object.value(QStringLiteral("threadTs"));
    const QJsonValue platform = object.value(QStringLiteral("platform"));
    // A missing key yields an undefined value, which is no string either; an empty string passes.
    if (!channel.isString())
        return std::unexpected(QStringLiteral("\"channelId\" is missing or not text"));
    if (!thread.isString())
        return std::unexpected(QStringLiteral("\"threadTs\" is missing or not text"));
    SlackThreadKey key{channel.toString(), thread.toString(), MessengerPlatform::slack};
    if (platform.isUndefined() || platform.isNull())
        return key;
    // A platform of another type, such as a number, becomes no value here and fails below like an
    // unknown name.
    const auto parsed =
        platform.isString() ? MessengerPlatform::fromRawValue(platform.toString()) : std::nullopt;
    if (!parsed)
        return std::unexpected(QStringLiteral("\"platform\" is neither slack nor telegram"));
    key.platform = *parsed;
    return key;
}

size_t qHash(const SlackThreadKey& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.channelId, key.threadTs, key.platform.rawValue());
}
