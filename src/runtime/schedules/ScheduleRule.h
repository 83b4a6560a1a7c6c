#pragma once
// A validated timing rule: a clock time every day, on weekdays or once a week, every N hours, or after
// a run of this or another schedule has finished.

#include "runtime/schedules/ScheduleRunOutcome.h"
#include "runtime/schedules/StoredScheduleRule.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <set>
#include <type_traits>
#include <variant>

class ScheduleRule {
public:
    struct Daily {
        int hour = 0;
        int minute = 0;
        bool operator==(const Daily&) const = default;
    };
    // Monday to Friday.
    struct Weekdays {
        int hour = 0;
        int minute = 0;
        bool operator==(const Weekdays&) const = default;
    };
    struct Weekly {
        int weekday = 1; // 1 = Sunday … 7 = Saturday
        int hour = 0;
        int minute = 0;
        bool operator==(const Weekly&) const = default;
    };
    struct EveryHours {
        int hours = 1;
        bool operator==(const EveryHours&) const = default;
    };
    struct AfterRun {
        std::optional<QUuid> source; // none: the entry itself
        std::set<ScheduleRunOutcome::Kind> outcomes;
        int maxRunsPerDay = 1;
        bool operator==(const AfterRun&) const = default;
    };
    using Value = std::variant<Daily, Weekdays, Weekly, EveryHours, AfterRun>;

    template <typename Case>
    requires std::is_constructible_v<Value, Case> ScheduleRule(Case rule) : m_value(std::move(rule)) {}

    // None when the stored rule is not valid.
    static std::optional<ScheduleRule> fromSpec(const ScheduleRuleSpec& stored);

    // The only outcomes that after-run rules may wait for, in their order.
    static const QList<ScheduleRunOutcome::Kind>& chainableOutcomes();
    // 1 = "일" … 7 = "토"; "?" otherwise.
    static QString weekdayName(int weekday);

    const Value& value() const { return m_value; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }

    QString summary() const;

    bool operator==(const ScheduleRule&) const = default;

private:
    Value m_value;
};
