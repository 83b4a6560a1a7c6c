#include "messenger/policy/Whitelist.h"

#include <core/storage/JsonValueText.h>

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

// The ids of one key; a key that is not a list, or an element that is not text, goes to `setAside`.
QSet<QString> idSet(const QJsonValue& value, const QString& key, QList<SetAsideEntry>& setAside)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray()) {
        setAside.append({key, 0, JsonValueText::valueNotA(JsonValueText::Kind::list)});
        return {};
    }
    const QList<QString> ids = SetAsideEntry::decodeEach<QString>(
        value.toArray(), key,
        [](const QJsonValue& id) -> std::expected<QString, QString> {
            if (!id.isString())
                return std::unexpected(JsonValueText::valueNotA(JsonValueText::Kind::text));
            return id.toString();
        },
        setAside);
    return QSet<QString>(ids.cbegin(), ids.cend());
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

std::expected<Whitelist, QString> Whitelist::fromJson(const QJsonValue& value, QList<SetAsideEntry>* setAside)
{
    if (!value.isObject())
        return std::unexpected(JsonValueText::valueNotA(JsonValueText::Kind::object));
    const QJsonObject object = value.toObject();
    Whitelist whitelist;
    QList<SetAsideEntry> left;
    for (const Field& field : fields())
        whitelist.*field.set = idSet(object.value(field.key), field.key, left);
    if (!left.isEmpty() && !setAside)
        return std::unexpected(SetAsideEntry::describe(left));
    if (setAside)
        *setAside = left;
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
