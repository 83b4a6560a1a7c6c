#pragma once
// Owner of projects.json: the registered projects in catalog order, found by exact alias. A change shows at
// once and is written off the main thread; a write that failed puts back the entries the file holds.

#include "core/projects/ProjectCatalogEntry.h"
#include "core/storage/JsonStateFile.h"
#include "core/storage/SetAsideEntry.h"
#include "core/storage/StateFileWriter.h"
#include "core/storage/StoreLoadError.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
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

    // Told, on the main thread, what became of a change: nothing once the file holds it, else why not.
    using Saved = StateFileWriter::Done;
    // Each change shows in entries() at once. A write that failed puts back the entries the file holds and
    // tells `onReverted` before `saved`.
    void upsert(const ProjectCatalogEntry& entry, Saved saved = {});
    void remove(const QString& alias, Saved saved = {});
    std::function<void()> onReverted;
    // Whether every change asked has been told what became of it.
    bool settled() const { return m_writer->settled(); }

    bool holdsUnreadableFile() const { return m_writer->holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_writer->preservedCopyPath(); }

private:
    void persist(const QList<ProjectCatalogEntry>& next, Saved saved);

    QString m_storeURL;
    QList<ProjectCatalogEntry> m_entries;
    // What the file holds, as far as is known: what was loaded, then what the last write that landed held.
    QList<ProjectCatalogEntry> m_stored;
    QList<SetAsideEntry> m_setAside;
    std::unique_ptr<StateFileWriter> m_writer;
};
