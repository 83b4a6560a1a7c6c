#pragma once
// The result of one scheduled run, or of an occasion that was missed or held back, with its Korean line.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

struct ScheduleRunOutcome {
    // stopped: the run was cut short at the user's word (vorn quit under it), not by a fault of its own.
    enum class Kind { succeeded, failed, skipped, timedOut, handedOff, stopped };

    // Any text is kept as it was read, so an outcome of a newer kind survives a save.
    QString kindRaw;
    std::optional<int> deniedTools;
    std::optional<QString> reason;
    std::optional<QDateTime> at;
    // Something the user should know that does not change the outcome: a report that could not be relayed.
    std::optional<QString> note = std::nullopt;

    bool operator==(const ScheduleRunOutcome&) const = default;

    static std::optional<Kind> kindFromRawValue(const QString& raw);
    static QString rawValue(Kind kind);

    QString summary() const;

    QJsonObject toJson() const;
    static std::expected<ScheduleRunOutcome, QString> fromJson(const QJsonObject& object);
};
