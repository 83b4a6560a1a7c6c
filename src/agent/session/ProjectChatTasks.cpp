/*
 * Turns stream records into edits of a task list that the caller owns; nothing is kept here
 * between calls. A subagent can enter through its tool call or through a task record, gathers
 * activity lines while it runs, and is settled by its tool result, by a task record or by the end
 * of the child. Tasks are found by comparing tool call ids and task ids, so both must survive an
 * update for later records to reach the same entry. The editing functions that find a task return
 * true once they have written to it, even if the new values equal the old ones.
 */
#include "ProjectChatTasks.h"

#include "ToolActivity.h"

#include <QJsonObject>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// A key that is missing or holds a number, object or null gives nullopt, while an empty string
// counts as present.
std::optional<QString> textField(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// Position of the first task that `matches`. Index based: iterators of an implicitly shared list may be
// invalidated by the detach that begin() triggers.
template <typename Match> std::optional<qsizetype> findTask(const QList<BackgroundTask>& tasks, Match matches)
{
    // The first match wins: if two entries share an id, the one nearer the front of the list takes
    // the update.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        if (matches(tasks.at(i)))
            return i;
    return std::nullopt;
}

// Defined as "not running", so a status added to the enum later counts as final here unless this
// test changes.
bool isFinished(BackgroundTask::Status status)
{
    return status != BackgroundTask::Status::running;
}

// A field of a task record, or else of what its "task_updated" record says changed.
template <typename T>
std::optional<T> recordOrPatch(const std::optional<T>& own, std::optional<T> StreamPatch::*field,
                               const StreamLine& record)
{
    // The record's own value wins, even when it is false or empty; the patch is consulted only
    // when the record has no value at all.
    return own ? own : (record.patch ? (*record.patch).*field : std::nullopt);
}

} // namespace

QString ProjectChatTasks::activitySummary(const QString& name, const std::optional<JSONValue>& input)
{
    if (!input || !input->isObject())
        return name;
    const QJsonObject object = input->toObject();
    // The lookup holds `object` by reference, which works because summaryLine calls it before
    // returning. Values that are not text come back as nullopt, so the next key in the priority
    // order is tried.
    return ToolActivity::summaryLine(name, [&object](const QString& key) { return textField(object, key); });
}

QList<BackgroundTask> ProjectChatTasks::keepingRestored(const QList<BackgroundTask>& tasks)
{
    QList<BackgroundTask> kept;
    for (const BackgroundTask& t : tasks)
        if (t.isRestored)
            kept.append(t);
    return kept;
}

BackgroundTask::Status ProjectChatTasks::subagentStatus(const std::optional<QString>& subtype,
                                                        const std::optional<QString>& status)
{
    // The words are compared exactly, and an absent status equals none of them, so both an unknown
    // and a missing word fall through to the subtype.
    if (status == u"completed"_s || status == u"success"_s || status == u"done"_s)
        return BackgroundTask::Status::completed;
    if (status == u"failed"_s || status == u"error"_s)
        return BackgroundTask::Status::failed;
    // A notification without a known word still means the task is over: "task_notification" with
    // no status gives completed, while "task_updated" with no status gives running.
    return subtype == u"task_notification"_s ? BackgroundTask::Status::completed
                                             : BackgroundTask::Status::running;
}

void ProjectChatTasks::applyBackgroundDetail(const StreamLine& record, BackgroundTask& task)
{
    // Each counter is copied only when present, so a record that carries just a duration leaves
    // the earlier token and tool counts in place.
    if (record.usage) {
        if (record.usage->totalTokens)
            task.totalTokens = record.usage->totalTokens;
        if (record.usage->toolUses)
            task.toolUses = record.usage->toolUses;
        if (record.usage->durationMs)
            task.durationMs = record.usage->durationMs;
    }
    if (record.taskType)
        task.taskTypeRaw = record.taskType;
    if (record.workflowName)
        task.workflowName = record.workflowName;
    // A usable report replaces the whole progress rather than merging into it. One that yields no
    // phase and no agent gives nullopt, and the earlier progress stays.
    if (record.workflowProgress)
        if (auto progress = WorkflowProgress::make(*record.workflowProgress))
            task.progress = std::move(progress);
}

