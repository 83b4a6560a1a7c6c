/*
 * Checks the one-line schedule summary against exact strings, varying the entries, the
 * scheduler-running flag and the optional set of known project aliases.
 */
#include <ui/schedules/ScheduleStatusLine.h>

#include <support/Schedules.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ScheduleStatusLine, WithoutKnownProjectsCountsEveryProject)
{
    ScheduleEntry entry = dailySchedule({.name = u"n"_s, .alias = u"web"_s, .prompt = u"run the tests"_s});
    entry.profile.permissionRaw = u"full"_s;
    EXPECT_EQ(scheduleStatusLine({entry}, true, std::nullopt),
              u"반복 작업: 1개 활성 · ⚠️ Full access 1개"_s);
    // An empty set is not nullopt: no alias is known, so the entry leaves both the active count
    // and the full-access warning.
    EXPECT_EQ(scheduleStatusLine({entry}, true, QSet<QString>{}), u"반복 작업: 0개 활성"_s);
    EXPECT_EQ(scheduleStatusLine({}, false, std::nullopt),
              u"반복 작업: ⚠️ 스케줄러 멈춤(0개 대기)"_s);
}

TEST(ScheduleStatusLine, CountsRunnableEntriesOfKnownProjects)
{
    auto entry = [](const QString& alias, const QString& permission, bool enabled = true) {
        ScheduleEntry e = dailySchedule({.name = u"n"_s, .alias = alias, .prompt = u"run the tests"_s});
        e.profile.permissionRaw = permission;
        e.isEnabled = enabled;
        return e;
    };
    // Only the first two count: "gone" is not a known alias, the fourth is disabled and "nonsense"
    // is no runnable permission.
    const QList<ScheduleEntry> schedules = {entry(u"web"_s, u"full"_s), entry(u"web"_s, u"plan"_s),
                                            entry(u"gone"_s, u"full"_s), entry(u"web"_s, u"full"_s, false),
                                            entry(u"web"_s, u"nonsense"_s)};
    const QSet<QString> known{u"web"_s};
    EXPECT_EQ(scheduleStatusLine(schedules, true, known),
              u"반복 작업: 2개 활성 · ⚠️ Full access 1개"_s);
    // The same two entries now count as waiting, and the full-access part is dropped although one
    // has it.
    EXPECT_EQ(scheduleStatusLine(schedules, false, known),
              u"반복 작업: ⚠️ 스케줄러 멈춤(2개 대기)"_s);
    EXPECT_EQ(scheduleStatusLine({entry(u"web"_s, u"plan"_s)}, true, known), u"반복 작업: 1개 활성"_s);
}
