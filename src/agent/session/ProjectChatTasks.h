#pragma once
// What the stream does to a session's background work, as pure operations on its task list: subagents
// registered by their tool call, their activity logged, their results finishing them, and the CLI's task
// records creating and updating tasks. ProjectChat calls them and publishes the list they change.

#include "BackgroundTask.h"
#include "agent/stream/StreamLine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ProjectChatTasks {

// One line for a tool call: the summary of an object input, else the tool's name.
QString activitySummary(const QString& name, const std::optional<JSONValue>& input);
// Tasks restored from an earlier session; live ones go when a new child starts.
QList<BackgroundTask> keepingRestored(const QList<BackgroundTask>& tasks);
BackgroundTask::Status subagentStatus(const std::optional<QString>& subtype,
                                      const std::optional<QString>& status);
// Counters, task type, workflow name and progress of a task record, where present.
void applyBackgroundDetail(const StreamLine& record, BackgroundTask& task);

// Each returns whether it changed `tasks`.
bool registerSubagent(QList<BackgroundTask>& tasks, const StreamContent& block, const QDateTime& now);
bool logSubagentActivity(QList<BackgroundTask>& tasks, const QString& parentToolUseId,
                         const StreamLine& record);
bool finalizeSubagents(QList<BackgroundTask>& tasks, const QList<StreamContent>& blocks);
// Whether a task record says its task runs in the background (itself, or in what it changed).
bool isBackgrounded(const StreamLine& record);
// A finished task goes back to running only when the record says it was moved to the background: the
// answer to its call ended nothing.
bool applyTaskRecord(QList<BackgroundTask>& tasks, const StreamLine& record, const QDateTime& now);
// The child that ran the live tasks has ended: whatever still counted as running failed with it.
// Restored tasks belong to no child of this session and are left as they are.
bool failLiveTasks(QList<BackgroundTask>& tasks);

} // namespace ProjectChatTasks
