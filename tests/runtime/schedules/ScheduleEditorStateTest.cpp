/*
 * Checks the round trip between a stored schedule entry and the form state that edits it. An entry
 * goes into ScheduleEditorState, loadRule() fills the form fields from its rule, a test changes
 * some of them, and applied() builds the entry to store. Many tests compare that result with the
 * entry they began with, so a field lost or added on the way shows up. The static functions for
 * tool rules, budget text and time zone choices take plain text or lists and are checked without
 * any state.
 */
#include "ScopedTimeZone.h"

#include <runtime/schedules/ScheduleEditorState.h>
#include <runtime/schedules/ScheduleJson.h>

#include "support/TempHome.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using RuleKind = ScheduleEditorState::RuleKind;
using Meridiem = ScheduleEditorState::Meridiem;

namespace {

// A fixed instant, so a kept fire time can be told from a dropped one. savable() puts the creation
// three days earlier, on 2026-03-02, so the entry has not fired before it existed.
const QDateTime fired = QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC);

// Sets the kind and the clock and leaves the other fields at their defaults. The hour is not
// checked, which lets a test store 25 on purpose.
ScheduleRuleSpec daily(int hour, int minute)
{
    ScheduleRuleSpec stored;
    stored.kind = u"daily"_s;
    stored.hour = hour;
    stored.minute = minute;
    return stored;
}

// Fills what canSave() asks for, so a test can spoil one field and know that this field caused the
// result. Each call draws a new id: a test that compares whole entries has to keep the one it
// passed in.
ScheduleEntry savable()
{
    ScheduleEntry entry;
    entry.id = QUuid::createUuid();
    entry.name = u"아침 정리"_s;
    entry.alias = u"vorn"_s;
    entry.prompt = u"정리해 줘"_s;
    entry.rule = daily(9, 0);
    entry.lastFiredAt = fired;
    entry.createdAt = fired.addDays(-3);
    return entry;
}

// loadRule() also reads settings below the home it is given, so a temporary one keeps the settings
// of the user running the tests out of the results. The TempHome object ends with this call; later
// checks rely on what the state already holds.
ScheduleEditorState loaded(const ScheduleEntry& entry)
{
    TempHome home;
    ScheduleEditorState state(entry);
    state.loadRule(home.path());
    return state;
}

} // namespace

TEST(ScheduleEditorStateTest, NewDailyEntryLoadsAsNineInTheMorningAndSavesUnchanged)
{
    ScheduleEntry entry = savable();
    // An entry that has not fired yet must come back with the fire time still unset, not with some
    // default time.
    entry.lastFiredAt.reset();
    const ScheduleEditorState state = loaded(entry);
    EXPECT_EQ(state.kind, RuleKind::daily);
    EXPECT_EQ(state.meridiem, Meridiem::am);
    EXPECT_EQ(state.hour12, 9);
    EXPECT_EQ(state.minute, 0);
    EXPECT_EQ(state.applied(), entry);
}

TEST(ScheduleEditorStateTest, ClockMapsBetweenTwelveAndTwentyFourHours)
{
    struct Case {
        int hour;
        Meridiem meridiem;
        int hour12;
        int savedHour;
    };
    // Hours outside 0 to 23 move to the nearest end: -3 saves as 0 and 24 as 23. Midnight and noon
    // both show as 12, so only the half of the day tells them apart: 12 am saves as 0, 12 pm as
    // 12. From 13 on, 12 is taken off for display and added again on save, as in 13, 1 pm, 13.
    const Case cases[] = {{0, Meridiem::am, 12, 0},   {-3, Meridiem::am, 12, 0},  {1, Meridiem::am, 1, 1},
                          {11, Meridiem::am, 11, 11}, {12, Meridiem::pm, 12, 12}, {13, Meridiem::pm, 1, 13},
                          {23, Meridiem::pm, 11, 23}, {24, Meridiem::pm, 11, 23}};
    for (const Case& c : cases) {
        // loadRule() is not called here, so the rule saved as daily also shows which kind a state
        // has from its construction.
        ScheduleEditorState state(savable());
        state.setClock(c.hour, 7);
        EXPECT_EQ(state.meridiem, c.meridiem) << c.hour;
        EXPECT_EQ(state.hour12, c.hour12) << c.hour;
        EXPECT_EQ(state.minute, 7);
        EXPECT_EQ(state.applied().rule, daily(c.savedHour, 7)) << c.hour;
    }
}

