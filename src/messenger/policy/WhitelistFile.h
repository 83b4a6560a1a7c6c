#pragma once
// Owner of whitelist.json for the controller: loads it once (an empty whitelist when it is missing or
// damaged) and saves every change, keeping a copy of a damaged file before the first save replaces it.

#include "messenger/policy/Whitelist.h"

#include <core/storage/UnreadableFileGuard.h>

#include <QString>
#include <expected>
#include <optional>

class WhitelistFile {
public:
    explicit WhitelistFile(QString path);

    // Never fails: a missing, unreadable or undecodable file gives Whitelist::empty(); `loadError` then
    // says why the file could not be used (nothing for a missing file).
    Whitelist load();
    const std::optional<QString>& loadError() const { return m_loadError; }
    std::expected<void, JsonStateFile::WriteError> save(const Whitelist& whitelist);

    const QString& path() const { return m_path; }
    bool holdsUnreadableFile() const { return m_guard.holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_guard.preservedCopyPath(); }

private:
    QString m_path;
    UnreadableFileGuard m_guard;
    std::optional<QString> m_loadError;
};
