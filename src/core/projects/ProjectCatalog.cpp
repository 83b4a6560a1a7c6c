/*
 * Keeps an ordered list of project entries in memory and mirrors it to one JSON file. Loading
 * fills the list from the file; each edit builds a complete new list and hands it to persist(),
 * which shows it at once and passes it to the writer. A second list, m_stored, tracks what a
 * failed write falls back to, so both loading and write outcomes must keep it current.
 */
#include "core/projects/ProjectCatalog.h"

#include "core/storage/JsonValueText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>

// The writer is built from the member, since the parameter has been moved from by then; this
// relies on m_storeURL being declared before m_writer.
ProjectCatalog::ProjectCatalog(QString storeURL)
    : m_storeURL(std::move(storeURL)),
      m_writer(std::make_unique<StateFileWriter>(m_storeURL, JsonStateFile::Privacy::Shared))
{}

std::expected<void, StoreLoadError> ProjectCatalog::load()
{
    // What an earlier owner of the file asked to be written is what is read.
    StateFileWriter::waitForPath(m_storeURL);
    m_setAside.clear();
    if (!QFileInfo::exists(m_storeURL)) {
        m_stored = m_entries;
        return {};
    }
    const auto read = JsonStateFile::readExplained(m_storeURL);
    // Shared by every failing path: the fallback list becomes whatever m_entries holds at that
    // moment, which is the earlier entries if reading failed, or the decoded remainder if only
    // some entries did.
    auto fail = [&](const QString& message) {
        m_writer->markUnreadable();
        m_stored = m_entries;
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
    // With three entries of which one is not an object, m_entries already holds the other two
    // here, and load() still returns an error.
    if (!setAside.isEmpty()) {
        m_setAside = setAside;
        return fail(SetAsideEntry::describe(setAside));
    }
    m_writer->clearUnreadable();
    m_stored = m_entries;
    return {};
}

std::optional<ProjectCatalogEntry> ProjectCatalog::entry(const QString& alias) const
{
    for (const ProjectCatalogEntry& e : m_entries)
        if (e.alias == alias)
            return e;
    return std::nullopt;
}

void ProjectCatalog::upsert(const ProjectCatalogEntry& entry, Saved saved)
{
    QList<ProjectCatalogEntry> next = m_entries;
    auto existing = std::find_if(next.begin(), next.end(),
                                 [&](const ProjectCatalogEntry& e) { return e.alias == entry.alias; });
    // A known alias keeps its place in the order; a new one goes last.
    if (existing != next.end())
        *existing = entry;
    else
        next.append(entry);
    persist(next, std::move(saved));
}

void ProjectCatalog::remove(const QString& alias, Saved saved)
{
    QList<ProjectCatalogEntry> next = m_entries;
    next.removeIf([&](const ProjectCatalogEntry& e) { return e.alias == alias; });
    persist(next, std::move(saved));
}

void ProjectCatalog::persist(const QList<ProjectCatalogEntry>& next, Saved saved)
{
    m_entries = next;
    QJsonArray list;
    for (const ProjectCatalogEntry& e : next)
        list.append(e.toJson());
    m_writer->writeJson(list,
                        [this, next, saved = std::move(saved)](const StateFileWriter::Outcome& outcome) {
                            if (!outcome) {
                                // Takes the list this write carried, not m_entries, which a later
                                // edit may have changed meanwhile.
                                m_stored = next;
                            } else if (m_entries != m_stored) {
                                // No later change is on its way: what shows is what the file holds.
                                m_entries = m_stored;
                                if (onReverted)
                                    onReverted();
                            }
                            if (saved)
                                saved(outcome);
                        });
}