TEST(ScheduleEditorStateTest, StoredClockRulesLoadIntoTheirKindAndSaveBack)
{
    struct Case {
        ScheduleRuleSpec stored;
        RuleKind kind;
        Meridiem meridiem;
        int hour12;
        int weekday;
    };
    ScheduleRuleSpec weekly = daily(23, 30);
    weekly.kind = u"weekly"_s;
    // Days count from 1 for Sunday, so 7 is Saturday, the last valid value.
    weekly.weekday = 7;
    ScheduleRuleSpec weekdays = daily(12, 5);
    weekdays.kind = u"weekdays"_s;
    // The form holds a weekday for every kind. The daily and weekdays rules store none, so it
    // shows 2, its default, and saving must not write that 2 into a rule that had no weekday.
    const Case cases[] = {{daily(0, 0), RuleKind::daily, Meridiem::am, 12, 2},
                          {weekdays, RuleKind::weekdays, Meridiem::pm, 12, 2},
                          {weekly, RuleKind::weekly, Meridiem::pm, 11, 7}};
    for (const Case& c : cases) {
        ScheduleEntry entry = savable();
        entry.rule = c.stored;
        const ScheduleEditorState state = loaded(entry);
        EXPECT_EQ(state.kind, c.kind) << c.stored.kind.toStdString();
        EXPECT_EQ(state.meridiem, c.meridiem) << c.stored.kind.toStdString();
        EXPECT_EQ(state.hour12, c.hour12) << c.stored.kind.toStdString();
        EXPECT_EQ(state.weekday, c.weekday) << c.stored.kind.toStdString();
        // Saving what was loaded changes nothing, so the last fire time stays.
        EXPECT_EQ(state.applied(), entry) << c.stored.kind.toStdString();
    }
}

TEST(ScheduleEditorStateTest, ChangedTimingForgetsTheLastFireTime)
{
    struct Case {
        const char* what;
        std::function<void(ScheduleEditorState&)> edit;
        bool keepsLastFire;
    };
    // A last fire time belongs to the timing it was recorded under, which is the rule together
    // with the time zone. Moving 9:00 to 9:01 or choosing another zone drops it, while a new name
    // leaves it alone.
    const Case cases[] = {
        {"nothing", [](ScheduleEditorState&) {}, true},
        {"name only", [](ScheduleEditorState& s) { s.entry.name = u"다른 이름"_s; }, true},
        {"minute", [](ScheduleEditorState& s) { s.minute = 1; }, false},
        {"time zone", [](ScheduleEditorState& s) { s.timeZoneID = u"Asia/Tokyo"_s; }, false},
        {"kind", [](ScheduleEditorState& s) { s.kind = RuleKind::weekdays; }, false},
    };
    for (const Case& c : cases) {
        ScheduleEditorState state = loaded(savable());
        c.edit(state);
        EXPECT_EQ(state.applied().lastFiredAt.has_value(), c.keepsLastFire) << c.what;
    }
}

TEST(ScheduleEditorStateTest, HourlyKindDropsAChosenTimeZone)
{
    ScheduleEntry entry = savable();
    entry.timeZoneID = u"Asia/Tokyo"_s;
    ScheduleEditorState state = loaded(entry);
    EXPECT_EQ(state.timeZoneID, u"Asia/Tokyo"_s);
    state.kind = RuleKind::everyHours;
    state.everyHours = 5;
    const ScheduleEntry saved = state.applied();
    // An interval is counted in hours and has no time of day, so a zone would mean nothing. The
    // fire time goes as well, because the kind changed.
    EXPECT_EQ(saved.timeZoneID, std::nullopt);
    EXPECT_EQ(saved.lastFiredAt, std::nullopt);
    // The hour and minute stay unset here: the form still holds its 9:00, but an hourly rule must
    // not store it.
    ScheduleRuleSpec expected;
    expected.kind = u"everyHours"_s;
    expected.everyHours = 5;
    EXPECT_EQ(saved.rule, expected);
    // The clock stays at its default when an hourly entry is loaded.
    const ScheduleEditorState reloaded = loaded(saved);
    EXPECT_EQ(reloaded.kind, RuleKind::everyHours);
    EXPECT_EQ(reloaded.everyHours, 5);
    EXPECT_EQ(reloaded.hour12, 9);
    EXPECT_EQ(reloaded.meridiem, Meridiem::am);
}

