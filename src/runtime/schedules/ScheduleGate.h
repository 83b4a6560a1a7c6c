#pragma once
// Decides, for one runnable schedule and one moment, whether it is due, missed a clock time it can no
// longer make up, is held back by its daily cap, or has nothing to do; and when a rule is due next.
// Pure: reads only its arguments and the time-zone rules.

#include "runtime/schedules/ScheduleRule.h"
#include "runtime/schedules/ScheduleRunOutcome.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <optional>
#include <variant>

namespace ScheduleGate {

struct Fire {
    QDateTime at; // the matched clock time, `now` for an hourly rule, the trigger's finish for an after-run
    bool operator==(const Fire&) const = default;
};
struct Missed {
    QDateTime occurrence;
    bool operator==(const Missed&) const = default;
};
struct Suppressed {
    QString reason;
    bool operator==(const Suppressed&) const = default;
};
struct Idle {
    bool operator==(const Idle&) const = default;
};
using Decision = std::variant<Fire, Missed, Suppressed, Idle>;

// The finish of one scheduled run, waited for by after-run rules.
struct Signal {
    QUuid sourceID;
    ScheduleRunOutcome::Kind outcome = ScheduleRunOutcome::Kind::succeeded;
    QDateTime at;
    bool operator==(const Signal&) const = default;
};

struct EventInput {
    QUuid entryID;
    QList<Signal> finishSignals; // oldest first, gathered since the previous tick
    QList<QDateTime> recentFires;
    bool operator==(const EventInput&) const = default;
};

// A clock time later than this after it came is reported missed instead of started.
constexpr qint64 graceSeconds = 120;

Decision decide(const ScheduleRule& rule, const EventInput& input,
                const std::optional<QDateTime>& lastFiredAt, const QDateTime& createdAt,
                const QDateTime& appStartedAt, const QDateTime& now, const QTimeZone& timeZone);

std::optional<QDateTime> nextOccurrence(const ScheduleRule& rule, const QDateTime& after,
                                        const std::optional<QDateTime>& lastFiredAt,
                                        const QDateTime& createdAt, const QTimeZone& timeZone);

} // namespace ScheduleGate
