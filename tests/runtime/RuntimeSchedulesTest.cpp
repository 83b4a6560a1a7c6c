/*
 * Starts a controller on a schedules.json written beforehand and checks what its start, one tick
 * and its stop do with the stored entries and queued signals. The state files must be in place
 * before start, because construction loads no schedules. Results are read from the supervisor, the
 * audit lines and the bytes left on disk.
 */
#include "RuntimeFixture.h"
#include "support/Schedules.h"
#include "support/StoredSchedules.h"

#include <core/process/Clock.h>
#include <runtime/schedules/ScheduleStore.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Created three days back, so a daily 03:00 has already passed since creation at whatever hour the
// test runs.
ScheduleEntry nightlyEntry(const QString& name)
{
    return dailySchedule({.name = name,
                          .alias = u"proj"_s,
                          .prompt = u"점검"_s,
                          .hour = 3,
                          .createdAt = QDateTime::currentDateTimeUtc().addDays(-3)});
}

} // namespace

// The schedules load before the catalog, so a damaged catalog leaves them loaded and the tick running.
TEST(RuntimeSchedules, LoadAtStartEvenWhenTheCatalogIsDamaged)
{
    RuntimeFixture f;
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {nightlyEntry(u"야간 점검"_s)}));
    f.writeState(u"projects.json"_s, "{ damaged");
    Runtime& runtime = f.make();
    EXPECT_TRUE(runtime.scheduleSupervisor().schedules().isEmpty()) << "loaded by start, not by construction";

    runtime.start();

    ASSERT_EQ(runtime.scheduleSupervisor().schedules().size(), 1);
    EXPECT_EQ(runtime.scheduleSupervisor().schedules().first().name, u"야간 점검"_s);
    EXPECT_FALSE(runtime.scheduleSupervisor().scheduleLoadError());
    EXPECT_TRUE(runtime.scheduleSupervisor().scheduleTickRunning());
}

TEST(RuntimeSchedules, DamagedScheduleFileIsReportedAndStartGoesOn)
{
    RuntimeFixture f;
    // This is well-formed JSON, so the load error has to come from decoding the entry, not from
    // parsing the text.
    const QString path = f.writeState(u"schedules.json"_s, R"([{"id": 5}])");
    Runtime& runtime = f.make();

    runtime.start();

    ASSERT_TRUE(runtime.scheduleSupervisor().scheduleLoadError());
    const QStringList lines = f.auditLines();
    // Exactly one extra line, and it comes first; the rest must equal a plain start, which shows
    // the later steps still ran.
    ASSERT_EQ(lines.size(), RuntimeFixture::plainStartLines().size() + 1);
    EXPECT_EQ(lines[0], u"systemError\tSYS ERR schedule: schedules.json 로드 실패 — "_s +
                            *runtime.scheduleSupervisor().scheduleLoadError());
    EXPECT_EQ(lines.mid(1), RuntimeFixture::plainStartLines());
    EXPECT_TRUE(runtime.scheduleSupervisor().schedules().isEmpty());
    // A failed load must leave the user's file byte for byte as it was.
    EXPECT_EQ(TempHome::readFile(path), QByteArray(R"([{"id": 5}])"));
}

TEST(RuntimeSchedules, TickWithoutARunnerConsumesNothing)
{
    RuntimeFixture f;
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {nightlyEntry(u"야간 점검"_s)}));
    Runtime& runtime = f.make();
    runtime.start();
    // Cleared after start, so the tick finds no runner whatever start has set.
    runtime.scheduleSupervisor().scheduleRunner = {};
    const QByteArray before = TempHome::readFile(f.statePath(u"schedules.json"_s));
    runtime.scheduleSupervisor().queueScheduleSignal(
        {QUuid::createUuid(), ScheduleRunOutcome::Kind::succeeded, Clock::now()});

    // A day ahead takes in another 03:00, so the entry has a run time that a tick could consume.
    runtime.scheduleSupervisor().scheduleTick(Clock::now().addDays(1));

    EXPECT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().size(), 1);
    EXPECT_EQ(TempHome::readFile(f.statePath(u"schedules.json"_s)), before);

    runtime.stop();
    EXPECT_TRUE(runtime.scheduleSupervisor().pendingScheduleSignals().isEmpty())
        << "stop drops the signals waiting for a tick";
}
