#pragma once
// One registered project: its alias (the key everywhere), folder, extra environment and tile colour.

#include <QHashFunctions>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <expected>
#include <optional>

struct ProjectCatalogEntry {
    QString alias;
    QString path;
    QMap<QString, QString> extraEnv;
    std::optional<QString> colorHex;

    bool operator==(const ProjectCatalogEntry&) const = default;

    QJsonObject toJson() const;
    // Strict: "alias", "path" and "extraEnv" (text values) are required; "colorHex" is text when present.
    static std::expected<ProjectCatalogEntry, QString> fromJson(const QJsonObject& object);
};

size_t qHash(const ProjectCatalogEntry& entry, size_t seed = 0) noexcept;