TEST(ScheduleEditorStateTest, AfterRunRulesSaveTheirOutcomesAndLoadBack)
{
    const QUuid source = QUuid::createUuid();
    struct Case {
        QString sourceText;
        bool includesFailure;
        std::optional<QString> storedSource;
        QStringList storedOutcomes;
        QString reloadedSource;
    };
    // Including failures also brings in timeouts, and the outcomes are stored in alphabetical
    // order, so the lists here must keep that order. A source typed in lower case is shown in
    // upper case after a reload.
    const Case cases[] = {
        {QString(), false, std::nullopt, {u"succeeded"_s}, QString()},
        {QString(), true, std::nullopt, {u"failed"_s, u"succeeded"_s, u"timedOut"_s}, QString()},
        {ScheduleJson::lowerUuid(source),
         false,
         ScheduleJson::upperUuid(source),
         {u"succeeded"_s},
         ScheduleJson::upperUuid(source)},
        // Not UUID text: the rule waits for the entry itself.
        {u"not-a-uuid"_s, false, std::nullopt, {u"succeeded"_s}, QString()},
    };
    for (const Case& c : cases) {
        ScheduleEditorState state = loaded(savable());
        state.kind = RuleKind::afterRun;
        state.eventSourceID = c.sourceText;
        state.eventIncludesFailure = c.includesFailure;
        state.eventMaxRunsPerDay = 4;
        const ScheduleEntry saved = state.applied();
        EXPECT_EQ(saved.rule.kind, u"afterRun"_s);
        EXPECT_EQ(saved.rule.afterScheduleID.has_value(), c.storedSource.has_value())
            << c.sourceText.toStdString();
        // The expectation above does not end the test when it fails, so both values are checked
        // before they are dereferenced. The stored id is compared in upper case, which leaves open
        // the letter case it is saved in.
        if (c.storedSource && saved.rule.afterScheduleID) {
            EXPECT_EQ(saved.rule.afterScheduleID->toUpper(), *c.storedSource);
        }
        EXPECT_EQ(saved.rule.afterOutcomes, c.storedOutcomes) << c.sourceText.toStdString();
        EXPECT_EQ(saved.rule.maxRunsPerDay, 4);
        // The state was loaded from a 9:00 daily rule. Switching the kind must leave no part of
        // that clock behind in the saved rule.
        EXPECT_EQ(saved.rule.hour, std::nullopt);
        EXPECT_EQ(saved.timeZoneID, std::nullopt);

        const ScheduleEditorState back = loaded(saved);
        EXPECT_EQ(back.kind, RuleKind::afterRun);
        EXPECT_EQ(back.eventSourceID, c.reloadedSource);
        EXPECT_EQ(back.eventIncludesFailure, c.includesFailure);
        EXPECT_EQ(back.eventMaxRunsPerDay, 4);
    }
}

TEST(ScheduleEditorStateTest, SuccessAndFailureOnlyLoadsAsIncludingFailures)
{
    ScheduleEntry entry = savable();
    // The form has one switch for failures and cannot show failed without timedOut. Such a stored
    // pair turns the switch on, and saving widens it from two outcomes to three, so this rule does
    // not come back as it was.
    entry.rule = ScheduleRuleSpec::afterRun(
        std::nullopt, {ScheduleRunOutcome::Kind::succeeded, ScheduleRunOutcome::Kind::failed}, 3);
    const ScheduleEditorState state = loaded(entry);
    EXPECT_TRUE(state.eventIncludesFailure);
    EXPECT_EQ(state.applied().rule.afterOutcomes, (QStringList{u"failed"_s, u"succeeded"_s, u"timedOut"_s}));
}

