#pragma once
// Owner of schedules.json on the main thread: the schedules in file order, each change written in full.
// The user's changes are written before they take effect; what runs record (their starts, outcomes and
// sessions) is written off the main thread once the event loop turns, so that the records of one tick
// make one write. A file that failed to load, in whole or in part, is kept aside before anything is
// written over it; while no copy can be made, every save is refused.

#include "runtime/schedules/ScheduleEntry.h"

#include <core/storage/JsonStateFile.h>
#include <core/storage/JsonStateWriter.h>
#include <core/storage/SetAsideEntry.h>
#include <core/storage/StoreLoadError.h>
#include <core/storage/UnreadableFileGuard.h>

#include <QDateTime>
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
    using WriteResult = std::expected<void, JsonStateFile::WriteError>;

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
    bool isWriteSealed() const { return m_guard.holdsUnreadableFile(); }
    std::optional<QString> preservedCopyPath() const { return m_guard.preservedCopyPath(); }

    std::optional<ScheduleEntry> entry(const QUuid& id) const;

    // The user's changes take effect only once they are on disk: a failed save leaves the list as it was,
    // so a schedule that was not saved never runs and one whose removal failed keeps running.
    // Replaces the entry with the same id in place, or appends it.
    WriteResult upsert(const ScheduleEntry& entry);
    // Always saves, also when no entry had the id.
    WriteResult remove(const QUuid& id);
    // These four change and save nothing for an unknown id.
    WriteResult setEnabled(const QUuid& id, bool enabled);
    // What a run did stays in memory even when it could not be saved: forgetting a start would start the
    // entry again on the next tick. Written later, off the main thread: only a refusal of a sealed file is
    // known at once, a failed write is told through `onRecordWriteFailed`.
    WriteResult markFired(const QUuid& id, const QDateTime& at);
    WriteResult recordOutcome(const QUuid& id, const ScheduleRunOutcome& outcome);
    WriteResult recordRemoteSession(const QUuid& id, const QUuid& sessionId);
    // Why a later write of records failed, on the main thread.
    std::function<void(const JsonStateFile::WriteError&)> onRecordWriteFailed;
    // The entries whose last run record is in memory only: its write failed, and none has reached the disk
    // since. Told through `onUnstoredChanged` on the main thread.
    const QSet<QUuid>& unstoredRecords() const { return m_unstored; }
    std::function<void()> onUnstoredChanged;
    // Writes the records not yet written and waits until they are on disk (or failed).
    void flush();

private:
    ScheduleEntry* find(const QUuid& id);
    WriteResult change(const QList<ScheduleEntry>& next);
    WriteResult persistLater();
    void writeRecords();
    WriteResult write(const QList<ScheduleEntry>& entries);

    QString m_storeURL;
    QList<ScheduleEntry> m_entries;
    std::optional<QString> m_lastLoadError;
    QList<SetAsideEntry> m_setAside;
    UnreadableFileGuard m_guard;
    // The main thread's object the later writes are asked and answered through.
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<JsonStateWriter> m_writer;
    bool m_recordsPending = false;
    // Entries recorded since the records were last asked to be written, and those whose write failed.
    QSet<QUuid> m_recorded;
    QSet<QUuid> m_unstored;
    void setUnstored(QSet<QUuid> unstored);
};
