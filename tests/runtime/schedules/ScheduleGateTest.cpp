/*
 * Checks when a schedule is due and how its times are worked out and shown. decide() gets a rule
 * with the last fire, creation, application start, current time and zone, and answers with fire,
 * missed, suppressed or idle; the tables here feed it fixed instants and compare the answers as
 * text. nextOccurrence() is checked for the coming run, admit() for which due entries may start,
 * and the calendar and zone functions for the local times beneath them. Tests that depend on the
 * system's zone set TZ through ScopedTimeZone, which has to stay alive during the calls it is
 * meant for.
 */
#include <runtime/schedules/ScheduleAdmission.h>
#include <runtime/schedules/ScheduleCalendar.h>
#include <runtime/schedules/ScheduleGate.h>
#include <runtime/schedules/ScheduleTimeZone.h>

#include <runtime/schedules/ScheduleEditorState.h>

#include "ScopedTimeZone.h"
#include "runtime/ScheduleTimes.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = ScheduleRunOutcome::Kind;
using namespace ScheduleGate;

namespace {

// Each of these zones is built on the first call and then shared, so no zone lookup happens while
// global objects are still being set up.
const QTimeZone& berlin()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}
const QTimeZone& seoul()
{
    static const QTimeZone zone("Asia/Seoul");
    return zone;
}
const QTimeZone& utcZone()
{
    // Made from an offset of zero seconds and not from a name, so it does not depend on the zone
    // database.
    static const QTimeZone zone(0);
    return zone;
}

// Turns a decision into text so that a failed check prints the time or reason and not raw bytes.
// Times are converted to UTC first, so one instant expressed in two zones gives the same text. The
// format stops at whole seconds: smaller differences are not noticed.
std::string describe(const Decision& d)
{
    if (const auto* f = std::get_if<Fire>(&d))
        return "fire " + f->at.toUTC().toString(Qt::ISODate).toStdString();
    if (const auto* m = std::get_if<Missed>(&d))
        return "missed " + m->occurrence.toUTC().toString(Qt::ISODate).toStdString();
    if (const auto* s = std::get_if<Suppressed>(&d))
        return "suppressed " + s->reason.toStdString();
    return "idle";
}

struct ClockCase {
    const char* name;
    ScheduleRule rule;
    QTimeZone zone;
    QDateTime now;
    // Unset means the entry has not fired yet.
    std::optional<QDateTime> lastFiredAt;
    QDateTime createdAt;
    QDateTime appStartedAt;
    Decision expected;
};

// Passes no finish signals and no recent fires, so for these rules only the times and the zone can
// decide. The entry id is random because nothing refers to it.
void check(const ClockCase& c)
{
    const Decision d = decide(c.rule, EventInput{QUuid::createUuid(), {}, {}}, c.lastFiredAt, c.createdAt,
                              c.appStartedAt, c.now, c.zone);
    EXPECT_EQ(describe(d), describe(c.expected)) << c.name;
}

// Years before the instants tested here. Used as creation or application start, it takes that
// limit out of play, so a row gives a nearer value only where the limit matters.
const QDateTime longAgo = utc(2020, 1, 1, 0, 0);

} // namespace

