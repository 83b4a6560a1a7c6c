#pragma once
// Owner of whitelist.json for the controller: loads it once (an empty whitelist when it is missing or
// cannot be read, the ids it could read when some are damaged) and saves every change, keeping a copy of
// a damaged file before the first save replaces it.

#include "messenger/policy/Whitelist.h"

#include <core/storage/UnreadableFileGuard.h>

#include <QString>
#include <expected>
#include <optional>

class WhitelistFile {
public:
    explicit WhitelistFile(QString path);

    // Never fails: a missing, unreadable or undecodable file gives Whitelist::empty(); a list or id that
    // cannot be read is left out (setAsideEntries) and the rest is used. `loadError` then says in Korean
    // what could not be used (nothing for a missing file).
    Whitelist load();
    const std::optional<QString>& loadError() const { return m_loadError; }
    const QList<SetAsideEntry>& setAsideEntries() const { return m_setAside; }
    std::expected<void, JsonStateFile::WriteError> save(const Whitelist& whitelist);

    const QString& path() const { return m_path; }
    bool holdsUnreadableFile() const { return m_guard.holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_guard.preservedCopyPath(); }

private:
    QString m_path;
    UnreadableFileGuard m_guard;
    std::optional<QString> m_loadError;
    QList<SetAsideEntry> m_setAside;
};
