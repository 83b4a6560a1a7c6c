#pragma once
// A sub-agent or background job of the CLI, as the background panel shows it.

#include "WorkflowProgress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

struct BackgroundTask {
    enum class Status { running, completed, failed };

    static constexpr qsizetype kActivityLogLimit = 200;

    QString id;
    std::optional<QString> toolUseId;
    QString type = QStringLiteral("agent");
    QString description;
    Status status = Status::running;
    QStringList activityLog;
    std::optional<QString> summary;
    std::optional<QString> outputFile;
    QDateTime startedAt;
    std::optional<qint64> totalTokens;
    std::optional<qint64> toolUses;
    std::optional<qint64> durationMs;
    std::optional<QString> taskTypeRaw;
    std::optional<QString> workflowName;
    std::optional<WorkflowProgress> progress;
    qint64 activityOverflow = 0;
    bool isRestored = false;

    bool operator==(const BackgroundTask&) const = default;

    // Skips a line equal to the last one; keeps the newest 200 and counts the ones dropped.
    void appendActivity(const QString& line);

    // The stored form of a task summary: trimmed, at most 4000 user-perceived characters followed by a note
    // of how many were cut; none when blank.
    static std::optional<QString> clippedSummary(const QString& text);

    static QString statusRawValue(Status status);
    static std::optional<Status> statusFromRawValue(const QString& raw);
};
