/*
 * Turns a project entry into JSON and back, and hashes it in step with its equality. toJson()
 * writes the shape fromJson() accepts, so an entry survives the round trip. fromJson() checks the
 * required fields before building the entry, and returns the first mismatch as text instead of a
 * partial entry.
 */
#include "core/projects/ProjectCatalogEntry.h"

#include "core/storage/JsonValueText.h"

#include <QJsonValue>

QJsonObject ProjectCatalogEntry::toJson() const
{
    QJsonObject env;
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    QJsonObject object{
        {QStringLiteral("alias"), alias}, {QStringLiteral("path"), path}, {QStringLiteral("extraEnv"), env}};
    // An unset colour leaves the key out; fromJson() reads a missing key and a null alike as
    // unset.
    if (colorHex)
        object.insert(QStringLiteral("colorHex"), *colorHex);
    return object;
}

std::expected<ProjectCatalogEntry, QString> ProjectCatalogEntry::fromJson(const QJsonObject& object)
{
    const QJsonValue alias = object.value(QStringLiteral("alias"));
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue env = object.value(QStringLiteral("extraEnv"));
    const QJsonValue color = object.value(QStringLiteral("colorHex"));
    using JsonValueText::Kind;
    if (!alias.isString())
        return std::unexpected(JsonValueText::missingOrNotA(QStringLiteral("alias"), Kind::text));
    if (!path.isString())
        return std::unexpected(JsonValueText::missingOrNotA(QStringLiteral("path"), Kind::text));
    if (!env.isObject())
        return std::unexpected(JsonValueText::missingOrNotA(QStringLiteral("extraEnv"), Kind::object));
    ProjectCatalogEntry entry{alias.toString(), path.toString(), {}, std::nullopt};
    const QJsonObject envObject = env.toObject();
    for (auto it = envObject.constBegin(); it != envObject.constEnd(); ++it) {
        if (!it.value().isString())
            return std::unexpected(
                JsonValueText::inside(QStringLiteral("extraEnv"), JsonValueText::notA(it.key(), Kind::text)));
        entry.extraEnv.insert(it.key(), it.value().toString());
    }
    if (color.isString())
        entry.colorHex = color.toString();
    else if (!color.isUndefined() && !color.isNull())
        return std::unexpected(JsonValueText::notA(QStringLiteral("colorHex"), Kind::text));
    return entry;
}

size_t qHash(const ProjectCatalogEntry& entry, size_t seed) noexcept
{
    // QMap walks its keys in sorted order, so equal maps give the same chained hash whatever order
    // they were filled in.
    size_t envHash = 0;
    for (auto it = entry.extraEnv.cbegin(); it != entry.extraEnv.cend(); ++it)
        envHash = qHashMulti(envHash, it.key(), it.value());
    // An unset colour and an empty one both feed an empty string here; the has_value() flag keeps
    // them apart, as operator== does.
    return qHashMulti(seed, entry.alias, entry.path, envHash, entry.colorHex.value_or(QString()),
                      entry.colorHex.has_value());
}
