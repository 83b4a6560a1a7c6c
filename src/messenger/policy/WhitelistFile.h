#pragma once
// Owner of whitelist.json for the controller: loads it once (an empty whitelist when it is missing or
// cannot be read, the ids it could read when some are damaged) and saves every change off the main thread,
// keeping a copy of a damaged file before the first save replaces it.

#include "messenger/policy/Whitelist.h"

#include <core/storage/SetAsideEntry.h>
#include <core/storage/StateFileWriter.h>

#include <QString>
#include <memory>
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
    // Writes the whole list; `saved` is told, on the main thread, what became of it: nothing once the file
    // holds it, else why not (the file then still holds stored()). A failure is told only when no later save
    // was asked by then.
    void save(const Whitelist& whitelist, StateFileWriter::Done saved = {});
    // What the file holds, as far as is known: what was loaded, then what the last save that landed held.
    const Whitelist& stored() const { return m_stored; }
    // Whether every save asked has been told what became of it.
    bool settled() const { return m_writer->settled(); }

    const QString& path() const { return m_path; }
    bool holdsUnreadableFile() const { return m_writer->holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_writer->preservedCopyPath(); }

private:
    QString m_path;
    std::unique_ptr<StateFileWriter> m_writer;
    Whitelist m_stored = Whitelist::empty();
    std::optional<QString> m_loadError;
    QList<SetAsideEntry> m_setAside;
};
