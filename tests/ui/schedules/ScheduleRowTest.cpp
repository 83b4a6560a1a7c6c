/*
 * Checks the texts, symbols, tints and badges that ScheduleRow derives from a schedule entry, and
 * the change signals that ScheduleListModel sends when its rows are replaced. Most tests walk a
 * table of cases: entryWith and outcome build the input, and the expected Korean text is compared
 * in full, so a change of wording in the UI has to be made here too. The functions that depend on
 * the current time take it as an argument, which keeps the results independent of the day the
 * tests run. Where the expected text contains a local time or a zone name, a ScopedZone must be
 * alive during the call, because it changes TZ for the whole process.
 */
#include "ScheduleTimes.h"
#include <ui/schedules/ScheduleListModel.h>
#include <ui/schedules/ScheduleRow.h>

#include <runtime/schedules/ScheduleJson.h>

#include <QAbstractItemModelTester>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Tint = ViewStyle::TintRole;

namespace {

// Sets TZ for one test and restores it after.
class ScopedZone {
public:
    // qgetenv gives an empty array both for an unset variable and for an empty one, so m_had
    // records the difference for the destructor. Both are read before the body overwrites TZ.
    explicit ScopedZone(const QByteArray& zone)
        : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own zone state derived from TZ; tzset makes it read the new
        // value now.
        tzset();
    }
    ~ScopedZone()
    {
        // A variable that was unset before is removed again instead of being left behind as an
        // empty string, which is a different setting.
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// Builds an enabled-by-default entry with a fresh id, and with name, alias and prompt filled in,
// so that no test meets the missing-name or empty-prompt texts unless it clears the field itself.
// Without hour and minute the rule has no time of day, which suits the kinds that don't use one.
ScheduleEntry entryWith(const QString& kind, std::optional<int> hour = std::nullopt,
                        std::optional<int> minute = std::nullopt)
{
    ScheduleEntry entry;
    entry.id = QUuid::createUuid();
    entry.name = u"아침 정리"_s;
    entry.alias = u"vorn"_s;
    entry.prompt = u"정리"_s;
    entry.rule.kind = kind;
    entry.rule.hour = hour;
    entry.rule.minute = minute;
    entry.createdAt = utc(2026, 1, 1, 0, 0);
    return entry;
}

ScheduleRunOutcome outcome(const QString& kind, std::optional<int> denied = std::nullopt,
                           std::optional<QDateTime> at = std::nullopt,
                           std::optional<QString> reason = std::nullopt)
{
    // The aggregate takes the reason before the time, while the parameters here have the time
    // first.
    return {kind, denied, reason, at};
}

} // namespace

TEST(ScheduleRowTest, RuleTextNamesUnreadableRules)
{
    struct Case {
        ScheduleEntry entry;
        QString text;
    };
    // The interval has its own field, so it is set after entryWith, which fills only kind, hour
    // and minute.
    ScheduleEntry hourly = entryWith(u"everyHours"_s);
    hourly.rule.everyHours = 3;
    ScheduleEntry brokenAfter = entryWith(u"afterRun"_s);
    // With this limit the afterRun rule counts as unreadable and gets the broken-trigger text,
    // whereas an unknown kind such as monthly is quoted back by name.
    brokenAfter.rule.maxRunsPerDay = 99;
    const Case cases[] = {
        {entryWith(u"daily"_s, 13, 5), u"매일 오후 1:05"_s},
        {hourly, u"3시간마다"_s},
        {brokenAfter, u"읽을 수 없는 사건 트리거"_s},
        {entryWith(u"monthly"_s, 9, 0), u"알 수 없는 주기(`monthly`)"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduleRow::ruleText(c.entry), c.text) << c.text.toStdString();
}

TEST(ScheduleRowTest, NextRunIsShownInTheEntryZoneAcrossDaylightSaving)
{
    struct Case {
        QByteArray systemZone;
        std::optional<QString> entryZone;
        QDateTime now;
        QString text;
    };
    // In each case 9:00 has already passed in the zone that counts, so the next run falls on the
    // following day: 01:00 UTC is 10:00 in Seoul, and 09:00 UTC on 28 March is 10:00 in Berlin.
    // The third case tells the zones apart by date: in Berlin it is only 02:00 on 3/5, so reading
    // the rule in the system zone would give 3/5 instead of 3/6.
    const Case cases[] = {
        // Seoul has no daylight saving: 09:00 KST is 00:00 UTC.
        {"Asia/Seoul", std::nullopt, utc(2026, 3, 5, 1, 0), u"다음 3/6 오전 9:00 (Asia/Seoul)"_s},
        // Berlin springs forward on 29 March: 09:00 is 08:00 UTC before and 07:00 UTC after.
        {"Europe/Berlin", std::nullopt, utc(2026, 3, 28, 9, 0), u"다음 3/29 오전 9:00 (Europe/Berlin)"_s},
        // A fixed zone wins over the system zone and is named as stored.
        {"Europe/Berlin", u"Asia/Seoul"_s, utc(2026, 3, 5, 1, 0), u"다음 3/6 오전 9:00 (Asia/Seoul)"_s},
        // A stored zone the platform does not know is read in the system zone but named as stored.
        {"Asia/Seoul", u"Mars/Base"_s, utc(2026, 3, 5, 1, 0), u"다음 3/6 오전 9:00 (Mars/Base)"_s},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so TZ is restored before the next case sets its own
        // zone.
        ScopedZone zone(c.systemZone);
        ScheduleEntry entry = entryWith(u"daily"_s, 9, 0);
        entry.timeZoneID = c.entryZone;
        EXPECT_EQ(ScheduleRow::nextText(entry, c.now), c.text) << c.text.toStdString();
    }
}

TEST(ScheduleRowTest, NextRunOfOffEventAndOverdueEntries)
{
    ScopedZone zone("Asia/Seoul");
    const QDateTime now = utc(2026, 3, 5, 1, 0);
    ScheduleEntry off = entryWith(u"daily"_s, 9, 0);
    off.isEnabled = false;
    ScheduleEntry after = entryWith(u"afterRun"_s);
    after.rule = ScheduleRuleSpec::afterRun(std::nullopt, {ScheduleRunOutcome::Kind::succeeded}, 2);
    // Copied from the event entry to show that being switched off takes precedence over waiting
    // for an event.
    ScheduleEntry offAfter = after;
    offAfter.isEnabled = false;
    ScheduleEntry hourly = entryWith(u"everyHours"_s);
    hourly.rule.everyHours = 2;
    // Three hours since the last start with a two-hour interval puts the next run an hour in the
    // past, which is shown as about to run rather than as a past time.
    hourly.lastFiredAt = now.addSecs(-3 * 3600);
    // Hour 30 does not exist, so no next run can be computed.
    ScheduleEntry broken = entryWith(u"daily"_s, 30, 0);
    struct Case {
        ScheduleEntry entry;
        QString text;
    };
    const Case cases[] = {{off, u"꺼짐"_s},
                          {offAfter, u"꺼짐"_s},
                          {after, u"사건을 기다리는 중"_s},
                          {hourly, u"곧 실행 (Asia/Seoul)"_s},
                          {broken, u"다음 실행 없음"_s}};
    for (const Case& c : cases)
        EXPECT_EQ(ScheduleRow::nextText(c.entry, now), c.text) << c.text.toStdString();
}

// A start counts as interrupted when it is not in the future and no outcome belongs to it. An
// outcome timed 60 seconds before the start belongs to an earlier run and leaves the start open;
// one timed 60 seconds after closes it. An outcome without a time gets the benefit of the doubt.
// Only instants are compared, so no zone is set.
TEST(ScheduleRowTest, InterruptedRunsAreThoseWithoutALaterOutcome)
{
    const QDateTime fired = utc(2026, 3, 5, 0, 0);
    const QDateTime now = fired.addSecs(3600);
    struct Case {
        std::optional<QDateTime> lastFired;
        std::optional<ScheduleRunOutcome> last;
        QDateTime now;
        bool interrupted;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, now, false},
        {fired, std::nullopt, now, true},
        {fired, outcome(u"succeeded"_s, {}, fired.addSecs(-60)), now, true},
        {fired, outcome(u"succeeded"_s, {}, fired.addSecs(60)), now, false},
        {fired, outcome(u"succeeded"_s), now, false},
        // The clock was set back a day after that start: its outcome, recorded on the clock as it reads
        // now, lies before it, and the start itself has not come yet.
        {fired, outcome(u"succeeded"_s, {}, fired.addDays(-1).addSecs(60)), fired.addDays(-1).addSecs(120),
         false},
        {fired, std::nullopt, fired.addDays(-1), false},
    };
    for (const Case& c : cases) {
        ScheduleEntry entry = entryWith(u"daily"_s, 9, 0);
        entry.lastFiredAt = c.lastFired;
        entry.lastOutcome = c.last;
        EXPECT_EQ(ScheduleRow::looksInterrupted(entry, c.now), c.interrupted)
            << c.now.toString().toStdString();
    }
}

TEST(ScheduleRowTest, OutcomeSymbolsAndColours)
{
    struct Case {
        ScheduleRunOutcome outcome;
        QString symbol;
        Tint tint;
    };
    // The number is the count of denied actions: a success with 0 is green, with 2 it turns into
    // an orange warning. A kind that isn't recognised falls back to a neutral question mark.
    const Case cases[] = {
        {outcome(u"succeeded"_s, 0), u"checkmark.circle"_s, Tint::green},
        {outcome(u"succeeded"_s, 2), u"exclamationmark.circle"_s, Tint::orange},
        {outcome(u"failed"_s), u"xmark.circle"_s, Tint::red},
        {outcome(u"skipped"_s), u"forward.circle"_s, Tint::secondary},
        {outcome(u"timedOut"_s), u"clock.badge.exclamationmark"_s, Tint::red},
        {outcome(u"handedOff"_s), u"iphone.and.arrow.forward"_s, Tint::blue},
        // Ended by the user's quit: not the run's failure.
        {outcome(u"stopped"_s), u"stop.circle"_s, Tint::secondary},
        {outcome(u"exploded"_s), u"questionmark.circle"_s, Tint::secondary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleRow::outcomeSymbol(c.outcome), c.symbol) << c.outcome.kindRaw.toStdString();
        EXPECT_EQ(ScheduleRow::outcomeTint(c.outcome), c.tint) << c.outcome.kindRaw.toStdString();
    }
}

// The cases follow the order of precedence, and the first sets two problems at once to show that
// the missing project hides the missing source. The start at 05:07 UTC reads as 2:07 in the
// afternoon in Seoul.
TEST(ScheduleRowTest, StatusLineShowsTheFirstThatApplies)
{
    ScopedZone zone("Asia/Seoul");
    const QDateTime fired = utc(2026, 3, 5, 5, 7);
    ScheduleRowState base{entryWith(u"daily"_s, 9, 0)};
    struct Case {
        const char* what;
        std::function<void(ScheduleRowState&)> edit;
        QString symbol;
        QString text;
        QString help;
    };
    const Case cases[] = {
        {"never ran", [](ScheduleRowState&) {}, QString(), u"아직 한 번도 실행되지 않았습니다"_s, {}},
        {"project and source missing",
         [](ScheduleRowState& r) { r.projectMissing = r.sourceMissing = true; },
         u"exclamationmark.triangle"_s,
         u"프로젝트 'vorn'가 카탈로그에 없습니다 — 매 회차 건너뜁니다. 사이드바에서 폴더를 다시 추가하세요."_s,
         {}},
        {"source missing",
         [](ScheduleRowState& r) { r.sourceMissing = true; },
         u"exclamationmark.triangle"_s,
         u"기다릴 작업이 목록에 없습니다 — 이 작업은 영영 깨어나지 않습니다. 편집에서 다른 작업을 고르거나 "
         u"\"이 작업이 "
         u"끝나면\"으로 바꾸세요."_s,
         {}},
        {"empty prompt",
         [](ScheduleRowState& r) { r.entry.prompt.clear(); },
         u"exclamationmark.triangle"_s,
         u"프롬프트가 비어 있습니다"_s,
         {}},
        {"interrupted",
         [fired](ScheduleRowState& r) { r.entry.lastFiredAt = fired; },
         u"bolt.horizontal.circle"_s,
         u"3/5 오후 2:07 회차가 결과 없이 끝났습니다(앱이 종료된 듯)."_s,
         {}},
        {"failed with a link",
         [fired](ScheduleRowState& r) {
             r.entry.lastFiredAt = fired;
             // The outcome comes 60 seconds after the start, so the run is finished and the line
             // shows the outcome's time, 2:08, not the start's. A reason that is a link is also
             // given as help, unlike a plain one such as "exit 1".
             r.entry.lastOutcome =
                 outcome(u"failed"_s, {}, fired.addSecs(60), u"https://claude.ai/code/abc"_s);
         },
         u"xmark.circle"_s, u"3/5 오후 2:08 · 실패 — https://claude.ai/code/abc"_s,
         u"https://claude.ai/code/abc"_s},
        {"started on a clock since set back a day",
         [fired](ScheduleRowState& r) {
             // Seen from the loop's current time, fired plus one day, this start is still a day
             // ahead, so it can't count as interrupted although the outcome is dated before it.
             // The line then shows the outcome at its own time, 3/6 2:06.
             r.entry.lastFiredAt = fired.addDays(2);
             r.entry.lastOutcome = outcome(u"failed"_s, {}, fired.addDays(1).addSecs(-60), u"exit 1"_s);
         },
         u"xmark.circle"_s,
         u"3/6 오후 2:06 · 실패 — exit 1"_s,
         {}},
        {"failed with a plain reason",
         [](ScheduleRowState& r) { r.entry.lastOutcome = outcome(u"failed"_s, {}, {}, u"exit 1"_s); },
         u"xmark.circle"_s,
         u"실패 — exit 1"_s,
         {}},
        {"a result not stored",
         [](ScheduleRowState& r) {
             r.entry.lastOutcome = outcome(u"failed"_s, {}, {}, u"exit 1"_s);
             // The outcome text stays and the storage warning is added as a second line, while the
             // warning symbol replaces the one for the failure.
             r.recordUnstored = true;
         },
         u"exclamationmark.triangle"_s,
         u"실패 — exit 1\n이 결과를 schedules.json에 저장하지 못했습니다 — 다시 시작하면 이전 결과가 "
         u"보입니다(디스크 "
         u"공간을 확인하세요)."_s,
         {}},
    };
    for (const Case& c : cases) {
        // Each case edits its own copy, so nothing carries over to the next one.
        ScheduleRowState row = base;
        c.edit(row);
        const ScheduleRow::StatusLine line = ScheduleRow::statusLine(row, fired.addDays(1));
        EXPECT_EQ(line.symbol, c.symbol) << c.what;
        EXPECT_EQ(line.text, c.text) << c.what;
        EXPECT_EQ(line.help, c.help) << c.what;
    }
}

TEST(ScheduleRowTest, BadgesComeInTheirOrder)
{
    ScheduleRowState row{entryWith(u"daily"_s, 9, 0)};
    row.entry.profile.permissionRaw = u"full"_s;
    row.entry.usesRemoteControl = true;
    row.isRunning = true;
    // The order is part of the expectation, since lists compare element by element: alias, access,
    // remote, running.
    const QList<ScheduleRow::Badge> expected{{u"vorn"_s, Tint::secondary},
                                             {u"Full access"_s, Tint::orange},
                                             {u"📱 Remote"_s, Tint::blue},
                                             {u"실행 중"_s, Tint::blue}};
    EXPECT_EQ(ScheduleRow::badges(row), expected);
    row.entry.profile.permissionRaw = u"bypassPermissions"_s;
    row.entry.usesRemoteControl = row.isRunning = false;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(ScheduleRow::badges(row), (QList<ScheduleRow::Badge>{{u"vorn"_s, Tint::secondary}}));
}

TEST(ScheduleListModelTest, RowsChangeInPlaceOrResetUnderTheModelTester)
{
    ScheduleListModel model;
    // Watches the model's signals and indexes during every setRows below and aborts the test
    // program on the first breach of the model contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ScheduleRowState a{entryWith(u"daily"_s, 9, 0)};
    ScheduleRowState b{entryWith(u"daily"_s, 10, 0)};
    b.entry.name.clear();
    model.setRows({a, b});
    // Stops the test here on a wrong count, because the next line needs a valid index for row 1.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), u"(이름 없음)"_s);

    int changed = 0;
    int resets = 0;
    // Connected after the first fill, so the counters see only the later calls.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Same ids in the same order with one differing row: the model updates in place and reports
    // just that row, so there is one dataChanged and no reset.
    b.isRunning = true;
    model.setRows({a, b});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(model.data(model.index(1), ScheduleListModel::RunningRole).toBool());
    // Dropping a row changes the sequence of ids, so the model resets, and b moves from row 1 to
    // row 0.
    model.setRows({b});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.data(model.index(0), ScheduleListModel::IdRole).toUuid(), b.entry.id);
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
}
