#pragma once
// A schedule's timing rule as stored, not yet validated; only `kind` is required.

#include "runtime/schedules/ScheduleRunOutcome.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <optional>

struct ScheduleRuleSpec {
    QString kind;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> weekday;
    std::optional<int> everyHours;
    std::optional<QString> afterScheduleID;
    std::optional<QStringList> afterOutcomes;
    std::optional<int> maxRunsPerDay;

    bool operator==(const ScheduleRuleSpec&) const = default;

    static constexpr int maxRunsPerDayLimit = 24;

    // Why an after-run rule is not valid; none for a valid one or another kind.
    std::optional<QString> eventRuleIssue() const;

    static ScheduleRuleSpec afterRun(std::optional<QUuid> after,
                                     const QList<ScheduleRunOutcome::Kind>& outcomes, int maxRunsPerDay);

    QJsonObject toJson() const;
    static std::expected<ScheduleRuleSpec, QString> fromJson(const QJsonObject& object);
};
