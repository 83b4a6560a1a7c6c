/*
 * Keeps a task's activity log bounded, shortens its summary and maps its status to text and back.
 */
#include "BackgroundTask.h"

#include "agent/text/GraphemeText.h"

namespace {
constexpr qsizetype kSummaryLimit = 4000;
}

void BackgroundTask::appendActivity(const QString& line)
{
    if (!activityLog.isEmpty() && activityLog.constLast() == line)
        return;
    activityLog.append(line);
    // A full log of 200 lines that gains one has an excess of 1: the oldest line goes and
    // activityOverflow rises by 1.
    const qsizetype excess = activityLog.size() - kActivityLogLimit;
    if (excess > 0) {
        activityLog.remove(0, excess);
        activityOverflow += excess;
    }
}

std::optional<QString> BackgroundTask::clippedSummary(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Counted after trimming, in graphemes: 4010 of them give the first 4000 and a note saying 10.
    const qsizetype length = GraphemeText::count(trimmed);
    if (length <= kSummaryLimit)
        return trimmed;
    return GraphemeText::left(trimmed, kSummaryLimit) + QStringLiteral("\n… (이후 ") +
           QString::number(length - kSummaryLimit) + QStringLiteral("자 생략)");
}

QString BackgroundTask::statusRawValue(Status status)
{
    switch (status) {
    case Status::running:
        return QStringLiteral("running");
    case Status::completed:
        return QStringLiteral("completed");
    case Status::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<BackgroundTask::Status> BackgroundTask::statusFromRawValue(const QString& raw)
{
    // Searches through statusRawValue, so each spelling exists once; a new status must be added to
    // this list too.
    for (const Status status : {Status::running, Status::completed, Status::failed}) {
        if (statusRawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}
