#pragma once
// The deciding half of the controller's 30-second schedule tick: asks the gate about every runnable
// entry, reports each missed clock time and each suppressed trigger once (an audit line and a "skipped"
// outcome), lets the admission pick the due entries that may start, stamps them as fired and returns
// them. The controller owns the loop, the finish signals and the hand-off to the run supervisor.

#include "runtime/schedules/ScheduleEntry.h"
#include "runtime/schedules/ScheduleGate.h"
#include "runtime/schedules/ScheduleStore.h"

#include <core/audit/AuditLogger.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>

class ScheduleTick {
public:
    static constexpr int maxConcurrent = 2;

    ScheduleTick(ScheduleStore& store, AuditLogger& audit, QDateTime appStartedAt);

    // Called once after a tick that changed the store, so the controller republishes its list.
    std::function<void()> onEntriesChanged;

    // One tick at `now`. `finishSignals` are the signals taken since the last tick (used by this tick only);
    // `runningSchedules` the entries whose run is in progress; `busyAliases` the projects their in-app
    // sessions hold. Returns the admitted entries, already marked fired, as they were read before the
    // tick, for the controller to hand to the runner in order. Call it only once a runner is installed.
    QList<ScheduleEntry> scheduleTick(const QDateTime& now, const QList<ScheduleGate::Signal>& finishSignals,
                                      const QSet<QUuid>& runningSchedules, const QSet<QString>& busyAliases);

    // Each reports once and records the outcome; true when the entry changed in the store.
    bool noteMissed(const ScheduleEntry& entry, const QDateTime& occurrence);
    bool noteSuppressed(const ScheduleEntry& entry, const QString& reason);

    // A manual run clears the reported suppression; deleting an entry clears the reported missed time.
    void forgetSuppressed(const QUuid& id) { m_lastSuppressedReason.remove(id); }
    void forgetMissed(const QUuid& id) { m_lastMissedOccurrence.remove(id); }

    const QHash<QUuid, QDateTime>& lastMissedOccurrence() const { return m_lastMissedOccurrence; }
    const QHash<QUuid, QString>& lastSuppressedReason() const { return m_lastSuppressedReason; }
    const QDateTime& appStartedAt() const { return m_appStartedAt; }
    // When the application started, on the wall clock as it reads at `now`.
    QDateTime appStartedAtBy(const QDateTime& now) const;

    // Enabled, with no disabled reason and a rule that validates.
    static bool isRunnable(const ScheduleEntry& entry);

private:
    void entriesChanged();

    ScheduleStore& m_store;
    AuditLogger& m_audit;
    const QDateTime m_appStartedAt;
    const qint64 m_appStartedBootMillis;
    QHash<QUuid, QDateTime> m_lastMissedOccurrence;
    QHash<QUuid, QString> m_lastSuppressedReason;
};
