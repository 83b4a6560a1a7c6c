#include "core/projects/ProjectCatalog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

ProjectCatalog::ProjectCatalog(QString storeURL) : m_storeURL(std::move(storeURL)), m_guard(m_storeURL) {}

std::expected<void, StoreLoadError> ProjectCatalog::load()
{
    if (!QFileInfo::exists(m_storeURL))
        return {};
    const auto read = JsonStateFile::read(m_storeURL);
    auto fail = [&](const QString& message) {
        m_guard.markUnreadable();
        return std::unexpected(StoreLoadError{message});
    };
    if (!read)
        return fail(read.error() == JsonStateFile::ReadError::Unreadable
                        ? QStringLiteral("projects.json cannot be read")
                        : QStringLiteral("projects.json is not valid JSON"));
    if (!read->isArray())
        return fail(QStringLiteral("projects.json is not a JSON array"));
    QList<ProjectCatalogEntry> loaded;
    const QJsonArray list = read->array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            return fail(QStringLiteral("projects.json entry %1 is not an object").arg(i + 1));
        auto entry = ProjectCatalogEntry::fromJson(list.at(i).toObject());
        if (!entry)
            return fail(QStringLiteral("projects.json entry %1: %2").arg(i + 1).arg(entry.error()));
        loaded.append(*entry);
    }
    m_guard.clear();
    m_entries = loaded;
    return {};
}

std::optional<ProjectCatalogEntry> ProjectCatalog::entry(const QString& alias) const
{
    for (const ProjectCatalogEntry& e : m_entries)
        if (e.alias == alias)
            return e;
    return std::nullopt;
}

std::expected<void, JsonStateFile::WriteError> ProjectCatalog::upsert(const ProjectCatalogEntry& entry)
{
    QList<ProjectCatalogEntry> next = m_entries;
    auto existing = std::find_if(next.begin(), next.end(),
                                 [&](const ProjectCatalogEntry& e) { return e.alias == entry.alias; });
    if (existing != next.end())
        *existing = entry;
    else
        next.append(entry);
    return persist(next);
}

std::expected<void, JsonStateFile::WriteError> ProjectCatalog::remove(const QString& alias)
{
    QList<ProjectCatalogEntry> next = m_entries;
    next.removeIf([&](const ProjectCatalogEntry& e) { return e.alias == alias; });
    return persist(next);
}

std::expected<void, JsonStateFile::WriteError> ProjectCatalog::persist(const QList<ProjectCatalogEntry>& next)
{
    if (auto kept = m_guard.beforeWrite(); !kept)
        return kept;
    QJsonArray list;
    for (const ProjectCatalogEntry& e : next)
        list.append(e.toJson());
    if (auto written = JsonStateFile::write(m_storeURL, list); !written)
        return written;
    // Only what reached the disk is the catalog: a failed save leaves the list as it was.
    m_entries = next;
    return {};
}
