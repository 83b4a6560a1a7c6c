#include "core/projects/ProjectCatalog.h"

#include "core/storage/JsonValueText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

ProjectCatalog::ProjectCatalog(QString storeURL) : m_storeURL(std::move(storeURL)), m_guard(m_storeURL) {}

std::expected<void, StoreLoadError> ProjectCatalog::load()
{
    m_setAside.clear();
    if (!QFileInfo::exists(m_storeURL))
        return {};
    const auto read = JsonStateFile::readExplained(m_storeURL);
    auto fail = [&](const QString& message) {
        m_guard.markUnreadable();
        return std::unexpected(StoreLoadError{message});
    };
    if (!read)
        return fail(read.error().reason);
    if (!read->isArray())
        return fail(JsonValueText::valueNotA(JsonValueText::Kind::list));
    // Entry by entry: one that cannot be read is left out, and the rest of the catalog still loads.
    QList<SetAsideEntry> setAside;
    m_entries = SetAsideEntry::decodeEach<ProjectCatalogEntry>(
        read->array(), QString(),
        [](const QJsonValue& value) -> std::expected<ProjectCatalogEntry, QString> {
            if (!value.isObject())
                return std::unexpected(JsonValueText::valueNotA(JsonValueText::Kind::object));
            return ProjectCatalogEntry::fromJson(value.toObject());
        },
        setAside);
    if (!setAside.isEmpty()) {
        m_setAside = setAside;
        return fail(SetAsideEntry::describe(setAside));
    }
    m_guard.clear();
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
