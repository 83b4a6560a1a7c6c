#pragma once
// One tool call of the agent as the conversation shows it: name, input summary, clipped output, outcome.

#include <QDateTime>
#include <QString>
#include <optional>

struct ToolActivity {
    enum class Outcome { running, ok, failed };

    QString id;
    QString name;
    QString summary;
    std::optional<QString> output;
    Outcome outcome = Outcome::running;
    QDateTime startedAt;
    std::optional<QDateTime> finishedAt;

    bool operator==(const ToolActivity&) const = default;

    static QString outcomeRawValue(Outcome outcome);
    static std::optional<Outcome> outcomeFromRawValue(const QString& raw);
};
