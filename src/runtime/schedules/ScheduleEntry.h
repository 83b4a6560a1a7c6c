#pragma once
// One recurring unattended run: the prompt, the project, the timing rule, how the agent starts, and the
// state carried between runs.

#include "runtime/schedules/ScheduleRunOutcome.h"
#include "runtime/schedules/ScheduleRunProfile.h"
#include "runtime/schedules/StoredScheduleRule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <optional>

struct ScheduleEntry {
    QUuid id;
    QString name;
    QString alias;
    QString prompt;
    ScheduleRuleSpec rule;
    ScheduleRunProfile profile;
    QStringList allowedTools;
    bool isEnabled = true;
    bool usesRemoteControl = false;
    std::optional<QDateTime> lastFiredAt;
    std::optional<QString> lastRemoteSessionId;
    std::optional<ScheduleRunOutcome> lastOutcome;
    QList<QDateTime> recentEventFires;
    std::optional<QString> timeZoneID;
    QDateTime createdAt;

    bool operator==(const ScheduleEntry&) const = default;

    // Allowed-tool rules that would reach the agent's command line as a flag or break the argument.
    QStringList unsafeAllowedTools() const;
    // Why an enabled entry cannot run; none for a switched-off entry.
    std::optional<QString> disabledReason() const;

    QJsonObject toJson() const;
    // Missing keys take their defaults: a new id, and `readAt` as the creation time.
    static std::expected<ScheduleEntry, QString> fromJson(const QJsonObject& object, const QDateTime& readAt);
};
