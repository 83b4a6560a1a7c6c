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
    : m_storeURL(std::move(storeURL)), m_guard(m_storeURL), m_context(std::make_unique<QObject>()),
      m_writer(
          std::make_unique<JsonStateWriter>(m_storeURL, JsonStateFile::Privacy::Private, m_context.get()))
{
    m_writer->onFailure = [this](const JsonStateFile::WriteError& error) {
        if (onRecordWriteFailed)
            onRecordWriteFailed(error);
    };
}

ScheduleStore::~ScheduleStore()
{
    flush();
}

std::expected<void, StoreLoadError> ScheduleStore::load()
{
    // Records still to be written are read back with the rest.
    flush();
    m_setAside.clear();
    if (!QFileInfo::exists(m_storeURL)) {
        m_lastLoadError.reset();
        m_guard.clear();
        return {};
    }
    auto fail = [&](const QString& message) {
        m_lastLoadError = message;
        m_guard.markUnreadable();
        return std::unexpected(StoreLoadError{message});
    };
    const auto read = JsonStateFile::readExplained(m_storeURL);
    if (!read)
        return fail(read.error().reason);
    if (!read->isArray())
        return fail(JsonValueText::valueNotA(JsonValueText::Kind::list));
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
    if (!setAside.isEmpty()) {
        m_setAside = setAside;
        return fail(SetAsideEntry::describe(setAside));
    }
    m_lastLoadError.reset();
    m_guard.clear();
    return {};
}

std::optional<ScheduleEntry> ScheduleStore::entry(const QUuid& id) const
{
    for (const ScheduleEntry& e : m_entries)
        if (e.id == id)
            return e;
    return std::nullopt;
}

ScheduleEntry* ScheduleStore::find(const QUuid& id)
{
    for (ScheduleEntry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

ScheduleStore::WriteResult ScheduleStore::upsert(const ScheduleEntry& entry)
{
    QList<ScheduleEntry> next = m_entries;
    const auto existing =
        std::find_if(next.begin(), next.end(), [&](const ScheduleEntry& e) { return e.id == entry.id; });
    if (existing != next.end())
        *existing = entry;
    else
        next.append(entry);
    return change(next);
}

ScheduleStore::WriteResult ScheduleStore::remove(const QUuid& id)
{
    QList<ScheduleEntry> next = m_entries;
    next.removeIf([&](const ScheduleEntry& e) { return e.id == id; });
    return change(next);
}

ScheduleStore::WriteResult ScheduleStore::setEnabled(const QUuid& id, bool enabled)
{
    if (!find(id))
        return {};
    QList<ScheduleEntry> next = m_entries;
    for (ScheduleEntry& e : next) {
        if (e.id == id) {
            e.isEnabled = enabled;
            break;
        }
    }
    return change(next);
}

ScheduleStore::WriteResult ScheduleStore::markFired(const QUuid& id, const QDateTime& at)
{
    ScheduleEntry* e = find(id);
    if (!e)
        return {};
    e->lastFiredAt = at;
    m_recorded.insert(id);
    const std::optional<ScheduleRule> rule = ScheduleRule::fromSpec(e->rule);
    if (rule && rule->as<ScheduleRule::AfterRun>()) {
        // The start times of the last 24 hours, oldest first; the gate counts them against the daily cap.
        QList<QDateTime> kept;
        e->recentEventFires.append(at);
        for (const QDateTime& fire : std::as_const(e->recentEventFires))
            if (std::llabs(fire.msecsTo(at)) < 86'400'000)
                kept << fire;
        e->recentEventFires = kept;
    } else {
        e->recentEventFires.clear();
    }
    return persistLater();
}

ScheduleStore::WriteResult ScheduleStore::recordOutcome(const QUuid& id, const ScheduleRunOutcome& outcome)
{
    ScheduleEntry* e = find(id);
    if (!e)
        return {};
    e->lastOutcome = outcome;
    m_recorded.insert(id);
    return persistLater();
}

ScheduleStore::WriteResult ScheduleStore::recordRemoteSession(const QUuid& id, const QUuid& sessionId)
{
    ScheduleEntry* e = find(id);
    if (!e)
        return {};
    e->lastRemoteSessionId = ScheduleJson::lowerUuid(sessionId);
    m_recorded.insert(id);
    return persistLater();
}

ScheduleStore::WriteResult ScheduleStore::change(const QList<ScheduleEntry>& next)
{
    // After the records asked for before it, which `next` holds too: a record written later would put
    // the file back as it was before this change.
    m_writer->waitForWrites();
    if (auto written = write(next); !written)
        return written;
    m_recordsPending = false;
    m_entries = next;
    // The whole list is on disk, every record in memory with it.
    m_recorded.clear();
    setUnstored({});
    return {};
}

void ScheduleStore::setUnstored(QSet<QUuid> unstored)
{
    if (unstored == m_unstored)
        return;
    m_unstored = std::move(unstored);
    if (onUnstoredChanged)
        onUnstoredChanged();
}

ScheduleStore::WriteResult ScheduleStore::persistLater()
{
    if (!m_guard.beforeWrite())
        return std::unexpected(JsonStateFile::WriteError{WriteSealed{m_storeURL}.errorDescription()});
    if (std::exchange(m_recordsPending, true))
        return {};
    QMetaObject::invokeMethod(
        m_context.get(), [this] { writeRecords(); }, Qt::QueuedConnection);
    return {};
}

void ScheduleStore::writeRecords()
{
    if (!std::exchange(m_recordsPending, false))
        return;
    // The write holds every record in memory now: whether it lands decides which of them are stored.
    QSet<QUuid> holds = std::exchange(m_recorded, {});
    holds.unite(m_unstored);
    m_writer->write(
        [entries = m_entries] {
            QJsonArray list;
            for (const ScheduleEntry& e : entries)
                list.append(e.toJson());
            return QJsonValue(list);
        },
        [this, holds](const std::optional<JsonStateFile::WriteError>& failure) {
            QSet<QUuid> unstored = m_unstored;
            if (failure)
                unstored.unite(holds);
            else
                unstored.subtract(holds);
            setUnstored(unstored);
        });
}

void ScheduleStore::flush()
{
    writeRecords();
    m_writer->waitForWrites();
}

ScheduleStore::WriteResult ScheduleStore::write(const QList<ScheduleEntry>& entries)
{
    if (!m_guard.beforeWrite())
        return std::unexpected(JsonStateFile::WriteError{WriteSealed{m_storeURL}.errorDescription()});
    QJsonArray list;
    for (const ScheduleEntry& e : entries)
        list.append(e.toJson());
    return JsonStateFile::write(m_storeURL, list, JsonStateFile::Privacy::Private);
}