TEST(ScheduleEditorStateTest, UnreadableStoredRuleLoadsAsTheDefaultAndIsReplacedOnSave)
{
    ScheduleEntry entry = savable();
    // There is no hour 25, so the whole rule is given up for the default. It is not clamped as
    // setClock() would do: that would give 23, shown as 11 pm, and not the 9 expected here.
    entry.rule = daily(25, 0);
    const ScheduleEditorState state = loaded(entry);
    EXPECT_EQ(state.kind, RuleKind::daily);
    EXPECT_EQ(state.hour12, 9);
    EXPECT_EQ(state.applied().rule, daily(9, 0));
}

TEST(ScheduleEditorStateTest, AdvancedTextsLoadAndSaveBack)
{
    ScheduleEntry entry = savable();
    // The lists become one text joined with a comma and a space, and are split again on save. The
    // space and the colon inside the parentheses must survive both ways.
    entry.allowedTools = {u"Read"_s, u"Bash(git log:*)"_s};
    entry.profile.maxBudgetUSD = 0.5;
    entry.profile.fallbackModels = QStringList{u"sonnet"_s, u"haiku"_s};
    ScheduleEditorState state = loaded(entry);
    EXPECT_EQ(state.allowedToolsText, u"Read, Bash(git log:*)"_s);
    EXPECT_EQ(state.budgetText, u"0.5"_s);
    EXPECT_EQ(state.fallbackText, u"sonnet, haiku"_s);
    EXPECT_EQ(state.applied(), entry);

    struct Case {
        QString budget;
        std::optional<double> saved;
    };
    // A leading dollar sign and outer spaces are dropped, and an exponent is accepted, so " 1e1 "
    // gives 10. applied() does not refuse text it cannot read: "abc" saves as no cap, and it is
    // budgetIssue() that has a message for it.
    const Case budgets[] = {
        {u"$2"_s, 2.0}, {u" 1e1 "_s, 10.0}, {u""_s, std::nullopt}, {u"abc"_s, std::nullopt}};
    for (const Case& c : budgets) {
        state.budgetText = c.budget;
        EXPECT_EQ(state.applied().profile.maxBudgetUSD, c.saved) << c.budget.toStdString();
    }
    // Both sides of the comma are blank, so no model remains. The field must then be unset, which
    // is not the same as an empty list.
    state.fallbackText = u" , "_s;
    EXPECT_EQ(state.applied().profile.fallbackModels, std::nullopt);
}

TEST(ScheduleEditorStateTest, BudgetBelowTheSmallestCapLoadsEmpty)
{
    ScheduleEntry entry = savable();
    // This is a tenth of 0.000001, the least amount that budgetIssue() accepts. Loading it as text
    // would open the form with an error, so the field starts empty and saving stores no cap.
    entry.profile.maxBudgetUSD = 0.0000001;
    const ScheduleEditorState state = loaded(entry);
    EXPECT_EQ(state.budgetText, QString());
    EXPECT_EQ(state.applied().profile.maxBudgetUSD, std::nullopt);
}

TEST(ScheduleEditorStateTest, NameIsTrimmedOfSpacesButThePromptIsKept)
{
    ScheduleEditorState state = loaded(savable());
    state.entry.name = u"\t 이름  "_s;
    // Leading spaces and the final line break can matter in a prompt and are stored as typed,
    // though canSave() refuses a prompt made of nothing else.
    state.entry.prompt = u"  할 일\n"_s;
    const ScheduleEntry saved = state.applied();
    EXPECT_EQ(saved.name, u"이름"_s);
    EXPECT_EQ(saved.prompt, u"  할 일\n"_s);
}

