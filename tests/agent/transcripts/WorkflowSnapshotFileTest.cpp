// Finished workflow runs read back from the CLI's snapshot files beside a transcript.

#include <agent/transcripts/WorkflowSnapshotFile.h>

#include "agent/QtPrinters.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks how a folder of JSON snapshot files turns into restored background tasks. The tests write
// files through the fixture into a temporary home, give them chosen modification times, then call
// restore once on the folder and compare the tasks and the skipped count. Those times decide order
// and cut-off, so a test that reads tasks by index has to space its files apart. The base document
// is a complete finished run, and a test changes just the keys it is about.
const QDateTime kTen(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC);

// Builds the finished run the tests start from. Keys in `extra` replace or add to the defaults,
// and `without` takes keys away.
QJsonObject snapshot(const QString& taskId, const QJsonObject& extra = {}, const QStringList& without = {})
{
    QJsonObject o{
        {u"taskId"_s, taskId},
        {u"runId"_s, u"wf_run"_s},
        {u"status"_s, u"completed"_s},
        {u"summary"_s, u"  Reviewed three modules  "_s},
        {u"workflowName"_s, u"review"_s},
        {u"durationMs"_s, 61000},
        {u"totalTokens"_s, 5400},
        {u"totalToolCalls"_s, 12},
        {u"workflowProgress"_s,
         QJsonArray{QJsonObject{{u"type"_s, u"workflow_phase"_s}, {u"index"_s, 1}, {u"title"_s, u"Read"_s}},
                    QJsonObject{{u"type"_s, u"workflow_agent"_s},
                                {u"index"_s, 1},
                                {u"phaseIndex"_s, 1},
                                {u"label"_s, u"reader"_s},
                                {u"state"_s, u"done"_s},
                                {u"tokens"_s, 5400}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    // Removal comes last, so a key named in both `extra` and `without` ends up absent.
    for (const QString& key : without)
        o.remove(key);
    return o;
}

struct SnapshotTest : ::testing::Test {
    TempHome home;
    // Built from `home`, which therefore has to stay declared above it: members are initialised in
    // declaration order.
    QString dir = home.path() + u"/.claude/projects/-p/s1/workflows"_s;

    SnapshotTest() { QDir().mkpath(dir); }

    // Writes the bytes as they are, so a test can also store what is not JSON, and returns the
    // full path, which the link test needs as its target.
    QString write(const QString& name, const QByteArray& bytes, const QDateTime& modified = kTen) const
    {
        QFile f(dir + u'/' + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        // The buffered bytes must reach the file before its time is set. Written later, on close,
        // they would move the modification time to now and spoil the order the tests rely on.
        f.flush();
        f.setFileTime(modified, QFileDevice::FileModificationTime);
        return f.fileName();
    }
    QString write(const QString& name, const QJsonObject& doc, const QDateTime& modified = kTen) const
    {
        return write(name, QJsonDocument(doc).toJson(QJsonDocument::Compact), modified);
    }
    QStringList ids(const WorkflowSnapshotFile::Restored& r) const
    {
        QStringList out;
        for (const auto& t : r.tasks)
            out << t.id;
        return out;
    }
};

} // namespace

TEST_F(SnapshotTest, RestoredOldestFirstWithTheirTable)
{
    // Noon is written first, so the expected order cannot come from the order of writing.
    write(u"c.json"_s, snapshot(u"noon"_s), kTen.addSecs(7200));
    write(u"a.json"_s, snapshot(u"ten"_s), kTen);
    write(u"b.json"_s, snapshot(u"eleven"_s), kTen.addSecs(3600));
    const auto r = WorkflowSnapshotFile::restore(dir);
    EXPECT_EQ(ids(r), (QStringList{u"ten"_s, u"eleven"_s, u"noon"_s}));
    EXPECT_EQ(r.skipped, 0);
    const BackgroundTask& t = r.tasks[0];
    EXPECT_EQ(t.type, u"agent"_s);
    EXPECT_EQ(t.status, BackgroundTask::Status::completed);
    // The snapshot's summary arrives as the task's description, with the two spaces at both ends
    // trimmed, while the task's own summary stays unset.
    EXPECT_EQ(t.description, u"Reviewed three modules"_s);
    EXPECT_EQ(t.summary, std::nullopt);
    EXPECT_EQ(t.toolUseId, std::nullopt);
    EXPECT_EQ(t.taskTypeRaw, u"local_workflow"_s);
    EXPECT_EQ(t.workflowName, u"review"_s);
    EXPECT_EQ(t.durationMs, 61000);
    EXPECT_EQ(t.totalTokens, 5400);
    EXPECT_EQ(t.toolUses, 12);
    EXPECT_TRUE(t.isRestored);
    ASSERT_TRUE(t.progress.has_value());
    EXPECT_EQ(t.progress->phases.size(), 1);
    EXPECT_EQ(t.progress->agents.size(), 1);
    EXPECT_EQ(t.progress->totalTokens(), 5400);
}

TEST_F(SnapshotTest, OnlyTheTwentyNewestAreConsidered)
{
    // File i is i minutes after ten. With 25 files the newest twenty are i = 5 to 24, so t5 comes
    // first and t24 last, and the five older ones count as skipped.
    for (int i = 0; i < 25; ++i)
        write(u"s%1.json"_s.arg(i), snapshot(u"t%1"_s.arg(i)), kTen.addSecs(60 * i));
    const auto r = WorkflowSnapshotFile::restore(dir);
    ASSERT_EQ(r.tasks.size(), 20);
    EXPECT_EQ(r.tasks.first().id, u"t5"_s);
    EXPECT_EQ(r.tasks.last().id, u"t24"_s);
    EXPECT_EQ(r.skipped, 5);
}

TEST_F(SnapshotTest, UnusableSnapshotsAreSkippedAndCounted)
{
    // Seven files, one defect or more in each: a status that is not finished, progress missing,
    // progress empty, text that does not parse, 5 MiB of blanks, a duration with a fraction, and
    // an agent entry whose index is text. Each has to add one to the count and none may yield a
    // task.
    write(u"running.json"_s, snapshot(u"r"_s, {{u"status"_s, u"running"_s}}));
    write(u"noprogress.json"_s, snapshot(u"n"_s, {}, {u"workflowProgress"_s}));
    write(u"empty.json"_s, snapshot(u"e"_s, {{u"workflowProgress"_s, QJsonArray{}}}));
    write(u"garbage.json"_s, QByteArray("not json"));
    write(u"huge.json"_s, QByteArray(5 * 1024 * 1024, ' '));
    write(u"fraction.json"_s, snapshot(u"f"_s, {{u"durationMs"_s, 12.5}}));
    write(u"badentry.json"_s,
          snapshot(u"b"_s, {{u"workflowProgress"_s, QJsonArray{QJsonObject{{u"type"_s, u"workflow_agent"_s},
                                                                           {u"index"_s, u"one"_s}}}}}));
    const auto r = WorkflowSnapshotFile::restore(dir);
    EXPECT_TRUE(r.tasks.isEmpty()) << ids(r).join(u',').toStdString();
    EXPECT_EQ(r.skipped, 7);
}

TEST_F(SnapshotTest, FoldersHiddenFilesLinksAndOtherNamesAreNeitherRestoredNorCounted)
{
    // A folder can carry the .json ending too, so the name alone does not make an entry a
    // snapshot.
    QDir().mkpath(dir + u"/x.json"_s);
    write(u".y.json"_s, snapshot(u"hidden"_s));
    const QString real = write(u"real.json"_s, snapshot(u"real"_s));
    // The link points at a snapshot that is itself restored. Following it would list the same run
    // twice.
    QFile::link(real, dir + u"/link.json"_s);
    write(u"notes.txt"_s, snapshot(u"txt"_s));
    write(u"old.json.bak"_s, snapshot(u"bak"_s));
    const auto r = WorkflowSnapshotFile::restore(dir);
    EXPECT_EQ(ids(r), QStringList{u"real"_s});
    EXPECT_EQ(r.skipped, 0);
    // A folder that does not exist gives the same result as a default-built one: no tasks and
    // nothing skipped.
    EXPECT_EQ(WorkflowSnapshotFile::restore(dir + u"/missing"_s), WorkflowSnapshotFile::Restored{});
}

TEST_F(SnapshotTest, StartTimesIdsAndNames)
{
    // 1717228800000 in milliseconds. JSON numbers are doubles, which hold a whole number of this
    // size exactly.
    const qint64 ms2024 = QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    // Both times are present and disagree, which shows that a usable startTime wins over the
    // timestamp.
    write(u"1.json"_s,
          snapshot(u"ms"_s, {{u"startTime"_s, double(ms2024)}, {u"timestamp"_s, u"2020-01-01T00:00:00Z"_s}}),
          kTen);
    // The same moment in seconds, 1717228800, is not accepted as a start time, so the timestamp is
    // used, down to its 678 milliseconds.
    write(u"2.json"_s,
          snapshot(u"secs"_s, {{u"startTime"_s, double(ms2024 / 1000)},
                               {u"timestamp"_s, u"2025-01-02T03:04:05.678Z"_s}}),
          kTen.addSecs(1));
    write(u"3.json"_s, snapshot(u"none"_s), kTen.addSecs(2));
    // Without a taskId the runId becomes the task's id.
    write(u"4.json"_s, snapshot(QString(), {{u"runId"_s, u"r1"_s}}, {u"taskId"_s}), kTen.addSecs(3));
    // With neither id the task gets a generated UUID, so the test checks its form and not its
    // value. The name of 250 letters is cut to 200 plus an ellipsis, and a missing summary leaves
    // the description empty.
    write(u"5.json"_s,
          snapshot(QString(), {{u"workflowName"_s, QString(250, u'w')}},
                   {u"taskId"_s, u"runId"_s, u"summary"_s}),
          kTen.addSecs(4));
    const auto r = WorkflowSnapshotFile::restore(dir);
    // The files are one second apart, so index 0 to 4 below matches 1.json to 5.json. The count is
    // asserted first because the lines after it index into the list.
    ASSERT_EQ(r.tasks.size(), 5);
    EXPECT_EQ(r.tasks[0].startedAt.toMSecsSinceEpoch(), ms2024);
    EXPECT_EQ(r.tasks[1].startedAt, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
    EXPECT_EQ(r.tasks[2].startedAt.date(), QDate(1, 1, 1)) << "no start: the distant past";
    EXPECT_EQ(r.tasks[3].id, u"r1"_s);
    EXPECT_FALSE(QUuid::fromString(r.tasks[4].id).isNull()) << r.tasks[4].id.toStdString();
    EXPECT_EQ(r.tasks[4].workflowName, QString(200, u'w') + u"…"_s);
    EXPECT_EQ(r.tasks[4].description, QString());
}
