/*
 * Keeps the schedule list in memory and writes it whole through a background writer. Two paths
 * lead to persist: a user's change writes at once through change and is rolled back on failure,
 * while a run's record sets a flag that writeRecords later turns into a write. m_entries is the
 * list shown and m_stored the one to fall back to, and a rollback joins the second with the run
 * records of the first. An id waits in m_recorded until a write takes it, and moves to m_unstored
 * if that write fails.
 */
#include "runtime/schedules/ScheduleStore.h"

#include "runtime/schedules/ScheduleJson.h"
#include "runtime/schedules/ScheduleRule.h"

#include <core/process/Clock.h>
#include <core/storage/JsonValueText.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QMetaObject>
#include <QObject>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

QString ScheduleStore::WriteSealed::errorDescription() const
{
    return u"schedules.json을 읽지 못해 저장을 막았습니다 — 파일을 고치거나 옮긴 뒤 다시 시도하세요: "_s +
           path;
}

ScheduleStore::ScheduleStore(QString storeURL)
    : m_storeURL(std::move(storeURL)), m_context(std::make_unique<QObject>()),
      m_writer(std::make_unique<StateFileWriter>(m_storeURL, JsonStateFile::Privacy::Private))
{
    m_writer->setRefusal(WriteSealed{m_storeURL}.errorDescription());
}

// What was asked still lands: the quit drains every write.
ScheduleStore::~ScheduleStore()
{
    writeRecords();
}

std::expected<void, StoreLoadError> ScheduleStore::load()
{
    // Records still to be written, and what an earlier owner of the file asked, are read back with the rest.
    writeRecords();
    StateFileWriter::waitForPath(m_storeURL);
    m_setAside.clear();
    if (!QFileInfo::exists(m_storeURL)) {
        m_lastLoadError.reset();
        m_writer->clearUnreadable();
        // With no file the entries in memory stay, and they become the list a failed change falls
        // back to.
        m_stored = m_entries;
        return {};
    }
    // A failed load also resets the fallback list: to the entries that could be read when only
    // some were bad, or to the list as it stood when the whole file failed.
    auto fail = [&](const QString& message) {
        m_lastLoadError = message;
        m_writer->markUnreadable();
        m_stored = m_entries;
        return std::unexpected(StoreLoadError{message});
    };
    const auto read = JsonStateFile::readExplained(m_storeURL);
    if (!read)
        return fail(read.error().reason);
    if (!read->isArray())
        return fail(JsonValueText::valueNotA(JsonValueText::Kind::list));
    // One time, cut to whole seconds, is handed to every entry of this load.
    const QDateTime readAt = QDateTime::fromSecsSinceEpoch(Clock::now().toSecsSinceEpoch(), Qt::UTC);
    // Entry by entry: one that cannot be read is left out, and the other schedules still load and run.
    QList<SetAsideEntry> setAside;
    m_entries = SetAsideEntry::decodeEach<ScheduleEntry>(
        read->array(), QString(),
        [&](const QJsonValue& value) -> std::expected<ScheduleEntry, QString> {
            if (!value.isObject())
                return std::unexpected(JsonValueText::valueNotA(JsonValueText::Kind::object));
            return ScheduleEntry::fromJson(value.toObject(), readAt);
        },
        setAside);
    // m_entries already holds the readable entries here, so the error returned does not mean that
    // nothing was loaded.
    if (!setAside.isEmpty()) {
        m_setAside = setAside;
        return fail(SetAsideEntry::describe(setAside));
    }
    m_lastLoadError.reset();
    m_writer->clearUnreadable();
    m_stored = m_entries;
    return {};
}