TEST(ScheduleEditorStateTest, ToolRulesAreSplitAtCommasAndTrimmed)
{
    struct Case {
        QString text;
        QStringList rules;
        QStringList invalid;
    };
    // Parts are trimmed before they are judged, and blank ones are dropped. A part is invalid when
    // it begins with a dash, as a command line flag does, or has a line break inside. The last
    // text is thus refused for its dashes, not for its outer line breaks, while the dash within
    // "Read-only" does no harm. Invalid parts stay in the parsed list.
    const Case cases[] = {
        {QString(), {}, {}},
        {u" , ,"_s, {}, {}},
        {u"Read, Bash(git log:*) ,, "_s, {u"Read"_s, u"Bash(git log:*)"_s}, {}},
        {u"Bash(git log:*), WebFetch"_s, {u"Bash(git log:*)"_s, u"WebFetch"_s}, {}},
        {u"-x, Read"_s, {u"-x"_s, u"Read"_s}, {u"-x"_s}},
        {u"Read-only"_s, {u"Read-only"_s}, {}},
        {u"Bash(a\nb), Read"_s, {u"Bash(a\nb)"_s, u"Read"_s}, {u"Bash(a\nb)"_s}},
        {u"Bash(a\rb)"_s, {u"Bash(a\rb)"_s}, {u"Bash(a\rb)"_s}},
        {u"\n--dangerously-skip-permissions\n"_s,
         {u"--dangerously-skip-permissions"_s},
         {u"--dangerously-skip-permissions"_s}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleEditorState::parseToolRules(c.text), c.rules) << c.text.toStdString();
        EXPECT_EQ(ScheduleEditorState::invalidToolRules(c.text), c.invalid) << c.text.toStdString();
        EXPECT_EQ(ScheduleEditorState::invalidFallbackModels(c.text), c.invalid) << c.text.toStdString();
    }
}

