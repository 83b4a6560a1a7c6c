#include "messenger/policy/Whitelist.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

struct Field {
    QString key;
    QSet<QString> Whitelist::*set;
};

// In the field order of the record; the file's key order comes from the sorted writer.
const QList<Field>& fields()
{
    static const QList<Field> list{
        {QStringLiteral("allowedSlackUserIds"), &Whitelist::allowedSlackUserIds},
        {QStringLiteral("allowedSlackChannels"), &Whitelist::allowedSlackChannels},
        {QStringLiteral("allowedTelegramUserIds"), &Whitelist::allowedTelegramUserIds},
        {QStringLiteral("allowedDiscordUserIds"), &Whitelist::allowedDiscordUserIds},
        {QStringLiteral("allowedDiscordChannels"), &Whitelist::allowedDiscordChannels},
    };
    return list;
}

std::optional<QSet<QString>> idSet(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return QSet<QString>{};
    if (!value.isArray())
        return std::nullopt;
    QSet<QString> ids;
    for (const QJsonValue& id : value.toArray()) {
        if (!id.isString())
            return std::nullopt;
        ids.insert(id.toString());
    }
    return ids;
}

} // namespace

const Whitelist& Whitelist::empty()
{
    static const Whitelist none;
    return none;
}

QJsonObject Whitelist::toJson() const
{
    QJsonObject object;
    for (const Field& field : fields()) {
        // Sorted only so that a saved file does not churn between saves.
        QStringList ids((this->*field.set).cbegin(), (this->*field.set).cend());
        ids.sort();
        object.insert(field.key, QJsonArray::fromStringList(ids));
    }
    return object;
}

std::expected<Whitelist, QString> Whitelist::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("whitelist.json is not a JSON object"));
    const QJsonObject object = value.toObject();
    Whitelist whitelist;
    for (const Field& field : fields()) {
        auto ids = idSet(object.value(field.key));
        if (!ids)
            return std::unexpected(
                QStringLiteral("whitelist.json: \"%1\" is not a list of ids").arg(field.key));
        whitelist.*field.set = std::move(*ids);
    }
    return whitelist;
}

std::expected<void, JsonStateFile::WriteError> Whitelist::save(const QString& path) const
{
    return JsonStateFile::write(path, toJson(), JsonStateFile::Privacy::Private);
}

size_t qHash(const Whitelist& whitelist, size_t seed) noexcept
{
    return qHashMulti(seed, whitelist.allowedSlackUserIds, whitelist.allowedSlackChannels,
                      whitelist.allowedTelegramUserIds, whitelist.allowedDiscordUserIds,
                      whitelist.allowedDiscordChannels);
}
