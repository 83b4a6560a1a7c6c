/*
 * Turns a folder of JSON snapshots into finished background tasks. restore() lists the candidates,
 * sorts them newest first to apply the file limit, and passes each one's bytes to taskFromFile(),
 * which decodes them and accepts only completed runs with usable progress. A candidate that fails
 * at any step is counted as skipped and does not stop the others. The tasks are then put in order
 * of file modification time, not of the start time stored in them.
 */
#include "WorkflowSnapshotFile.h"

#include "agent/session/WorkflowProgress.h"
#include "agent/stream/InternetDateTime.h"
#include "agent/stream/JsonFieldReader.h"
#include "agent/text/GraphemeText.h"

#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>

namespace {

using Field = QLatin1StringView;

// Year 1 in UTC stands for an unknown time, so a candidate without a modification time sorts
// behind those with a present-day one.
QDateTime unknownStart()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

struct Document {
    std::optional<QString> runId;
    std::optional<QString> taskId;
    std::optional<QString> status;
    std::optional<QString> timestamp;
    std::optional<double> startTime;
    std::optional<qint64> durationMs;
    std::optional<qint64> totalTokens;
    std::optional<qint64> totalToolCalls;
    std::optional<QString> summary;
    std::optional<QString> workflowName;
    std::optional<QList<WorkflowProgress::Entry>> workflowProgress;
};

std::optional<Document> decode(const QByteArray& bytes)
{
    JsonTape tape;
    // The tape's first entry is the root value, so a valid document that is an array or a bare
    // string is refused too.
    if (tape.parse(bytes) != JsonTape::Error::none || tape.at(0).type != JsonTape::Type::object)
        return std::nullopt;
    JsonFieldReader r(tape);
    Document d;
    d.runId = r.text(Field("runId"));
    d.taskId = r.text(Field("taskId"));
    d.status = r.text(Field("status"));
    d.timestamp = r.text(Field("timestamp"));
    d.startTime = r.number(Field("startTime"));
    d.durationMs = r.integer(Field("durationMs"));
    d.totalTokens = r.integer(Field("totalTokens"));
    d.totalToolCalls = r.integer(Field("totalToolCalls"));
    d.summary = r.text(Field("summary"));
    d.workflowName = r.text(Field("workflowName"));
    d.workflowProgress = r.objectList(Field("workflowProgress"), WorkflowProgress::readEntry);
    // Failure is asked for once, after all the reads; it discards the whole document, not just one
    // field.
    if (r.failed())
        return std::nullopt;
    return d;
}

// Milliseconds between 2001 and 2096 only; a value in seconds lies below and falls back to "timestamp".
std::optional<QDateTime> startDate(const Document& d)
{
    if (d.startTime && std::isfinite(*d.startTime) && *d.startTime >= 1e12 && *d.startTime <= 4e12)
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*d.startTime)), Qt::UTC);
    if (d.timestamp)
        return InternetDateTime::parse(*d.timestamp);
    return std::nullopt;
}

std::optional<BackgroundTask> taskFromFile(const QByteArray& bytes)
{
    // restore() reads one byte past the limit, so a file that grew after its size was taken, or
    // whose size was never known, is caught here instead of being parsed cut short.
    if (bytes.size() > WorkflowSnapshotFile::kMaxFileBytes)
        return std::nullopt;
    const std::optional<Document> d = decode(bytes);
    // A missing status compares unequal as well, so it is refused like any other status.
    if (!d || d->status != QLatin1String("completed") || !d->workflowProgress)
        return std::nullopt;
    const std::optional<WorkflowProgress> progress = WorkflowProgress::make(*d->workflowProgress);
    if (!progress)
        return std::nullopt;
    BackgroundTask task;
    // Without either id a random one is made, which differs on each restore of the same file.
    task.id = d->taskId ? *d->taskId : d->runId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    task.type = QStringLiteral("agent");
    task.description = BackgroundTask::clippedSummary(d->summary.value_or(QString())).value_or(QString());
    task.status = BackgroundTask::Status::completed;
    task.startedAt = startDate(*d).value_or(unknownStart());
    task.totalTokens = d->totalTokens;
    task.toolUses = d->totalToolCalls;
    task.durationMs = d->durationMs;
    task.taskTypeRaw = QStringLiteral("local_workflow");
    if (d->workflowName)
        task.workflowName = GraphemeText::clip(*d->workflowName, WorkflowSnapshotFile::kMaxWorkflowName);
    task.progress = progress;
    task.activityOverflow = 0;
    task.isRestored = true;
    return task;
}

struct Candidate {
    QString path;
    QDateTime modified;
    qint64 size = 0;
};

// Visible ".json" entries not known to be something other than a regular file (links are not).
std::optional<QList<Candidate>> candidates(const QString& directory)
{
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return std::nullopt;
    QList<Candidate> out;
    while (const dirent* ent = ::readdir(dir)) {
        const QString name = QFile::decodeName(ent->d_name);
        // Only the last suffix counts, and case matters: "a.old.json" passes, "a.json.bak" and
        // "a.JSON" do not.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (name.startsWith(u'.') || dot < 0 || name.mid(dot + 1) != QLatin1String("json"))
            continue;
        Candidate c{directory + u'/' + name, unknownStart(), 0};
        struct stat st {};
        // When lstat fails the entry stays, with unknown time and size 0, so it still ends up
        // restored or counted as skipped.
        if (::lstat(QFile::encodeName(c.path).constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                continue;
            // Seconds and nanoseconds join into milliseconds: 1700000000 s and 250000000 ns give
            // 1700000000250.
            c.modified = QDateTime::fromMSecsSinceEpoch(
                qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
            c.size = st.st_size;
        }
        out.append(c);
    }
    ::closedir(dir);
    return out;
}

} // namespace

namespace WorkflowSnapshotFile {

Restored restore(const QString& directory)
{
    std::optional<QList<Candidate>> files = candidates(directory);
    if (!files)
        return {};
    std::stable_sort(files->begin(), files->end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    Restored result;
    QList<std::pair<BackgroundTask, QDateTime>> kept;
    for (qsizetype i = 0; i < files->size(); ++i) {
        const Candidate& c = files->at(i);
        // The index counts candidates, not successes, so an unusable file among the newest 20
        // takes up a place: of 25 candidates with 2 unusable among those 20, 18 are restored and 7
        // skipped.
        if (i >= kMaxFiles || c.size > kMaxFileBytes) {
            ++result.skipped;
            continue;
        }
        QFile file(c.path);
        if (!file.open(QIODevice::ReadOnly)) {
            ++result.skipped;
            continue;
        }
        const std::optional<BackgroundTask> task = taskFromFile(file.read(kMaxFileBytes + 1));
        if (!task) {
            ++result.skipped;
            continue;
        }
        kept.append({*task, c.modified});
    }
    // Sorted again instead of reversed, so files with equal times keep their relative order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [task, modified] : kept)
        result.tasks.append(task);
    return result;
}

} // namespace WorkflowSnapshotFile