bool ProjectChatTasks::registerSubagent(QList<BackgroundTask>& tasks, const StreamContent& block,
                                        const QDateTime& now)
{
    // The id is required because the later tool result can be tied to the task only through it.
    if ((block.name != u"Task"_s && block.name != u"Agent"_s) || !block.id)
        return false;
    QString kind = u"agent"_s;
    QString description;
    if (block.input && block.input->isObject()) {
        const QJsonObject input = block.input->toObject();
        kind = textField(input, u"subagent_type"_s).value_or(u"agent"_s);
        // The prompt stands in only when the description is missing or not text.
        description =
            textField(input, u"description"_s).value_or(textField(input, u"prompt"_s).value_or(QString()));
    }
    // A task record may have created the entry before this block is handled, and the same block
    // may come twice. Either way the existing entry is updated, keeping its status and start time,
    // instead of a second one being added.
    if (const auto at = findTask(
            tasks, [&](const BackgroundTask& t) { return t.toolUseId == block.id || t.id == *block.id; })) {
        BackgroundTask& task = tasks[*at];
        task.type = kind;
        // An empty description would erase one that a task record already supplied.
        if (!description.isEmpty())
            task.description = description;
        return true;
    }
    BackgroundTask task;
    // The tool call id serves as the task id for now. Having both fields equal is what later tells
    // applyTaskRecord that it may put the CLI's own task id in its place.
    task.id = *block.id;
    task.toolUseId = block.id;
    task.type = kind;
    task.description = description;
    task.startedAt = now;
    tasks.append(task);
    return true;
}

bool ProjectChatTasks::logSubagentActivity(QList<BackgroundTask>& tasks, const QString& parentToolUseId,
                                           const StreamLine& record)
{
    // Both ids are compared because applyTaskRecord may have replaced the task id by now, leaving
    // only toolUseId equal to the parent id.
    const auto at = findTask(tasks, [&](const BackgroundTask& t) {
        return t.toolUseId == parentToolUseId || t.id == parentToolUseId;
    });
    if (!at || !record.message || !record.message->content)
        return false;
    for (const StreamContent& block : *record.message->content) {
        if (block.type != u"tool_use"_s)
            continue;
        // Only the first "tool_use" block is logged, since the function returns right after it: a
        // record with two calls adds one line.
        tasks[*at].appendActivity(activitySummary(ToolActivity::nameOrFallback(block.name), block.input));
        return true;
    }
    return false;
}

bool ProjectChatTasks::finalizeSubagents(QList<BackgroundTask>& tasks, const QList<StreamContent>& blocks)
{
    bool changed = false;
    for (const StreamContent& block : blocks) {
        if (block.type != u"tool_result"_s || !block.toolUseId)
            continue;
        // Two absent optionals compare equal, so the check above that the block has an id also
        // keeps tasks without a tool call from matching here.
        const auto at =
            findTask(tasks, [&](const BackgroundTask& t) { return t.toolUseId == block.toolUseId; });
        if (!at)
            continue;
        BackgroundTask& task = tasks[*at];
        // A result without an error flag counts as success.
        task.status = block.isError.value_or(false) ? BackgroundTask::Status::failed
                                                    : BackgroundTask::Status::completed;
        // A summary already set, for instance by a task record, is kept; the result text only
        // fills a gap.
        if (!task.summary)
            if (const auto text = block.resultText())
                task.summary = StreamContent::clip(*text);
        changed = true;
    }
    return changed;
}

bool ProjectChatTasks::isBackgrounded(const StreamLine& record)
{
    // Absent in both places reads as false.
    return recordOrPatch(record.isBackgrounded, &StreamPatch::isBackgrounded, record).value_or(false);
}