TEST(ScheduleGate, ClockRulesAroundTheGraceWindow)
{
    const ScheduleRule nine = ScheduleRule::Daily{9, 0};
    const QDateTime at9 = utc(2026, 12, 10, 9, 0);
    // The grace lasts 120 seconds with the end included, and a late run carries its clock time,
    // not the current one: at 9:01:30 it fires as 9:00. Being within the grace is not enough,
    // since an application started at 9:00:30 was not there at 9:00 and reports a miss. An
    // occurrence must lie before the current time, so at 9:00:00 sharp yesterday's is still
    // judged. A fire at 8:00 uses up that day's run.
    const ClockCase cases[] = {
        {"90 s late fires at the clock time",
         nine,
         utcZone(),
         at9.addSecs(90),
         {},
         longAgo,
         at9.addSecs(-3600),
         Fire{at9}},
        {"exactly 120 s still fires",
         nine,
         utcZone(),
         at9.addSecs(120),
         {},
         longAgo,
         at9.addSecs(-3600),
         Fire{at9}},
        {"121 s is missed", nine, utcZone(), at9.addSecs(121), {}, longAgo, at9.addSecs(-3600), Missed{at9}},
        {"started after the time is missed at once",
         nine,
         utcZone(),
         at9.addSecs(60),
         {},
         longAgo,
         at9.addSecs(30),
         Missed{at9}},
        {"fired today stays idle", nine, utcZone(), at9.addSecs(9 * 3600), at9.addSecs(10), longAgo, longAgo,
         Idle{}},
        {"a fire in the future counts as none", nine, utcZone(), at9.addSecs(30), at9.addDays(3), longAgo,
         longAgo, Fire{at9}},
        // The clock set back a day after today's run: yesterday's time, already past on the clock that
        // stamped the run, is not missed, whether the application started before or after it.
        {"a time before a fire still ahead is not missed", nine, utcZone(), at9.addSecs(3600),
         at9.addDays(1).addSecs(30), longAgo, longAgo, Idle{}},
        {"nor before a start still ahead", nine, utcZone(), at9.addSecs(60), at9.addDays(1).addSecs(30),
         longAgo, at9.addDays(1).addSecs(-3600), Idle{}},
        {"created after today's time waits for tomorrow",
         nine,
         utcZone(),
         at9.addSecs(7200),
         {},
         at9.addSecs(3600),
         longAgo,
         Idle{}},
        {"yesterday's fire does not cover today", nine, utcZone(), at9.addSecs(30), at9.addDays(-1), longAgo,
         longAgo, Fire{at9}},
        {"exactly at the time looks at yesterday", nine, utcZone(), at9, at9.addDays(-1).addSecs(5), longAgo,
         longAgo, Idle{}},
        {"a fire earlier today before the time counts as the same day", nine, utcZone(), at9.addSecs(30),
         at9.addSecs(-3600), longAgo, longAgo, Idle{}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScheduleGate, WeekdaysAndWeeklyInTheEntrysZone)
{
    // 2026-12-12 is a Saturday. Seoul is UTC+9 all year.
    const ScheduleRule weekdays = ScheduleRule::Weekdays{9, 0};
    // The first number is the weekday, counted from 1 for Sunday, so this is Monday at 8:30.
    const ScheduleRule mondays = ScheduleRule::Weekly{2, 8, 30};
    // A weekdays rule looks back one day at most. On Saturday at 8:00 in Seoul that day is Friday,
    // whose run is reported as missed; on Sunday at 8:00 it is Saturday, which has no run, so
    // Friday is not brought up again. A weekly rule goes back to its last weekday: on Tuesday it
    // still reports Monday. Read in Berlin, 23:31 UTC is Monday 0:31, before 8:30, so last week's
    // Monday is judged and found fired.
    const ClockCase cases[] = {
        {"Saturday after its time", weekdays, seoul(), utc(2026, 12, 12, 1, 0), {}, longAgo, longAgo, Idle{}},
        {"Saturday before its time reports Friday",
         weekdays,
         seoul(),
         utc(2026, 12, 11, 23, 0),
         {},
         longAgo,
         utc(2026, 12, 11, 22, 0),
         Missed{utc(2026, 12, 11, 0, 0)}},
        {"Friday fired, Saturday before its time", weekdays, seoul(), utc(2026, 12, 11, 23, 0),
         utc(2026, 12, 11, 0, 0, 20), longAgo, longAgo, Idle{}},
        {"Sunday before its time looks only at Saturday",
         weekdays,
         seoul(),
         utc(2026, 12, 12, 23, 0),
         {},
         longAgo,
         longAgo,
         Idle{}},
        {"Monday 09:00 Seoul is Sunday 00:00 UTC",
         weekdays,
         seoul(),
         utc(2026, 12, 14, 0, 1),
         {},
         longAgo,
         longAgo,
         Fire{utc(2026, 12, 14, 0, 0)}},
        // Monday 08:30 in Seoul is Sunday 23:30 UTC; in Berlin it would still be hours away.
        {"weekly Monday in Seoul", mondays, seoul(), utc(2026, 12, 13, 23, 31), utc(2026, 12, 6, 23, 30),
         longAgo, longAgo, Fire{utc(2026, 12, 13, 23, 30)}},
        {"weekly Monday read in Berlin is last week's", mondays, berlin(), utc(2026, 12, 13, 23, 31),
         utc(2026, 12, 7, 7, 30), longAgo, longAgo, Idle{}},
        {"weekly missed on Tuesday",
         mondays,
         seoul(),
         utc(2026, 12, 15, 0, 0),
         {},
         longAgo,
         longAgo,
         Missed{utc(2026, 12, 13, 23, 30)}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScheduleGate, SameDayIsJudgedInTheEntrysZone)
{
    // Fired at 23:00 Seoul; the 00:30 Seoul time an hour and a half later is the next day there, although
    // both lie on one UTC (and one Berlin) day.
    const ScheduleRule halfPast = ScheduleRule::Daily{0, 30};
    // Both rows share the same instants: last fire 14:00, occurrence 15:30 and current time 15:31
    // UTC. The rule's hour is shifted to suit each zone, so only the place of midnight differs,
    // and that alone makes one fire and the other stay idle.
    const ClockCase cases[] = {
        {"next day in Seoul", halfPast, seoul(), utc(2026, 12, 13, 15, 31), utc(2026, 12, 13, 14, 0), longAgo,
         longAgo, Fire{utc(2026, 12, 13, 15, 30)}},
        {"same day in UTC", ScheduleRule::Daily{15, 30}, utcZone(), utc(2026, 12, 13, 15, 31),
         utc(2026, 12, 13, 14, 0), longAgo, longAgo, Idle{}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScheduleGate, DaylightSavingChangesInBerlin)
{
    // 2026-03-29 02:00 CET jumps to 03:00 CEST (01:00 UTC); 2026-10-25 03:00 CEST falls back to 02:00 CET.
    const ScheduleRule halfPastTwo = ScheduleRule::Daily{2, 30};
    // Weekday 1 is Sunday, the day on which both clock changes fall.
    const ScheduleRule sundays = ScheduleRule::Weekly{1, 2, 30};
    // On the March day 2:30 does not exist and becomes 3:00 CEST, 01:00 UTC; the grace counts from
    // there, so 01:00:30 fires and 01:03 is 180 seconds late and missed. On the October day 2:30
    // comes at 00:30 and again at 01:30 UTC, and only the first is the occurrence. An application
    // started at 01:29 UTC therefore reports the first as missed and does not run at the second,
    // although that is just a minute old.
    const ClockCase cases[] = {
        {"skipped time runs when the clock resumes", halfPastTwo, berlin(), utc(2026, 3, 29, 1, 0, 30),
         utc(2026, 3, 28, 1, 30), longAgo, longAgo, Fire{utc(2026, 3, 29, 1, 0)}},
        {"skipped time is missed after the grace", halfPastTwo, berlin(), utc(2026, 3, 29, 1, 3),
         utc(2026, 3, 28, 1, 30), longAgo, longAgo, Missed{utc(2026, 3, 29, 1, 0)}},
        {"weekly on the skipped Sunday", sundays, berlin(), utc(2026, 3, 29, 1, 1), utc(2026, 3, 22, 1, 30),
         longAgo, longAgo, Fire{utc(2026, 3, 29, 1, 0)}},
        {"just before the jump looks at yesterday", halfPastTwo, berlin(), utc(2026, 3, 29, 0, 59),
         utc(2026, 3, 28, 1, 30), longAgo, longAgo, Idle{}},
        {"first of the repeated times fires", halfPastTwo, berlin(), utc(2026, 10, 25, 0, 31),
         utc(2026, 10, 24, 0, 30), longAgo, longAgo, Fire{utc(2026, 10, 25, 0, 30)}},
        {"the repeat does not fire again", halfPastTwo, berlin(), utc(2026, 10, 25, 1, 31),
         utc(2026, 10, 25, 0, 30, 5), longAgo, longAgo, Idle{}},
        {"started between the two is missed, not run at the repeat", halfPastTwo, berlin(),
         utc(2026, 10, 25, 1, 31), utc(2026, 10, 24, 0, 30), longAgo, utc(2026, 10, 25, 1, 29),
         Missed{utc(2026, 10, 25, 0, 30)}},
        {"summer time day after", halfPastTwo, berlin(), utc(2026, 3, 30, 0, 31), utc(2026, 3, 29, 1, 0),
         longAgo, longAgo, Fire{utc(2026, 3, 30, 0, 30)}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScheduleGate, EveryHours)
{
    const ScheduleRule three = ScheduleRule::EveryHours{3};
    const QDateTime now = utc(2026, 12, 12, 12, 0);
    // The interval counts from the last fire, or from the creation if there is none. These rules
    // have no clock time to miss: one that came due while the application was off fires at once,
    // with the current time. A last fire ahead of the clock is ignored, so the creation an hour
    // ago leaves two of the three hours to wait. A creation ahead of the clock does not delay the
    // first run.
    const ClockCase cases[] = {
        {"created 3 h ago, never fired", three, utcZone(), now, {}, now.addSecs(-3 * 3600), now, Fire{now}},
        {"2 h 59 min after the last fire", three, utcZone(), now, now.addSecs(-(2 * 3600 + 59 * 60)), longAgo,
         longAgo, Idle{}},
        {"3 h after the last fire", three, utcZone(), now, now.addSecs(-3 * 3600), longAgo, longAgo,
         Fire{now}},
        {"created in the future", three, utcZone(), now, {}, now.addSecs(600), longAgo, Fire{now}},
        {"a last fire in the future falls back to creation", three, utcZone(), now, now.addSecs(60),
         now.addSecs(-3600), longAgo, Idle{}},
        {"due while the application was not running", three, utcZone(), now, now.addDays(-2), longAgo,
         now.addSecs(-10), Fire{now}},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(ScheduleGate, AfterRunTriggers)
{
    const QUuid self = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QDateTime now = utc(2026, 12, 12, 12, 0);
    // Places a finish the given number of seconds before the current time, so a larger number
    // means an older signal.
    const auto signal = [&](QUuid source, Kind kind, int secondsAgo) {
        return Signal{source, kind, now.addSecs(-secondsAgo)};
    };
    // An unset source stands for the entry itself, which makes the schedule follow its own runs.
    // The last number is the most fires allowed within 24 hours.
    const ScheduleRule ownChain = ScheduleRule::AfterRun{std::nullopt, {Kind::succeeded}, 3};
    const ScheduleRule watchOther = ScheduleRule::AfterRun{other, {Kind::failed, Kind::timedOut}, 2};
    const ScheduleRule nothing = ScheduleRule::AfterRun{std::nullopt, {}, 3};
    // The reason shown to the user names the cap, here 3, so it fits only the rows whose rule has
    // that cap.
    const QString capped =
        u"최근 24시간에 3회를 채워 연쇄를 멈췄습니다 — 다시 시작하려면 \"지금 실행\"을 누르세요"_s;
    // The newest signal that matches both source and outcome wins, and the fire takes its finish
    // time: with own successes 20 and 10 seconds ago and another entry's 2 seconds ago, the result
    // is 10 seconds ago. The cap is looked at only after a match, so three recent fires without a
    // signal give idle, not suppressed.
    const struct {
        const char* name;
        ScheduleRule rule;
        QList<Signal> finishSignals;
        // Counted against the cap while less than 24 hours old: 80,000 seconds ago counts and
        // 86,400 does not. A fire stamped ahead of the clock counts too, so setting the clock back
        // does not open the cap.
        QList<QDateTime> recentFires;
        Decision expected;
    } cases[] = {
        {"own success", ownChain, {signal(self, Kind::succeeded, 5)}, {}, Fire{now.addSecs(-5)}},
        {"own failure is not in the set", ownChain, {signal(self, Kind::failed, 5)}, {}, Idle{}},
        {"another entry's success", ownChain, {signal(other, Kind::succeeded, 5)}, {}, Idle{}},
        {"empty set matches nothing", nothing, {signal(self, Kind::succeeded, 5)}, {}, Idle{}},
        {"two matches use the newer",
         ownChain,
         {signal(self, Kind::succeeded, 20), signal(other, Kind::succeeded, 2),
          signal(self, Kind::succeeded, 10)},
         {},
         Fire{now.addSecs(-10)}},
        {"watched source timed out",
         watchOther,
         {signal(other, Kind::timedOut, 7), signal(self, Kind::failed, 1)},
         {},
         Fire{now.addSecs(-7)}},
        {"watched source does not react to itself", watchOther, {signal(self, Kind::failed, 1)}, {}, Idle{}},
        {"cap reached",
         ownChain,
         {signal(self, Kind::succeeded, 5)},
         {now.addSecs(-80'000), now.addSecs(-3600), now.addSecs(-60)},
         Suppressed{capped}},
        {"a fire 24 h ago no longer counts",
         ownChain,
         {signal(self, Kind::succeeded, 5)},
         {now.addSecs(-86'400), now.addSecs(-3600), now.addSecs(-60)},
         Fire{now.addSecs(-5)}},
        {"a fire ahead of the clock counts",
         ownChain,
         {signal(self, Kind::succeeded, 5)},
         {now.addSecs(86'399), now.addSecs(-3600), now.addSecs(-60)},
         Suppressed{capped}},
        {"no signal, cap reached", ownChain, {}, {now, now, now}, Idle{}},
    };
    for (const auto& c : cases) {
        // The entry's own id goes in with the signals, because a rule without a source is matched
        // against it. The last fire is left unset, as the cap works from the list of recent fires.
        const Decision d = decide(c.rule, EventInput{self, c.finishSignals, c.recentFires}, std::nullopt,
                                  longAgo, longAgo, now, utcZone());
        EXPECT_EQ(describe(d), describe(c.expected)) << c.name;
    }
}

TEST(ScheduleGate, NextOccurrence)
{
    const QDateTime now = utc(2026, 12, 12, 1, 0); // Saturday 10:00 in Seoul
    // The result must lie after the given time for clock rules. Asked at 00:30 UTC on the October
    // day, which is the first 2:30 in Berlin, the answer skips the repeat an hour later and gives
    // 2:30 on the next day, 01:30 UTC. For an interval that has run out the answer is the given
    // time itself: fired 5 hours ago with a step of 2, it is due now and not 3 hours ago.
    const struct {
        const char* name;
        ScheduleRule rule;
        QTimeZone zone;
        QDateTime after;
        std::optional<QDateTime> lastFiredAt;
        // Unset when no time can be told in advance, as for a rule that waits for another run to
        // end.
        std::optional<QDateTime> expected;
    } cases[] = {
        {"daily tomorrow", ScheduleRule::Daily{9, 0}, seoul(), now, {}, utc(2026, 12, 13, 0, 0)},
        {"daily later today", ScheduleRule::Daily{11, 0}, seoul(), now, {}, utc(2026, 12, 12, 2, 0)},
        {"weekdays skip the weekend",
         ScheduleRule::Weekdays{9, 0},
         seoul(),
         now,
         {},
         utc(2026, 12, 14, 0, 0)},
        {"weekly Wednesday", ScheduleRule::Weekly{4, 9, 0}, seoul(), now, {}, utc(2026, 12, 16, 0, 0)},
        {"weekly on the skipped hour",
         ScheduleRule::Weekly{1, 2, 30},
         berlin(),
         utc(2026, 3, 28, 12, 0),
         {},
         utc(2026, 3, 29, 1, 0)},
        {"daily after the first of two repeated times",
         ScheduleRule::Daily{2, 30},
         berlin(),
         utc(2026, 10, 25, 0, 30),
         {},
         utc(2026, 10, 26, 1, 30)},
        {"every 2 h, fired 5 h ago, is due now", ScheduleRule::EveryHours{2}, seoul(), now,
         now.addSecs(-5 * 3600), now},
        {"every 2 h, fired 1 h ago", ScheduleRule::EveryHours{2}, seoul(), now, now.addSecs(-3600),
         now.addSecs(3600)},
        {"every 2 h, never fired, from creation", ScheduleRule::EveryHours{2}, seoul(), now, {}, now},
        {"after-run has no clock time",
         ScheduleRule::AfterRun{std::nullopt, {Kind::succeeded}, 1},
         seoul(),
         now,
         {},
         std::nullopt},
    };
    // The creation lies years back, so an interval rule that has not fired yet is long overdue and
    // gives the current time.
    for (const auto& c : cases)
        EXPECT_EQ(nextOccurrence(c.rule, c.after, c.lastFiredAt, longAgo, c.zone), c.expected) << c.name;
}

TEST(ScheduleAdmission, SlotsAndOneRunPerProjectInOrder)
{
    const auto entryOf = [](const QString& alias, const QString& name) {
        ScheduleEntry e;
        e.id = QUuid::createUuid();
        e.alias = alias;
        e.name = name;
        return e;
    };
    // Two entries share project a, and the order of the list is the order in which they ask for a
    // slot.
    const QList<ScheduleEntry> due = {entryOf(u"a"_s, u"a1"_s), entryOf(u"a"_s, u"a2"_s),
                                      entryOf(u"b"_s, u"b1"_s)};
    // The cap is 2 in each row. With both slots free, a1 takes the first and blocks project a; a2
    // is passed over without using up a slot, so b1 still gets the second. Three running against a
    // cap of 2 must count as no free slot, not as a negative number that lets entries through.
    // Project names are compared with their letter case, so a busy "A" does not hold back "a".
    const struct {
        const char* name;
        QSet<QString> busy;
        int running;
        QStringList admitted;
    } cases[] = {
        {"one slot left", {}, 1, {u"a1"_s}},
        {"two slots", {}, 0, {u"a1"_s, u"b1"_s}},
        {"project a busy", {u"a"_s}, 0, {u"b1"_s}},
        {"both projects busy", {u"a"_s, u"b"_s}, 0, {}},
        {"no slot", {}, 2, {}},
        {"more running than the cap", {}, 3, {}},
        {"alias compared exactly", {u"A"_s}, 0, {u"a1"_s, u"b1"_s}},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (const auto& e : ScheduleAdmission::admit(due, c.busy, c.running, 2))
            names << e.name;
        EXPECT_EQ(names, c.admitted) << c.name;
    }
}

TEST(ScheduleTimeZone, UnknownOrPathLikeIdsFallBackToTheSystemZone)
{
    const ScopedTimeZone tz("Asia/Seoul");
    // A January date keeps Berlin at UTC+1, so its offset of 3,600 seconds cannot be mistaken for
    // the 32,400 of Seoul.
    const QDateTime winter = utc(2026, 1, 15, 12, 0);
    EXPECT_EQ(ScheduleTimeZone::resolve(u"Europe/Berlin"_s).offsetFromUtc(winter), 3600);
    // An id has to be a known zone name exactly as it stands. "Europe/Berlin" with a line break
    // after it is not trimmed into a match, or it would give 3,600, and a path is not followed to
    // a file.
    for (const std::optional<QString>& id :
         {std::optional<QString>{}, std::optional(u"Nowhere/Atlantis"_s),
          std::optional(u"../../../etc/passwd"_s), std::optional(u""_s), std::optional(u"Europe/Berlin\n"_s)})
        EXPECT_EQ(ScheduleTimeZone::resolve(id).offsetFromUtc(winter), 9 * 3600)
            << id.value_or(u"(none)"_s).toStdString();
    // Set while the Seoul value is still in force, so the next call shows that the system's zone
    // is read again and not remembered. The two objects are destroyed in reverse order, which
    // unwinds TZ step by step.
    const ScopedTimeZone berlinNow("Europe/Berlin");
    EXPECT_EQ(ScheduleTimeZone::resolve(std::nullopt).offsetFromUtc(winter), 3600);
}

// TZ in every form the C library takes: a zone name, ":name", ":/path" or "/path" of a zone file (a link
// into the zone database or a plain copy), empty (UTC, as the C library and Qt's local times read it), or
// unset; and a file that is no zone, which leaves the system's
// zone with one log line. Each gives a daily rule its next run at its time in that zone, a run due now that
// fires, a stamp that reads as a time, and the name the editor and the schedules window show.
TEST(ScheduleTimeZone, EveryFormOfTZGivesTheZoneANextRunAndAName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(u"localtime-link"_s);
    const QString copy = dir.filePath(u"localtime-copy"_s);
    const QString notZone = dir.filePath(u"not-a-zone"_s);
    // A link leads to a path inside the zone database, from which the name Asia/Tokyo can be told.
    // The copy below has the same kind of data but no such path, so it gives the right offset
    // without a name. India's offset of 5:30 also catches code that handles whole hours only.
    ASSERT_TRUE(QFile::link(u"/usr/share/zoneinfo/Asia/Tokyo"_s, link));
    ASSERT_TRUE(QFile::copy(u"/usr/share/zoneinfo/Asia/Kolkata"_s, copy));
    {
        // The block ends the file's life, so its text is written out before TZ points to it. The
        // text is a zone name, not zone data, and must not be taken for a zone.
        QFile file(notZone);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Asia/Seoul\n");
    }
    // The system's own zone, as TZ unset gives it.
    ScheduleTimeZone::System system;
    {
        // Unset only within this block, so the system's own zone is read without regard to the TZ
        // the tests were started with.
        const ScopedTimeZone unset(std::nullopt);
        system = ScheduleTimeZone::system();
    }
    ASSERT_TRUE(system.zone.isValid());
    // The machine may have a zone whose name cannot be told; the label then leaves out the part
    // with the current name. The expected texts below follow whatever this machine gives.
    const QString systemChoice =
        system.name ? u"시스템 시간대 (지금: "_s + *system.name + u")"_s : u"시스템 시간대"_s;

    // Told once per value: a name no earlier run of this test used.
    const QByteArray unknownName =
        "Nowhere/Atlantis_" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const int tokyo = 9 * 3600;
    const int kolkata = 5 * 3600 + 1800;
    const struct {
        const char* name;
        std::optional<QByteArray> tz;
        std::optional<int> offset; // none: the system's zone
        QString shownName;
        QString choice;
        int logLines;
    } cases[] = {
        {"unset", std::nullopt, std::nullopt, system.name.value_or(u"시스템 시간대"_s), systemChoice, 0},
        {"a zone name", "Asia/Tokyo", tokyo, u"Asia/Tokyo"_s, u"시스템 시간대 (지금: Asia/Tokyo)"_s, 0},
        {":name", ":Asia/Kolkata", kolkata, u"Asia/Kolkata"_s, u"시스템 시간대 (지금: Asia/Kolkata)"_s, 0},
        {":/path, a link into the zone database", ":" + link.toLocal8Bit(), tokyo, u"Asia/Tokyo"_s,
         u"시스템 시간대 (지금: Asia/Tokyo)"_s, 0},
        {":/path, a plain copy", ":" + copy.toLocal8Bit(), kolkata, u"시스템 시간대"_s, u"시스템 시간대"_s,
         0},
        {"/path, a link", link.toLocal8Bit(), tokyo, u"Asia/Tokyo"_s, u"시스템 시간대 (지금: Asia/Tokyo)"_s,
         0},
        {"/path, a plain copy", copy.toLocal8Bit(), kolkata, u"시스템 시간대"_s, u"시스템 시간대"_s, 0},
        {"empty", "", 0, u"UTC"_s, u"시스템 시간대 (지금: UTC)"_s, 0},
        {"\":\" alone", ":", 0, u"UTC"_s, u"시스템 시간대 (지금: UTC)"_s, 0},
        {":/path, not a zone", ":" + notZone.toLocal8Bit(), std::nullopt,
         system.name.value_or(u"시스템 시간대"_s), systemChoice, 1},
        {"an unknown name", unknownName, std::nullopt, system.name.value_or(u"시스템 시간대"_s), systemChoice,
         1},
    };
    const ScheduleRule daily = ScheduleRule::Daily{9, 0};
    const QDateTime now = utc(2026, 1, 15, 12, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so TZ is put back at the end of each case before the next one
        // sets it.
        std::optional<ScopedTimeZone> tz;
        // Both branches create an object. Without a value it is built from nullopt, which unsets
        // TZ; leaving the optional empty would keep the TZ of the test process and test something
        // else.
        if (c.tz)
            tz.emplace(*c.tz);
        else
            tz.emplace(std::nullopt);
        // Has to exist before the first resolve() of the case, since the message about an unknown
        // zone comes once and would be missed.
        const LogCapture log(u"[vorn] schedules:"_s);
        const QTimeZone zone = ScheduleTimeZone::resolve(std::nullopt);
        ASSERT_TRUE(zone.isValid());
        const int offset = c.offset.value_or(system.zone.offsetFromUtc(now));
        EXPECT_EQ(zone.offsetFromUtc(now), offset);
        // For Tokyo the given time is 21:00, so the next 9:00 is twelve hours away, at 00:00 UTC
        // on the 16th. In any zone a daily run is at most a day ahead, which the bounds below
        // check.
        const std::optional<QDateTime> next =
            ScheduleGate::nextOccurrence(daily, now, std::nullopt, now.addDays(-3), zone);
        ASSERT_TRUE(next.has_value()) << "다음 실행 없음";
        EXPECT_EQ(next->toOffsetFromUtc(offset).time(), QTime(9, 0));
        EXPECT_GT(*next, now);
        EXPECT_LE(*next, now.addDays(1));
        // Due a minute ago, during the run: it fires.
        const Decision due = decide(daily, EventInput{QUuid::createUuid(), {}, {}}, std::nullopt,
                                    next->addDays(-3), next->addDays(-2), next->addSecs(60), zone);
        EXPECT_TRUE(std::holds_alternative<Fire>(due)) << describe(due);
        // The space before the 9 is part of the check: the hour has no leading zero.
        EXPECT_EQ(ScheduleTimeZone::stamp(*next, zone).right(5), u" 9:00"_s);
        EXPECT_EQ(ScheduleTimeZone::systemZoneName(), c.shownName);
        EXPECT_EQ(ScheduleEditorState::systemZoneChoiceText(), c.choice);
        // Asked again (each tick and row asks), the zone is said to be unknown once.
        ScheduleTimeZone::resolve(std::nullopt);
        EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join(u'\n').toStdString();
    }
}

TEST(ScheduleTimeZone, StampInKoreanInTheGivenZone)
{
    // The date is that of the given zone: 23:59 UTC on 31 December is 0:59 on 1 January in Berlin.
    // Midnight and noon both show as 12, told apart by the Korean words for morning and afternoon,
    // and minutes keep two digits. The October row falls in the repeated hour, and its first pass
    // reads 2:30.
    const struct {
        QDateTime at;
        QTimeZone zone;
        const char16_t* text;
    } cases[] = {
        {utc(2026, 3, 5, 5, 7), seoul(), u"3/5 오후 2:07"},
        {utc(2026, 3, 4, 15, 0), seoul(), u"3/5 오전 12:00"},
        {utc(2026, 3, 5, 3, 0), seoul(), u"3/5 오후 12:00"},
        {utc(2026, 12, 31, 23, 59), berlin(), u"1/1 오전 12:59"},
        {utc(2026, 10, 25, 0, 30), berlin(), u"10/25 오전 2:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScheduleTimeZone::stamp(c.at, c.zone), QString::fromUtf16(c.text));
}

TEST(ScheduleCalendar, ResolvesGapsForwardAndRepeatsToTheFirst)
{
    // The times 2:00 and 2:59 are both skipped and both land on the end of the gap, 01:00 UTC, the
    // same instant as 3:00. The minutes are not carried over, so 2:59 does not turn into 3:59.
    EXPECT_EQ(ScheduleCalendar::resolve(QDate(2026, 3, 29), 2, 0, berlin()), utc(2026, 3, 29, 1, 0));
    EXPECT_EQ(ScheduleCalendar::resolve(QDate(2026, 3, 29), 2, 59, berlin()), utc(2026, 3, 29, 1, 0));
    EXPECT_EQ(ScheduleCalendar::resolve(QDate(2026, 3, 29), 3, 0, berlin()), utc(2026, 3, 29, 1, 0));
    // 2:00 comes twice on this day and the first, in summer time, is taken. 3:00 comes once, after
    // the change, so one hour on the clock covers two real hours, from 00:00 to 02:00 UTC.
    EXPECT_EQ(ScheduleCalendar::resolve(QDate(2026, 10, 25), 2, 0, berlin()), utc(2026, 10, 25, 0, 0));
    EXPECT_EQ(ScheduleCalendar::resolve(QDate(2026, 10, 25), 3, 0, berlin()), utc(2026, 10, 25, 2, 0));
    EXPECT_EQ(ScheduleCalendar::resolve(QDate(2026, 7, 1), 9, 0, seoul()), utc(2026, 7, 1, 0, 0));
    // Fixes the numbering that weekly rules use, from 1 for Sunday to 7 for Saturday. Qt's own
    // dayOfWeek() starts with 1 for Monday, so the two must not be mixed.
    EXPECT_EQ(ScheduleCalendar::weekday(QDate(2026, 12, 13)), 1); // Sunday
    EXPECT_EQ(ScheduleCalendar::weekday(QDate(2026, 12, 12)), 7); // Saturday
}
