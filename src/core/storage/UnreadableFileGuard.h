#pragma once
// Keeps a state file that failed to load, in whole or in part, from being replaced unseen: before the first
// write over it, a copy is kept beside it, and the write is refused when no copy could be made.

#include "core/storage/JsonStateFile.h"

#include <QString>
#include <expected>
#include <optional>

class UnreadableFileGuard {
public:
    explicit UnreadableFileGuard(QString path) : m_path(std::move(path)) {}

    // The file exists but could not be read or decoded, or some of its entries were left out.
    void markUnreadable() { m_unreadable = true; }
    void clear() { m_unreadable = false; }
    bool holdsUnreadableFile() const { return m_unreadable; }

    // Called before every write over the file; copies an unreadable file once.
    std::expected<void, JsonStateFile::WriteError> beforeWrite();

    // Where the unreadable file was kept, once it has been.
    std::optional<QString> preservedCopyPath() const { return m_preservedCopy; }

private:
    QString m_path;
    bool m_unreadable = false;
    std::optional<QString> m_preservedCopy;
};
