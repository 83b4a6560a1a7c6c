/*
 * Runs ScheduleTick against a real ScheduleStore and AuditLogger in a temporary home and checks
 * what a tick admits, stores, reports and publishes. A scenario first lands its entries in the
 * store, then builds a tick with an application start time, then calls scheduleTick with a moment,
 * the finished-run signals, the ids already running and the aliases already busy. Results are read
 * back from the store and the audit log, because the entry copies held by a test do not change.
 * Time comes in twice, as the moment passed to scheduleTick and as the ManualClock behind
 * Clock::now(), so a test that checks recorded times has to keep both in mind.
 */
#include <runtime/schedules/ScheduleTick.h>

#include "ScopedTimeZone.h"
#include "runtime/ScheduleTimes.h"
#include "support/StateWrites.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <core/process/Clock.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = ScheduleRunOutcome::Kind;

namespace {

// Hour and minute are stored without a range check, which lets daily(25, 0) build the rule that
// EntriesThatCannotRunAreNeverDecided needs.
ScheduleRuleSpec daily(int hour, int minute)
{
    ScheduleRuleSpec stored;
    stored.kind = u"daily"_s;
    stored.hour = hour;
    stored.minute = minute;
    return stored;
}

// The alias is what admission treats as the project, so entries sharing one compete for it. With
// the UTC default a rule's hour can be compared directly with the utc(...) times, and the January
// createdAt lies before all the December moments tested, so a daily time from the previous day
// already counts for the entry.
ScheduleEntry entry(const QString& name, const QString& alias, const ScheduleRuleSpec& rule = daily(9, 0),
                    std::optional<QString> zone = u"UTC"_s)
{
    ScheduleEntry e;
    e.id = QUuid::createUuid();
    e.name = name;
    e.alias = alias;
    e.prompt = u"run the checks"_s;
    e.rule = rule;
    e.timeZoneID = std::move(zone);
    e.createdAt = utc(2026, 1, 1, 0, 0);
    return e;
}

// Keeps the order of the list, so comparing the result checks the order of admission as well as
// the membership.
QStringList names(const QList<ScheduleEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.name;
    return out;
}

class TickFixture : public ::testing::Test {
protected:
    void SetUp() override { Clock::setInstance(&clock); }
    // TearDown runs before the fixture's members are destroyed, so Clock does not keep a pointer
    // to a ManualClock that is gone.
    void TearDown() override { Clock::setInstance(nullptr); }

    // Waits for each upsert to land before the next one, so ticks start from entries already
    // written. The return type must be void because ASSERT_TRUE leaves the function with a plain
    // return.
    void add(const QList<ScheduleEntry>& entries)
    {
        for (const auto& e : entries)
            ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(e, done); }));
    }

    // Replaces the previous tick, so a reference from an earlier call dangles after the next one.
    // The published count is not reset here; a test that counts from a certain point sets it to 0
    // itself.
    ScheduleTick& tickAt(const QDateTime& appStartedAt)
    {
        tick = std::make_unique<ScheduleTick>(store, audit, appStartedAt);
        tick->onEntriesChanged = [this] { ++published; };
        return *tick;
    }

    // Audit summaries, oldest first.
    QStringList auditSummaries() const
    {
        // recent() hands out the newest record first, so prepending turns the list round. The
        // limit of 500 is far above what a test here writes.
        QStringList out;
        for (const auto& e : audit.recent(500))
            out.prepend(e.summary);
        return out;
    }

    // Takes just the id from e and reads the stored entry, since a tick records its outcome in the
    // store and not in the test's copy.
    std::optional<ScheduleRunOutcome> outcomeOf(const ScheduleEntry& e) const
    {
        return store.entry(e.id).value().lastOutcome;
    }

    // Declaration order matters: the store and audit paths are built from home, and destruction
    // runs in reverse, so the tick goes before the store and log it was built on, and the
    // directory goes last.
    TempHome home;
    ManualClock clock{utc(2026, 12, 10, 9, 0)};
    ScheduleStore store{home.path() + u"/vorn/schedules.json"_s};
    AuditLogger audit{home.path() + u"/audit.log"_s};
    std::unique_ptr<ScheduleTick> tick;
    int published = 0;
};

} // namespace

