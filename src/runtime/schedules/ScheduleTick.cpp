#include "runtime/schedules/ScheduleTick.h"

#include "runtime/schedules/ScheduleAdmission.h"
#include "runtime/schedules/ScheduleRule.h"
#include "runtime/schedules/ScheduleTimeZone.h"

#include <core/audit/AuditEvent.h>
#include <core/process/Clock.h>

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

QString entryHead(const ScheduleEntry& entry)
{
    return u"schedule: '"_s + entry.name + u"'"_s;
}

} // namespace

ScheduleTick::ScheduleTick(ScheduleStore& store, AuditLogger& audit, QDateTime appStartedAt)
    : m_store(store), m_audit(audit), m_appStartedAt(std::move(appStartedAt)),
      m_appStartedBootMillis(Clock::bootMillis())
{}

QDateTime ScheduleTick::appStartedAtBy(const QDateTime& now) const
{
    // The wall clock may have been set back since the start, which would put the start in the future and
    // every clock time before it among the missed. The start is as long before `now` as the clock that
    // never jumps has run; a difference within the grace is only the two clocks' drift.
    const QDateTime sinceBoot = now.addMSecs(m_appStartedBootMillis - Clock::bootMillis());
    return sinceBoot.addSecs(ScheduleGate::graceSeconds) < m_appStartedAt ? sinceBoot : m_appStartedAt;
}

bool ScheduleTick::isRunnable(const ScheduleEntry& entry)
{
    return entry.isEnabled && !entry.disabledReason() && ScheduleRule::fromSpec(entry.rule).has_value();
}

QList<ScheduleEntry> ScheduleTick::scheduleTick(const QDateTime& now,
                                                const QList<ScheduleGate::Signal>& finishSignals,
                                                const QSet<QUuid>& runningSchedules,
                                                const QSet<QString>& busyAliases)
{
    QList<ScheduleEntry> due;
    // A copy: reporting a missed time rewrites the store's list while we walk it.
    const QList<ScheduleEntry> entries = m_store.entries();
    QSet<QUuid> seen;
    // The list is published once for the whole tick, however many entries it reported on.
    bool changed = false;
    const auto publish = qScopeGuard([&] {
        if (changed)
            entriesChanged();
    });
    for (const ScheduleEntry& entry : entries) {
        // A hand-copied entry that repeats an id is never stamped (the store stamps the first), so it
        // would be due on every tick; only the first of an id is decided.
        if (seen.contains(entry.id))
            continue;
        seen.insert(entry.id);
        if (!isRunnable(entry))
            continue;
        const ScheduleRule rule = *ScheduleRule::fromSpec(entry.rule);
        const ScheduleGate::EventInput input{entry.id, finishSignals, entry.recentEventFires};
        const ScheduleGate::Decision decision =
            ScheduleGate::decide(rule, input, entry.lastFiredAt, entry.createdAt, appStartedAtBy(now), now,
                                 ScheduleTimeZone::resolve(entry.timeZoneID));
        if (std::holds_alternative<ScheduleGate::Fire>(decision))
            due << entry;
        else if (const auto* missed = std::get_if<ScheduleGate::Missed>(&decision))
            changed |= noteMissed(entry, missed->occurrence);
        else if (const auto* suppressed = std::get_if<ScheduleGate::Suppressed>(&decision))
            changed |= noteSuppressed(entry, suppressed->reason);
    }
    if (due.isEmpty())
        return {};
    const QList<ScheduleEntry> admitted =
        ScheduleAdmission::admit(due, busyAliases, int(runningSchedules.size()), maxConcurrent);
    for (const ScheduleEntry& entry : admitted) {
        // A stamp that could not be written is reported by the store, and the run still starts.
        m_store.markFired(entry.id, now);
        changed = true;
        m_lastMissedOccurrence.remove(entry.id);
        m_lastSuppressedReason.remove(entry.id);
    }
    return admitted;
}

bool ScheduleTick::noteMissed(const ScheduleEntry& entry, const QDateTime& occurrence)
{
    const auto reported = m_lastMissedOccurrence.constFind(entry.id);
    if (reported != m_lastMissedOccurrence.constEnd() && *reported == occurrence)
        return false;
    m_lastMissedOccurrence.insert(entry.id, occurrence);
    const QString stamp = ScheduleTimeZone::stamp(occurrence, ScheduleTimeZone::resolve(entry.timeZoneID));
    m_audit.log(AuditEvent::info(entryHead(entry) + u" 놓친 회차 "_s + stamp +
                                 u" — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s));
    // Only the last outcome is kept, and the row shows it as the entry's latest news: one recorded at or
    // after the missed time (a "지금 실행" that ended before this tick came) happened later, so it stays
    // and the miss is told by the line above alone.
    if (const std::optional<ScheduleEntry> stored = m_store.entry(entry.id);
        stored && stored->lastOutcome && stored->lastOutcome->at && *stored->lastOutcome->at >= occurrence)
        return false;
    const ScheduleRunOutcome outcome{u"skipped"_s, std::nullopt,
                                     stamp + u" 회차를 놓쳤습니다(앱이 꺼져 있었거나 실행 슬롯을 못 얻음)"_s,
                                     Clock::now()};
    m_store.recordOutcome(entry.id, outcome);
    return true;
}

bool ScheduleTick::noteSuppressed(const ScheduleEntry& entry, const QString& reason)
{
    const auto reported = m_lastSuppressedReason.constFind(entry.id);
    if (reported != m_lastSuppressedReason.constEnd() && *reported == reason)
        return false;
    m_lastSuppressedReason.insert(entry.id, reason);
    m_audit.log(AuditEvent::info(entryHead(entry) + u" "_s + reason));
    const ScheduleRunOutcome outcome{u"skipped"_s, std::nullopt, reason, Clock::now()};
    m_store.recordOutcome(entry.id, outcome);
    return true;
}

void ScheduleTick::entriesChanged()
{
    if (onEntriesChanged)
        onEntriesChanged();
}