bool ProjectChatTasks::applyTaskRecord(QList<BackgroundTask>& tasks, const StreamLine& record,
                                       const QDateTime& now)
{
    // The CLI names the tool call that started a task as "tool_use_id" on its task records; without it a
    // subagent would show twice, once from its tool call and once from its task records.
    QStringList ids;
    if (record.parentToolUseId)
        ids << *record.parentToolUseId;
    if (record.toolUseId)
        ids << *record.toolUseId;
    if (record.taskId)
        ids << *record.taskId;
    // Without any id the record could not be tied to a task now or later, so it creates nothing.
    if (ids.isEmpty())
        return false;
    const std::optional<QString> word = recordOrPatch(record.status, &StreamPatch::status, record);
    // A record with no status word, such as one that reports progress, usually comes out as
    // running here, which is why the update below guards finished tasks.
    const BackgroundTask::Status status = subagentStatus(record.subtype, word);
    const std::optional<QString> summary = recordOrPatch(record.summary, &StreamPatch::summary, record);
    const std::optional<QString> outputFile =
        recordOrPatch(record.outputFile, &StreamPatch::outputFile, record);
    const std::optional<QString> plainDescription =
        recordOrPatch(record.description, &StreamPatch::description, record);
    // One shared id is enough, whether it sits in the task's id or in its toolUseId.
    const auto match = findTask(tasks, [&](const BackgroundTask& t) {
        return ids.contains(t.id) || (t.toolUseId && ids.contains(*t.toolUseId));
    });
    if (match) {
        // Worked example: a task with id and toolUseId both "t1" meets a record with toolUseId
        // "t1" and taskId "k9". Its id becomes "k9" and toolUseId stays "t1", so records carrying
        // either one still find it.
        BackgroundTask task = tasks.at(*match);
        // Later records of the task carry only the CLI's task id: the task takes it over from its tool call.
        if (record.taskId && task.toolUseId && task.id == *task.toolUseId)
            task.id = *record.taskId;
        // A finished task stays finished: a late progress record must not hold the child's input open. A
        // command the CLI moved to the background was only answered, not ended, when its call was.
        if (!(isFinished(task.status) && status == BackgroundTask::Status::running) || isBackgrounded(record))
            task.status = status;
        if (record.subagentType)
            task.type = *record.subagentType;
        const std::optional<QString> description =
            record.taskDescription ? record.taskDescription : plainDescription;
        // Empty text is ignored, so an update cannot blank a description the task already has.
        if (description && !description->isEmpty())
            task.description = *description;
        if (record.lastToolName)
            task.appendActivity(*record.lastToolName);
        // When clippedSummary gives nothing, the previous summary stays; a new task below has none
        // to keep and takes the result directly.
        if (summary)
            if (auto clipped = BackgroundTask::clippedSummary(*summary))
                task.summary = std::move(clipped);
        if (outputFile)
            task.outputFile = outputFile;
        // Runs on the copy, so it must come before the copy is stored back in the list.
        applyBackgroundDetail(record, task);
        tasks[*match] = task;
        return true;
    }
    BackgroundTask task;
    // A random id is needed only when the record has just a toolUseId. That id is stored as the
    // task's toolUseId below, so later records still match.
    task.id = record.taskId ? *record.taskId
                            : (record.parentToolUseId ? *record.parentToolUseId
                                                      : QUuid::createUuid().toString(QUuid::WithoutBraces));
    task.toolUseId = record.parentToolUseId ? record.parentToolUseId : record.toolUseId;
    task.type = record.subagentType.value_or(u"agent"_s);
    task.description = record.taskDescription.value_or(plainDescription.value_or(QString()));
    // A task may enter the list already finished, when the first record seen for it is a
    // notification.
    task.status = status;
    if (record.lastToolName)
        task.activityLog << *record.lastToolName;
    if (summary)
        task.summary = BackgroundTask::clippedSummary(*summary);
    task.outputFile = outputFile;
    // This is the time the first record was handled, not a start time taken from the record.
    task.startedAt = now;
    applyBackgroundDetail(record, task);
    tasks.append(task);
    return true;
}

bool ProjectChatTasks::failLiveTasks(QList<BackgroundTask>& tasks)
{
    bool changed = false;
    for (BackgroundTask& task : tasks) {
        // Tasks that already completed or failed keep their outcome, so a second call finds
        // nothing to do and returns false.
        if (task.isRestored || task.status != BackgroundTask::Status::running)
            continue;
        task.status = BackgroundTask::Status::failed;
        changed = true;
    }
    return changed;
}