TEST_F(TickFixture, ThreeProjectsDueAtOnceStartTwoAndReportTheThirdMissedOnce)
{
    const ScheduleEntry a = entry(u"A"_s, u"a"_s), b = entry(u"B"_s, u"b"_s), c = entry(u"C"_s, u"c"_s);
    add({a, b, c});
    ScheduleTick& t = tickAt(utc(2026, 12, 10, 8, 0));

    // Thirty seconds after the 9:00 time and after the 8:00 start, so all three entries are due.
    // Their aliases differ, which leaves the limit of two runs as the reason that C stays behind,
    // unstamped.
    const QDateTime first = utc(2026, 12, 10, 9, 0, 30);
    const QList<ScheduleEntry> admitted = t.scheduleTick(first, {}, {}, {});
    EXPECT_EQ(names(admitted), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(admitted.first().lastFiredAt, std::nullopt); // the copy read before the tick
    EXPECT_EQ(store.entry(a.id)->lastFiredAt, first);
    EXPECT_EQ(store.entry(b.id)->lastFiredAt, first);
    EXPECT_EQ(store.entry(c.id)->lastFiredAt, std::nullopt);
    // Both stamps in one publication.
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(auditSummaries().isEmpty());

    // Still within 120 seconds: C stays due but both slots are taken.
    const QSet<QUuid> running{a.id, b.id};
    EXPECT_TRUE(t.scheduleTick(utc(2026, 12, 10, 9, 1, 30), {}, running, {u"a"_s, u"b"_s}).isEmpty());
    EXPECT_TRUE(auditSummaries().isEmpty());

    // 9:02:30 is 150 seconds after 9:00, past the 120 second window, so C turns from waiting into
    // missed although the application was on all along. The earlier tick at 9:01:30 was at 90
    // seconds and had to stay silent.
    clock.set(utc(2026, 12, 10, 9, 2, 30));
    EXPECT_TRUE(t.scheduleTick(utc(2026, 12, 10, 9, 2, 30), {}, running, {u"a"_s, u"b"_s}).isEmpty());
    const QString missedLine =
        u"schedule: 'C' 놓친 회차 12/10 오전 9:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s;
    EXPECT_EQ(auditSummaries(), QStringList{missedLine});
    // The outcome carries the moment of the tick that noticed the miss, 9:02:30, while the missed
    // time itself, 9:00, appears in the reason text.
    const ScheduleRunOutcome expected{
        u"skipped"_s, std::nullopt,
        u"12/10 오전 9:00 회차를 놓쳤습니다(앱이 꺼져 있었거나 실행 슬롯을 못 얻음)"_s,
        utc(2026, 12, 10, 9, 2, 30)};
    EXPECT_EQ(outcomeOf(c), expected);
    EXPECT_EQ(outcomeOf(c)->summary(),
              u"건너뜀 — 12/10 오전 9:00 회차를 놓쳤습니다(앱이 꺼져 있었거나 실행 슬롯을 못 얻음)"_s);

    // The same missed time on later ticks: no second line, the outcome is not rewritten.
    clock.set(utc(2026, 12, 10, 15, 0));
    // The clock stands at 15:00 while the ticks pass 9:03 to 9:09, so an outcome rewritten with
    // either time would differ from the 9:02:30 checked below.
    for (int minute = 3; minute < 10; ++minute)
        t.scheduleTick(utc(2026, 12, 10, 9, minute), {}, {}, {});
    EXPECT_EQ(auditSummaries().size(), 1);
    EXPECT_EQ(outcomeOf(c)->at, utc(2026, 12, 10, 9, 2, 30));

    // The next day's time, missed by all three, is a new report for each, published once.
    published = 0;
    t.scheduleTick(utc(2026, 12, 11, 9, 5), {}, {}, {});
    EXPECT_EQ(published, 1);
    const QStringList lines = auditSummaries();
    // One line from C's miss the day before plus three new ones; mid(1) drops the old line.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.mid(1),
              (QStringList{
                  u"schedule: 'A' 놓친 회차 12/11 오전 9:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s,
                  u"schedule: 'B' 놓친 회차 12/11 오전 9:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s,
                  u"schedule: 'C' 놓친 회차 12/11 오전 9:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s}));
}

// A missed time is told once whatever the entry holds; its "skipped" outcome replaces only an outcome from
// before that time, never one that came after it (a manual run that ended before the tick).
TEST_F(TickFixture, AMissedTimeReplacesOnlyAnOutcomeFromBeforeIt)
{
    // The application starts on 12/10 at 8:00, before that day's 9:00, so the latest daily time
    // already past is 12/9 9:00, which was before the start.
    const QDateTime occurrence = utc(2026, 12, 9, 9, 0);
    const QString reason = u"12/9 오전 9:00 회차를 놓쳤습니다(앱이 꺼져 있었거나 실행 슬롯을 못 얻음)"_s;
    struct Case {
        const char* name;
        std::optional<ScheduleRunOutcome> stored;
        bool replaced;
    };
    // The boundary is strict: an outcome stamped exactly at the missed time is kept, and one
    // without a time counts as older and is replaced.
    const Case cases[] = {
        {"none", std::nullopt, true},
        {"the day before", ScheduleRunOutcome{u"succeeded"_s, 0, std::nullopt, utc(2026, 12, 8, 9, 4)}, true},
        {"without a time", ScheduleRunOutcome{u"failed"_s, std::nullopt, u"x"_s, std::nullopt}, true},
        {"at the missed time", ScheduleRunOutcome{u"skipped"_s, std::nullopt, u"y"_s, occurrence}, false},
        {"a manual run since",
         ScheduleRunOutcome{u"failed"_s, std::nullopt, u"z"_s, utc(2026, 12, 10, 8, 0, 10)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one audit log, so the lines already there are counted first and skipped
        // in the comparison. The entry is removed at the end of the case for the same reason: a
        // leftover one would be ticked again in the next case.
        const qsizetype linesBefore = auditSummaries().size();
        ScheduleEntry e = entry(QString::fromUtf8(c.name), u"a"_s);
        e.lastOutcome = c.stored;
        add({e});
        clock.set(utc(2026, 12, 10, 8, 0));
        ScheduleTick& t = tickAt(Clock::now());
        published = 0;

        for (int tick = 1; tick <= 3; ++tick) {
            clock.advanceSeconds(30);
            EXPECT_TRUE(t.scheduleTick(Clock::now(), {}, {}, {}).isEmpty());
        }

        EXPECT_EQ(auditSummaries().mid(linesBefore),
                  QStringList{u"schedule: '"_s + e.name +
                              u"' 놓친 회차 12/9 오전 9:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s});
        // Ticks fall at 8:00:30, 8:01:00 and 8:01:30; the outcome must bear the first of them,
        // which shows that the later two left it alone.
        const ScheduleRunOutcome missed{u"skipped"_s, std::nullopt, reason, utc(2026, 12, 10, 8, 0, 30)};
        const std::optional<ScheduleRunOutcome> now = outcomeOf(e);
        EXPECT_EQ(now, c.replaced ? std::optional(missed) : c.stored)
            << (now ? now->summary().toStdString() : "none");
        // When the stored outcome is kept, the audit line is still written but onEntriesChanged is
        // not called.
        EXPECT_EQ(published, c.replaced ? 1 : 0);
        ASSERT_TRUE(StateWrites::landed([&](auto done) { store.remove(e.id, done); }));
    }
}

TEST_F(TickFixture, AdmissionHonoursBusyProjectsAndRunningCount)
{
    const ScheduleEntry a1 = entry(u"a1"_s, u"a"_s), a2 = entry(u"a2"_s, u"a"_s), b1 = entry(u"b1"_s, u"b"_s);
    add({a1, a2, b1});
    const QDateTime now = utc(2026, 12, 10, 9, 0, 30);
    const QUuid other = QUuid::createUuid();
    // Two limits act together: one run per alias, and two runs in total including those passed as
    // running. With nothing running, a1 takes project a, a2 is passed over and b1 gets the second
    // slot; with one unrelated run, a1 fills the last slot and b1 waits.
    const struct {
        const char* name;
        QSet<QUuid> running;
        QSet<QString> busy;
        QStringList admitted;
    } cases[] = {
        {"nothing running", {}, {}, {u"a1"_s, u"b1"_s}},
        {"project a held by an in-app run", {other}, {u"a"_s}, {u"b1"_s}},
        {"one run elsewhere", {other}, {}, {u"a1"_s}},
        {"two running", {other, QUuid::createUuid()}, {}, {}},
    };
    for (const auto& c : cases) {
        // A new tick object per case keeps reports and other state of the previous case out of
        // this one.
        ScheduleTick t(store, audit, utc(2026, 12, 10, 8, 0));
        const QList<ScheduleEntry> admitted = t.scheduleTick(now, {}, c.running, c.busy);
        EXPECT_EQ(names(admitted), c.admitted) << c.name;
        for (const auto& e : {a1, a2, b1}) {
            ScheduleEntry reset = *store.entry(e.id);
            EXPECT_EQ(reset.lastFiredAt.has_value(), c.admitted.contains(e.name))
                << c.name << e.name.toStdString();
            // Clearing the stamp makes the entry due again at the same 9:00 time for the next
            // case; with it in place, the entry would count as already started.
            reset.lastFiredAt.reset();
            ASSERT_TRUE(StateWrites::landed([&](auto done) { store.upsert(reset, done); }));
        }
    }
}

TEST_F(TickFixture, SuppressionIsReportedOnceUntilTheEntryFiresAgain)
{
    ScheduleEntry chain =
        entry(u"chain"_s, u"a"_s, ScheduleRuleSpec::afterRun(std::nullopt, {Kind::succeeded}, 1));
    const QDateTime now = utc(2026, 12, 10, 12, 0);
    // One event fire an hour ago fills the cap of 1 given to afterRun, so the first signal is
    // already suppressed.
    chain.recentEventFires = {now.addSecs(-3600)};
    add({chain});
    ScheduleTick& t = tickAt(utc(2026, 12, 10, 8, 0));
    const auto finished = [&](const QDateTime& at) {
        return QList<ScheduleGate::Signal>{{chain.id, Kind::succeeded, at}};
    };
    const QString line =
        u"schedule: 'chain' 최근 24시간에 1회를 채워 연쇄를 멈췄습니다 — 다시 시작하려면 \"지금 실행\"을 누르세요"_s;

    EXPECT_TRUE(t.scheduleTick(now, finished(now.addSecs(-5)), {}, {}).isEmpty());
    // A second, newer signal is suppressed as well, yet the audit log must still hold a single
    // line.
    EXPECT_TRUE(t.scheduleTick(now.addSecs(30), finished(now.addSecs(20)), {}, {}).isEmpty());
    EXPECT_EQ(auditSummaries(), QStringList{line});
    EXPECT_EQ(outcomeOf(chain)->kindRaw, u"skipped"_s);
    // The outcome's reason is the audit text without its "schedule: 'chain' " prefix, so both are
    // checked from one string.
    EXPECT_EQ(outcomeOf(chain)->reason, line.mid(QStringLiteral("schedule: 'chain' ").size()));

    // A day later the cap has room: it fires, and the next suppression is a new report.
    const QDateTime later = now.addSecs(86'400);
    EXPECT_EQ(names(t.scheduleTick(later, finished(later.addSecs(-5)), {}, {})), QStringList{u"chain"_s});
    EXPECT_EQ(store.entry(chain.id)->recentEventFires, QList<QDateTime>{later});
    EXPECT_TRUE(t.scheduleTick(later.addSecs(60), finished(later.addSecs(50)), {}, {}).isEmpty());
    EXPECT_EQ(auditSummaries(), (QStringList{line, line}));
    // Without a signal in its own tick, nothing happens.
    EXPECT_TRUE(t.scheduleTick(later.addSecs(90'000), {}, {}, {}).isEmpty());
    EXPECT_EQ(auditSummaries().size(), 2);
}

TEST_F(TickFixture, EntriesThatCannotRunAreNeverDecided)
{
    ScheduleEntry off = entry(u"off"_s, u"a"_s);
    off.isEnabled = false;
    ScheduleEntry blank = entry(u"blank"_s, u"b"_s);
    blank.prompt = u"  \n \r\n"_s;
    ScheduleEntry flagged = entry(u"flagged"_s, u"c"_s);
    // An option-like string in the tool list is enough to keep the entry from being started or
    // reported.
    flagged.allowedTools = {u"--dangerously-skip-permissions"_s};
    ScheduleEntry unreadable = entry(u"unreadable"_s, u"d"_s, daily(25, 0));
    add({off, blank, flagged, unreadable});
    ScheduleTick& t = tickAt(utc(2026, 12, 10, 8, 0));
    // Both a due and a missed moment.
    EXPECT_TRUE(t.scheduleTick(utc(2026, 12, 10, 9, 0, 30), {}, {}, {}).isEmpty());
    // Thirty minutes late is well past the 120 second window, where a runnable daily entry would
    // be reported as missed.
    EXPECT_TRUE(t.scheduleTick(utc(2026, 12, 10, 9, 30), {}, {}, {}).isEmpty());
    EXPECT_TRUE(auditSummaries().isEmpty());
    for (const auto& e : {off, blank, flagged, unreadable}) {
        EXPECT_EQ(outcomeOf(e), std::nullopt) << e.name.toStdString();
        EXPECT_EQ(store.entry(e.id)->lastFiredAt, std::nullopt) << e.name.toStdString();
    }
    EXPECT_EQ(published, 0);
}

TEST_F(TickFixture, AnUnknownZoneIsReadInTheSystemZone)
{
    // 00:00:30 UTC is 09:00:30 in Seoul and 01:00:30 in Berlin.
    const QDateTime now = utc(2026, 12, 10, 0, 0, 30);
    // In Berlin it is 01:00:30, so the latest 9:00 there was on 12/9, before the start one hour
    // ago, and is reported missed. The last case has the same system zone but a valid entry zone,
    // which wins: 09:00:30 in Seoul is due.
    const struct {
        QByteArray systemZone;
        std::optional<QString> entryZone;
        bool fires;
        QStringList lines;
    } cases[] = {
        {"Asia/Seoul", u"Mars/Olympus"_s, true, {}},
        {"Asia/Seoul", std::nullopt, true, {}},
        {"Europe/Berlin",
         u"Mars/Olympus"_s,
         false,
         {u"schedule: 'x' 놓친 회차 12/9 오전 9:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s}},
        {"Europe/Berlin", u"Asia/Seoul"_s, true, {}},
    };
    for (const auto& c : cases) {
        // Declared first so that TZ is restored last, after the case's tick, log and store are
        // gone.
        const ScopedTimeZone zone(c.systemZone);
        TempHome caseHome;
        ScheduleStore caseStore(caseHome.path() + u"/schedules.json"_s);
        AuditLogger caseAudit(caseHome.path() + u"/audit.log"_s);
        ASSERT_TRUE(StateWrites::landed(
            [&](auto done) { caseStore.upsert(entry(u"x"_s, u"a"_s, daily(9, 0), c.entryZone), done); }));
        ScheduleTick t(caseStore, caseAudit, now.addSecs(-3600));
        EXPECT_EQ(t.scheduleTick(now, {}, {}, {}).size(), c.fires ? 1 : 0) << c.systemZone.constData();
        QStringList lines;
        for (const auto& e : caseAudit.recent(10))
            lines.prepend(e.summary);
        EXPECT_EQ(lines, c.lines) << c.systemZone.constData();
    }
}

TEST_F(TickFixture, AFailedWriteOfATicksRecordsStillStartsTheRunAndIsToldOnce)
{
    const QString folder = home.path() + u"/blocker"_s;
    const ScheduleEntry due = entry(u"due"_s, u"a"_s, daily(9, 0));
    const ScheduleEntry late = entry(u"late"_s, u"b"_s, daily(8, 0));
    {
        // A separate store writes the file while the folder is still usable; it is destroyed at
        // the end of this block, before the folder is removed.
        ScheduleStore seed(folder + u"/schedules.json"_s);
        ASSERT_TRUE(StateWrites::landed([&](auto done) { seed.upsert(due, done); }));
        ASSERT_TRUE(StateWrites::landed([&](auto done) { seed.upsert(late, done); }));
    }
    ScheduleStore sealed(folder + u"/schedules.json"_s);
    ASSERT_TRUE(sealed.load());
    // From here the file's folder is a regular file: nothing can be written.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Puts a regular file where the directory was. Unlike removed write permissions, this also
    // stops a privileged user from writing below that path.
    home.writeFile(u"blocker"_s, "x");
    QStringList failures;
    sealed.onRecordWriteFailed = [&](const JsonStateFile::WriteError& error) { failures << error.message; };
    // Started at 7:00, so both the 8:00 and 9:00 times fall within its running time. At 9:00:30
    // one is an hour late and the other is due, so a single tick makes both a report and a stamp.
    ScheduleTick t(sealed, audit, utc(2026, 12, 10, 7, 0));
    int changes = 0;
    t.onEntriesChanged = [&] { ++changes; };

    const QList<ScheduleEntry> admitted = t.scheduleTick(utc(2026, 12, 10, 9, 0, 30), {}, {}, {});
    EXPECT_EQ(names(admitted), QStringList{u"due"_s});
    EXPECT_EQ(
        auditSummaries(),
        QStringList{
            u"schedule: 'late' 놓친 회차 12/10 오전 8:00 — 앱이 꺼져 있었거나 늦게 켬(따라잡기 없음)"_s});
    // The stamp and the report stay in memory and are published once.
    EXPECT_EQ(sealed.entry(due.id)->lastFiredAt, utc(2026, 12, 10, 9, 0, 30));
    EXPECT_TRUE(sealed.entry(late.id)->lastOutcome.has_value());
    EXPECT_EQ(changes, 1);
    // Both went into one write, which failed once and said why.
    ASSERT_TRUE(TestWait::until([&] { return !failures.isEmpty(); }));
    // The wait ends at the first failure; handling the pending events gives a second one the
    // chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.size(), 1) << failures.join(u"\n"_s).toStdString();

    // Nothing reached the disk, so the stamp and report held in memory are what keep this tick
    // from telling either time again.
    t.scheduleTick(utc(2026, 12, 10, 9, 5), {}, {}, {});
    EXPECT_EQ(auditSummaries().size(), 1);
}

TEST_F(TickFixture, AHandCopiedEntryWithARepeatedIdDoesNotRunOnEveryTick)
{
    // Two objects with one id, as a copy and paste in schedules.json leaves them.
    home.writeFile(u"vorn/schedules.json"_s, R"([
        {"id":"11111111-2222-4333-8444-555555555555","name":"first","alias":"a","prompt":"p",
         "rule":{"kind":"everyHours","everyHours":1},"createdAt":"2026-01-01T00:00:00Z","timeZoneID":"UTC"},
        {"id":"11111111-2222-4333-8444-555555555555","name":"copy","alias":"b","prompt":"p",
         "rule":{"kind":"everyHours","everyHours":1},"createdAt":"2026-01-01T00:00:00Z","timeZoneID":"UTC"}])");
    ASSERT_TRUE(store.load());
    ScheduleTick& t = tickAt(utc(2026, 12, 10, 8, 0));
    const QDateTime now = utc(2026, 12, 10, 9, 0);
    // The copy has its own alias and a second slot is free, so neither limit explains its absence:
    // of two entries with one id, the first alone starts. The ten ticks after it run to 9:05,
    // inside and then beyond the 120 second window.
    EXPECT_EQ(names(t.scheduleTick(now, {}, {}, {})), QStringList{u"first"_s});
    for (int tick = 1; tick <= 10; ++tick)
        EXPECT_TRUE(t.scheduleTick(now.addSecs(30 * tick), {}, {}, {}).isEmpty()) << tick;
}

// The clock set back a day after a run that succeeded: the times before that run come again on the clock,
// and none of them is reported missed, nor is the run's outcome replaced.
TEST_F(TickFixture, AClockSetBackADayTurnsNoFinishedRunIntoAMissedOne)
{
    const ScheduleEntry morning = entry(u"morning"_s, u"a"_s, daily(9, 0));
    add({morning});
    clock.set(utc(2026, 12, 10, 8, 0));
    ScheduleTick& t = tickAt(Clock::now());
    clock.advanceSeconds(3600 + 30);
    ASSERT_EQ(names(t.scheduleTick(Clock::now(), {}, {}, {})), QStringList{u"morning"_s});
    const ScheduleRunOutcome succeeded{u"succeeded"_s, 0, std::nullopt, utc(2026, 12, 10, 9, 5)};
    store.recordOutcome(morning.id, succeeded);
    // Snapshot of the whole entry, stamp and outcome included, so the comparison after the loop
    // catches a change to any compared field.
    const ScheduleEntry ran = *store.entry(morning.id);

    // 12/10 10:30 becomes 12/09 10:30; a tick every half hour until the clock is past the run again.
    clock.set(utc(2026, 12, 9, 10, 30));
    // 49 ticks half an hour apart cover 12/9 10:30 to 12/10 10:30. Tick 45 falls exactly on 12/10
    // 9:00, which looks due but lies before the stamp of 9:00:30, so it must not start a second
    // run.
    for (int tick = 0; tick <= 48; ++tick) {
        EXPECT_TRUE(t.scheduleTick(Clock::now(), {}, {}, {}).isEmpty())
            << Clock::now().toString().toStdString();
        clock.advanceSeconds(30 * 60);
    }
    EXPECT_TRUE(auditSummaries().isEmpty()) << auditSummaries().join(u"\n"_s).toStdString();
    EXPECT_EQ(*store.entry(morning.id), ran);

    // The next day's time on the new clock runs as usual.
    clock.set(utc(2026, 12, 11, 9, 0, 30));
    EXPECT_EQ(names(t.scheduleTick(Clock::now(), {}, {}, {})), QStringList{u"morning"_s});
}

// Set back right after the start, the clock reads the start as still to come: a clock time that then
// comes while the application runs is started, not reported as one the application was off for.
TEST_F(TickFixture, AClockTimeThatComesAfterTheClockWasSetBackStarts)
{
    ScheduleEntry late = entry(u"late"_s, u"b"_s, daily(11, 0));
    // Marks the 12/8 11:00 time as already run. At 12/9 10:30 that is the latest time past, so the
    // first tick after the change has nothing to start or report.
    late.lastFiredAt = utc(2026, 12, 8, 11, 0, 10);
    add({late});
    clock.set(utc(2026, 12, 10, 8, 0));
    ScheduleTick& t = tickAt(Clock::now());
    clock.advanceSeconds(60);
    clock.set(utc(2026, 12, 9, 10, 30));
    EXPECT_TRUE(t.scheduleTick(Clock::now(), {}, {}, {}).isEmpty());

    // Moves the clock to 12/9 11:00:30, 30 seconds after the daily time but still before the
    // recorded start of 12/10 8:00. Comparing with that start alone would class the time as
    // missed.
    clock.advanceSeconds(30 * 60 + 30);
    EXPECT_EQ(names(t.scheduleTick(Clock::now(), {}, {}, {})), QStringList{u"late"_s});
    EXPECT_TRUE(auditSummaries().isEmpty()) << auditSummaries().join(u"\n"_s).toStdString();
    EXPECT_EQ(store.entry(late.id)->lastFiredAt, utc(2026, 12, 9, 11, 0, 30));
}