std::optional<ScheduleEntry> ScheduleStore::entry(const QUuid& id) const
{
    for (const ScheduleEntry& e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

// The pointer leads into m_entries and must not be kept across a change to that list.
ScheduleEntry* ScheduleStore::find(const QUuid& id)
{
    for (ScheduleEntry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

// A record for an entry being removed goes into its copy in m_removing, and its id is noted so
// that a failed removal can count the record as not yet stored.
ScheduleEntry* ScheduleStore::findForRecord(const QUuid& id, bool& removing)
{
    removing = false;
    if (ScheduleEntry* shown = find(id))
        return shown;
    const auto gone = m_removing.find(id);
    if (gone == m_removing.end())
        return nullptr;
    removing = true;
    m_recordedWhileRemoving.insert(id);
    return &*gone;
}

void ScheduleStore::upsert(const ScheduleEntry& entry, Saved saved)
{
    QList<ScheduleEntry> next = m_entries;
    const auto existing =
        std::find_if(next.begin(), next.end(), [&](const ScheduleEntry& e) { return e.id == entry.id; });
    if (existing != next.end())
        *existing = entry;
    else
        next.append(entry);
    change(next, std::move(saved));
}

void ScheduleStore::remove(const QUuid& id, Saved saved)
{
    const ScheduleEntry* removed = find(id);
    // Only the removal that puts the copy into m_removing takes it out again. A second removal of
    // the same id, asked while the first is being written, leaves that bookkeeping alone.
    const bool tracked = removed && !m_removing.contains(id);
    if (tracked)
        m_removing.insert(id, *removed);
    QList<ScheduleEntry> next = m_entries;
    next.removeIf([&](const ScheduleEntry& e) { return e.id == id; });
    change(next, [this, id, tracked, saved = std::move(saved)](const StateFileWriter::Outcome& failure) {
        // By now change has rebuilt the list, reading the copy in m_removing to do so. Dropping
        // the copy any earlier would lose what the run recorded meanwhile.
        if (tracked) {
            // Brought back with the records, which no write has held yet.
            if (failure && m_recordedWhileRemoving.contains(id) && find(id))
                setUnstored(m_unstored + QSet<QUuid>{id});
            m_removing.remove(id);
            m_recordedWhileRemoving.remove(id);
        }
        if (saved)
            saved(failure);
    });
}

void ScheduleStore::setEnabled(const QUuid& id, bool enabled, Saved saved)
{
    if (!find(id)) {
        if (saved)
            saved(std::nullopt);
        return;
    }
    QList<ScheduleEntry> next = m_entries;
    for (ScheduleEntry& e : next) {
        if (e.id == id) {
            e.isEnabled = enabled;
            break;
        }
    }
    change(next, std::move(saved));
}

void ScheduleStore::markFired(const QUuid& id, const QDateTime& at)
{
    bool removing = false;
    ScheduleEntry* e = findForRecord(id, removing);
    if (!e)
        return;
    e->lastFiredAt = at;
    const std::optional<ScheduleRule> rule = ScheduleRule::fromSpec(e->rule);
    if (rule && rule->as<ScheduleRule::AfterRun>()) {
        // The start times of the last 24 hours, oldest first; the gate counts them against the daily cap.
        QList<QDateTime> kept;
        // The new start is added before the filter and is kept, being 0 ms away from itself. For a
        // start at 12:00, one from 12:00 the day before is exactly 86,400,000 ms away and is
        // dropped, while one from 12:01 stays.
        e->recentEventFires.append(at);
        for (const QDateTime& fire : std::as_const(e->recentEventFires))
            if (std::llabs(fire.msecsTo(at)) < 86'400'000)
                kept << fire;
        e->recentEventFires = kept;
    } else {
        // An entry whose rule is of another sort, or cannot be read, carries no start times for
        // the cap.
        e->recentEventFires.clear();
    }
    // An entry on its way out asks for no write of its own; if the removal fails,
    // storedWithRecords brings the record back with it.
    if (removing)
        return;
    m_recorded.insert(id);
    persistLater();
}

void ScheduleStore::recordOutcome(const QUuid& id, const ScheduleRunOutcome& outcome)
{
    bool removing = false;
    ScheduleEntry* e = findForRecord(id, removing);
    if (!e)
        return;
    e->lastOutcome = outcome;
    if (removing)
        return;
    m_recorded.insert(id);
    persistLater();
}

void ScheduleStore::recordRemoteSession(const QUuid& id, const QUuid& sessionId)
{
    bool removing = false;
    ScheduleEntry* e = findForRecord(id, removing);
    if (!e)
        return;
    e->lastRemoteSessionId = ScheduleJson::lowerUuid(sessionId);
    if (removing)
        return;
    m_recorded.insert(id);
    persistLater();
}

void ScheduleStore::change(const QList<ScheduleEntry>& next, Saved saved)
{
    m_entries = next;
    // The write holds every record in memory too, after those asked before it: a record written later
    // could never put the file back as it was before this change.
    m_recordsPending = false;
    persist([this, saved = std::move(saved)](const StateFileWriter::Outcome& failure) {
        if (failure) {
            // No later change is on its way: the user's change is taken back, what runs recorded stays.
            const QList<ScheduleEntry> kept = storedWithRecords();
            if (kept != m_entries) {
                m_entries = kept;
                if (onReverted)
                    onReverted();
            }
        }
        if (saved)
            saved(failure);
    });
}

QList<ScheduleEntry> ScheduleStore::storedWithRecords() const
{
    // Order and settings come from m_stored, and only the four record fields are copied over. An
    // entry that the failed change had added is not in m_stored and so disappears again.
    QList<ScheduleEntry> kept = m_stored;
    for (ScheduleEntry& e : kept) {
        const auto shown = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                        [&](const ScheduleEntry& each) { return each.id == e.id; });
        const ScheduleEntry* records = shown != m_entries.cend() ? &*shown : nullptr;
        if (!records)
            if (const auto gone = m_removing.constFind(e.id); gone != m_removing.cend())
                records = &*gone;
        if (!records)
            continue;
        e.lastFiredAt = records->lastFiredAt;
        e.recentEventFires = records->recentEventFires;
        e.lastOutcome = records->lastOutcome;
        e.lastRemoteSessionId = records->lastRemoteSessionId;
    }
    return kept;
}

void ScheduleStore::setUnstored(QSet<QUuid> unstored)
{
    if (unstored == m_unstored)
        return;
    m_unstored = std::move(unstored);
    if (onUnstoredChanged)
        onUnstoredChanged();
}

void ScheduleStore::persistLater()
{
    if (std::exchange(m_recordsPending, true))
        return;
    // The call is queued on m_context, so it is dropped if the store is destroyed first.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { writeRecords(); }, Qt::QueuedConnection);
}

void ScheduleStore::writeRecords()
{
    // change clears the flag when its own write carries the records, and the queued call then
    // finds nothing to do.
    if (!std::exchange(m_recordsPending, false))
        return;
    persist([this](const StateFileWriter::Outcome& failure) {
        if (failure && onRecordWriteFailed)
            onRecordWriteFailed(*failure);
    });
}

void ScheduleStore::persist(Saved saved)
{
    // The write holds every record in memory now: whether it lands decides which of them are stored.
    QSet<QUuid> holds = std::exchange(m_recorded, {});
    // Records whose earlier write failed are in this list too, so a write that lands clears them
    // as well.
    holds.unite(m_unstored);
    QJsonArray list;
    for (const ScheduleEntry& e : std::as_const(m_entries))
        list.append(e.toJson());
    // The entries are copied into the callback because m_entries may have moved on by the time the
    // write lands, and m_stored must match what this write held.
    m_writer->writeJson(list, [this, entries = m_entries, holds,
                               saved = std::move(saved)](const StateFileWriter::Outcome& failure) {
        QSet<QUuid> unstored = m_unstored;
        if (failure) {
            unstored.unite(holds);
        } else {
            m_stored = entries;
            unstored.subtract(holds);
        }
        // Settled before `saved` is told: the callback from remove adds to m_unstored and would
        // otherwise be overwritten.
        setUnstored(unstored);
        if (saved)
            saved(failure);
    });
}

bool ScheduleStore::flush(int timeoutMs)
{
    writeRecords();
    return m_writer->waitForWrites(timeoutMs);
}