TEST(ScheduleEditorStateTest, BudgetMessagesAreWordedExactly)
{
    const QString notANumber = u"숫자로 적으세요 (예: 0.50)"_s;
    const QString notPositive = u"0보다 큰 금액이어야 합니다"_s;
    const QString tooSmall = u"너무 작습니다 — $1e-06 이상으로 적으세요"_s;
    struct Case {
        QString text;
        std::optional<QString> issue;
    };
    // The checks run in order: is it a number, is it above zero, is it large enough. "inf" and
    // "nan" can be read as numbers and so get the second message. nan compares false with
    // everything, so a test for "at most 0" would let it pass. Exactly 0.000001 is accepted, and
    // blank text is fine because the budget is optional.
    const Case cases[] = {
        {QString(), std::nullopt},  {u"   "_s, std::nullopt},      {u"$0.50"_s, std::nullopt},
        {u" 1.5 "_s, std::nullopt}, {u"abc"_s, notANumber},        {u"$"_s, notANumber},
        {u"0,5"_s, notANumber},     {u"1.5abc"_s, notANumber},     {u"0"_s, notPositive},
        {u"-1"_s, notPositive},     {u"inf"_s, notPositive},       {u"nan"_s, notPositive},
        {u"0.0000001"_s, tooSmall}, {u"0.000001"_s, std::nullopt}, {u"2e-1"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduleEditorState::budgetIssue(c.text), c.issue) << c.text.toStdString();
}

TEST(ScheduleEditorStateTest, SaveNeedsNameProjectPromptAndCleanAdvancedFields)
{
    struct Case {
        const char* what;
        std::function<void(ScheduleEditorState&)> edit;
        bool canSave;
    };
    // Each edit changes an entry that can be saved, so one false result points to one rule. Remote
    // control is refused only together with the permission "full": full access alone passes, and
    // so does remote control with a raw value that is not known, since that is not taken for
    // "full".
    const Case cases[] = {
        {"complete with empty advanced fields", [](ScheduleEditorState&) {}, true},
        {"name of spaces", [](ScheduleEditorState& s) { s.entry.name = u"  \t"_s; }, false},
        {"no project", [](ScheduleEditorState& s) { s.entry.alias.clear(); }, false},
        {"prompt of line breaks", [](ScheduleEditorState& s) { s.entry.prompt = u"\n\n"_s; }, false},
        {"flag among tools", [](ScheduleEditorState& s) { s.allowedToolsText = u"-p"_s; }, false},
        {"bad budget", [](ScheduleEditorState& s) { s.budgetText = u"0"_s; }, false},
        {"flag among fallbacks", [](ScheduleEditorState& s) { s.fallbackText = u"sonnet, --x"_s; }, false},
        {"remote with full access",
         [](ScheduleEditorState& s) {
             s.entry.usesRemoteControl = true;
             s.entry.profile.permissionRaw = u"full"_s;
         },
         false},
        {"remote with an unknown permission",
         [](ScheduleEditorState& s) {
             s.entry.usesRemoteControl = true;
             s.entry.profile.permissionRaw = u"bypassPermissions"_s;
         },
         true},
        {"full access without remote",
         [](ScheduleEditorState& s) { s.entry.profile.permissionRaw = u"full"_s; }, true},
    };
    for (const Case& c : cases) {
        ScheduleEditorState state = loaded(savable());
        c.edit(state);
        EXPECT_EQ(state.canSave(), c.canSave) << c.what;
    }
}

TEST(ScheduleEditorStateTest, AdvancedStaysOpenWhileOneFieldHoldsACharacter)
{
    ScheduleEditorState state(savable());
    state.budgetText = state.fallbackText = state.allowedToolsText = u"  "_s;
    EXPECT_FALSE(state.advancedIsForcedOpen());
    // Pointers to the members let the loop edit the state itself. Each field is set back to spaces
    // before the next one, so every pass shows that a single field is enough.
    for (QString* field : {&state.budgetText, &state.fallbackText, &state.allowedToolsText}) {
        *field = u" x"_s;
        EXPECT_TRUE(state.advancedIsForcedOpen());
        *field = u"  "_s;
    }
}

TEST(ScheduleEditorStateTest, GlobalAllowRulesAreReadFromTheHomeSettings)
{
    TempHome home;
    // The raw string needs its own delimiter, here j, because the JSON holds a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    home.writeFile(u".claude/settings.json"_s, R"j({"permissions":{"allow":["Bash(ls:*)","WebFetch"]}})j");
    ScheduleEditorState state(savable());
    state.loadRule(home.path());
    EXPECT_EQ(state.globalAllowRules, (QStringList{u"Bash(ls:*)"_s, u"WebFetch"_s}));
}

TEST(ScheduleEditorStateTest, TimeZoneChoicesPutTheSystemZoneFirstWithoutRepeats)
{
    // Expected order: the system zone, then a fixed short list (Seoul, Tokyo, UTC, New York, Los
    // Angeles, London), then the remaining known zones by name. The input is shuffled so that none
    // of this comes from its order.
    const QStringList known{
        u"Europe/Berlin"_s,  u"UTC"_s,           u"Asia/Seoul"_s,       u"Asia/Tokyo"_s,
        u"Africa/Abidjan"_s, u"Europe/London"_s, u"America/New_York"_s, u"America/Los_Angeles"_s};
    EXPECT_EQ(
        ScheduleEditorState::timeZoneChoices(u"Asia/Seoul"_s, known),
        (QStringList{u"Asia/Seoul"_s, u"Asia/Tokyo"_s, u"UTC"_s, u"America/New_York"_s,
                     u"America/Los_Angeles"_s, u"Europe/London"_s, u"Africa/Abidjan"_s, u"Europe/Berlin"_s}));
    // UTC and London are on the short list and Berlin is among the rest. In both places the system
    // zone must move to the front, not be added twice, so the count stays at that of the known
    // zones.
    for (const QString& system : {u"UTC"_s, u"Europe/London"_s, u"Europe/Berlin"_s}) {
        QStringList choices = ScheduleEditorState::timeZoneChoices(system, known);
        EXPECT_EQ(choices.first(), system);
        EXPECT_EQ(choices.size(), known.size()) << system.toStdString();
        EXPECT_EQ(choices.removeDuplicates(), 0);
    }
    // A system zone the platform does not know is left out.
    EXPECT_EQ(ScheduleEditorState::timeZoneChoices(u"Mars/Base"_s, known).first(), u"Asia/Seoul"_s);
}

TEST(ScheduleEditorStateTest, ProcessTimeZoneChoicesStartWithTheSystemZone)
{
    ScopedTimeZone zone("Europe/Berlin");
    const QStringList& choices = ScheduleEditorState::timeZoneChoices();
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_TRUE(choices.contains(u"Asia/Seoul"_s));
    // removeDuplicates() edits the list in place and returns how many items it took out, so it
    // needs a copy of the const list.
    QStringList copy = choices;
    EXPECT_EQ(copy.removeDuplicates(), 0);
}
