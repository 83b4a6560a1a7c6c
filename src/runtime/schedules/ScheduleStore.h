#pragma once
// Owner of schedules.json on the main thread: the schedules in file order, each change written in full, off
// the main thread and in the order made. The user's changes show at once, and one whose write failed is taken
// back; what runs record (their starts, outcomes and sessions) is written once the event loop turns, so that
// the records of one tick make one write, and stays in memory when its write fails. A file that failed to
// load, in whole or in part, is kept aside before anything is written over it; while no copy can be made,
// every write fails.

#include "runtime/schedules/ScheduleEntry.h"

#include <core/storage/JsonStateFile.h>
#include <core/storage/SetAsideEntry.h>
#include <core/storage/StateFileWriter.h>
#include <core/storage/StoreLoadError.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QObject;

class ScheduleStore {
public:
    // The refusal of a save over a file that failed to load and could not be kept aside.
    struct WriteSealed {
        QString path;
        QString errorDescription() const;
    };

    explicit ScheduleStore(QString storeURL);
    ~ScheduleStore();

    // A missing file is no error. A file that cannot be read or is not a list fails as a whole: the list
    // stays as it was. An entry that cannot be decoded is left out (setAsideEntries) and the others load.
    // Either way `lastLoadError` says why in Korean, and the file is kept aside before the first save.
    std::expected<void, StoreLoadError> load();
    // The entries the last load left out, in file order.
    const QList<SetAsideEntry>& setAsideEntries() const { return m_setAside; }

    const QList<ScheduleEntry>& entries() const { return m_entries; }
    const QString& storeURL() const { return m_storeURL; }
    const std::optional<QString>& lastLoadError() const { return m_lastLoadError; }
    // True from a failed load until the unreadable file has been kept aside.
    bool isWriteSealed() const { return m_writer->holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_writer->preservedCopyPath(); }

    std::optional<ScheduleEntry> entry(const QUuid& id) const;

    // Told, on the main thread, what became of a user's change: nothing once the file holds it, else why
    // not. A change shows in entries() at once; one whose write failed is taken back before `saved` is told
    // (`onReverted`), so a schedule that was not saved does not stay to run and one whose removal failed
    // comes back. What runs recorded meanwhile stays.
    using Saved = StateFileWriter::Done;
    // Replaces the entry with the same id in place, or appends it.
    void upsert(const ScheduleEntry& entry, Saved saved = {});
    // Always saves, also when no entry had the id.
    void remove(const QUuid& id, Saved saved = {});
    // Changes and saves nothing for an unknown id (`saved` is told so at once).
    void setEnabled(const QUuid& id, bool enabled, Saved saved = {});
    std::function<void()> onReverted;
    // What a run did stays in memory even when it could not be saved: forgetting a start would start the
    // entry again on the next tick. A failed write is told through `onRecordWriteFailed`. Nothing changes
    // for an unknown id.
    void markFired(const QUuid& id, const QDateTime& at);
    void recordOutcome(const QUuid& id, const ScheduleRunOutcome& outcome);
    void recordRemoteSession(const QUuid& id, const QUuid& sessionId);
    // Why a later write of records failed, on the main thread.
    std::function<void(const JsonStateFile::WriteError&)> onRecordWriteFailed;
    // The entries whose last run record is in memory only: its write failed, and none has reached the disk
    // since. Told through `onUnstoredChanged` on the main thread.
    const QSet<QUuid>& unstoredRecords() const { return m_unstored; }
    std::function<void()> onUnstoredChanged;
    // Asks for the records not yet written to be written, and waits at most `timeoutMs` until every write
    // asked is on disk or failed (what became of them is told through the event loop).
    bool flush(int timeoutMs);
    // Whether every write asked has been told what became of it.
    bool settled() const { return m_writer->settled(); }

private:
    ScheduleEntry* find(const QUuid& id);
    // The entry shown, or one whose removal is still being written: what its run records meanwhile is kept
    // for the removal that fails. `removing` is told which.
    ScheduleEntry* findForRecord(const QUuid& id, bool& removing);
    void change(const QList<ScheduleEntry>& next, Saved saved);
    void persistLater();
    void writeRecords();
    // Writes the entries as they are now; `saved` is told what became of it.
    void persist(Saved saved);
    // The entries the file holds, with what runs recorded in memory kept.
    QList<ScheduleEntry> storedWithRecords() const;

    QString m_storeURL;
    QList<ScheduleEntry> m_entries;
    // What the file holds, as far as is known: what was loaded, then what the last write that landed held.
    QList<ScheduleEntry> m_stored;
    std::optional<QString> m_lastLoadError;
    QList<SetAsideEntry> m_setAside;
    // The main thread's object the later writes are asked through.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<StateFileWriter> m_writer;
    bool m_recordsPending = false;
    // Entries recorded since the records were last asked to be written, and those whose write failed.
    QSet<QUuid> m_recorded;
    QSet<QUuid> m_unstored;
    // Entries whose removal is being written, as they stood, with what their runs recorded since; and those
    // of them that recorded something.
    QHash<QUuid, ScheduleEntry> m_removing;
    QSet<QUuid> m_recordedWhileRemoving;
    void setUnstored(QSet<QUuid> unstored);
};
