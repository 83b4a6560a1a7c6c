#pragma once
// How a scheduled run starts the agent: model, effort and permission as raw texts, a cost cap and the
// models it may fall back to.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

struct ScheduleRunProfile {
    QString modelRaw = QStringLiteral("opus");
    QString effortRaw = QStringLiteral("medium");
    QString permissionRaw = QStringLiteral("acceptEdits");
    std::optional<double> maxBudgetUSD;
    std::optional<QStringList> fallbackModels;

    bool operator==(const ScheduleRunProfile&) const = default;

    // The fallback models that would not survive the comma-joined command-line argument.
    QStringList unsafeFallbackModels() const;

    QJsonObject toJson() const;
    static std::expected<ScheduleRunProfile, QString> fromJson(const QJsonObject& object);
};
