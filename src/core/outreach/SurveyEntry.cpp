/*
 * Converts survey entries to and from JSON and decodes a whole feed. decodeFeed parses the bytes,
 * requires an array and hands each object to fromJson, which reads the required texts first and
 * the optional ones through optionalText. The first error ends the decoding and is passed up as
 * text, so a caller gets either the full list or one reason.
 */
#include "SurveyEntry.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Has three outcomes: an error for a wrong type, an empty optional for a missing or null key, and
// otherwise the text. An empty string counts as text, not as absent.
std::expected<std::optional<QString>, QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::unexpected(QStringLiteral("\"%1\" is not text").arg(key));
    return std::optional<QString>(value.toString());
}

} // namespace

QJsonObject SurveyEntry::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id}, {QStringLiteral("title"), title}, {QStringLiteral("url"), url}};
    // Absent fields are left out rather than written as null; fromJson reads both the same way.
    if (startDate)
        object.insert(QStringLiteral("startDate"), *startDate);
    if (endDate)
        object.insert(QStringLiteral("endDate"), *endDate);
    if (minVersion)
        object.insert(QStringLiteral("minVersion"), *minVersion);
    return object;
}

std::expected<SurveyEntry, QString> SurveyEntry::fromJson(const QJsonObject& object)
{
    SurveyEntry entry;
    // Pairs each key with the field it fills, so one loop checks and stores all three. The
    // pointers refer to the local entry, which outlives the loop.
    for (auto [key, field] :
         {std::pair{QStringLiteral("id"), &entry.id}, std::pair{QStringLiteral("title"), &entry.title},
          std::pair{QStringLiteral("url"), &entry.url}}) {
        const QJsonValue value = object.value(key);
        if (!value.isString())
            return std::unexpected(QStringLiteral("\"%1\" is missing or not text").arg(key));
        *field = value.toString();
    }
    for (auto [key, field] : {std::pair{QStringLiteral("startDate"), &entry.startDate},
                              std::pair{QStringLiteral("endDate"), &entry.endDate},
                              std::pair{QStringLiteral("minVersion"), &entry.minVersion}}) {
        auto value = optionalText(object, key);
        // This tests for the error only; the optional inside a good result may still be empty and
        // is stored as such.
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    return entry;
}

std::expected<QList<SurveyEntry>, QString> SurveyEntry::decodeFeed(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    if (!doc.isArray())
        return std::unexpected(QStringLiteral("the feed is not a list"));
    QList<SurveyEntry> entries;
    const QJsonArray array = doc.array();
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::unexpected(QStringLiteral("a feed entry is not an object"));
        auto entry = fromJson(value.toObject());
        if (!entry)
            return std::unexpected(entry.error());
        entries.append(*entry);
    }
    // An empty array gives an empty list, not an error.
    return entries;
}
