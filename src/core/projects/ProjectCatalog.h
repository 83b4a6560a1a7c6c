#pragma once
// Owner of projects.json: the registered projects in catalog order, found by exact alias.

#include "core/projects/ProjectCatalogEntry.h"
#include "core/storage/JsonStateFile.h"
#include "core/storage/SetAsideEntry.h"
#include "core/storage/StoreLoadError.h"
#include "core/storage/UnreadableFileGuard.h"

#include <QList>
#include <QString>
#include <expected>
#include <optional>

class ProjectCatalog {
public:
    explicit ProjectCatalog(QString storeURL);

    // A missing file leaves the catalog empty. A file that cannot be read or is not a list leaves the
    // catalog as it was; entries that cannot be decoded are left out (setAsideEntries) while the others
    // load. Either way load fails with a description in Korean, and the file is kept aside before the
    // first write over it, so that no save drops what was left out.
    std::expected<void, StoreLoadError> load();
    // The entries the last load left out, in file order.
    const QList<SetAsideEntry>& setAsideEntries() const { return m_setAside; }

    const QList<ProjectCatalogEntry>& entries() const { return m_entries; }
    const QString& storeURL() const { return m_storeURL; }

    // The first entry whose alias equals `alias` exactly.
    std::optional<ProjectCatalogEntry> entry(const QString& alias) const;

    // A change takes effect only once it is on disk; a failed save leaves the entries as they were.
    std::expected<void, JsonStateFile::WriteError> upsert(const ProjectCatalogEntry& entry);
    std::expected<void, JsonStateFile::WriteError> remove(const QString& alias);

    bool holdsUnreadableFile() const { return m_guard.holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_guard.preservedCopyPath(); }

private:
    std::expected<void, JsonStateFile::WriteError> persist(const QList<ProjectCatalogEntry>& next);

    QString m_storeURL;
    QList<ProjectCatalogEntry> m_entries;
    QList<SetAsideEntry> m_setAside;
    UnreadableFileGuard m_guard;
};
