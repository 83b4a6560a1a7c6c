/*
 * Pins down how a stored schedule is read, checked and put into words, without touching a schedule
 * file. A ScheduleRuleSpec holds raw stored values, good or bad; ScheduleRule::fromSpec() turns it
 * into a typed rule or refuses it, while eventRuleIssue() and disabledReason() give the Korean
 * text for what is wrong. ScheduleEntry::fromJson() is strict about types but lenient about
 * missing keys, so an entry can load and still be unable to run. The builders at the top check
 * nothing, which lets the tests hand in bad values and compare the answers of these layers.
 */
#include <runtime/schedules/ScheduleEntry.h>
#include <runtime/schedules/ScheduleRule.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = ScheduleRunOutcome::Kind;

namespace {

// Serves daily, weekdays and weekly alike: a weekday that is not passed stays absent, which is how
// the weekly case without a weekday is made. Hour and minute are optional too, so a half-filled
// spec can be built.
ScheduleRuleSpec clockSpec(const QString& kind, std::optional<int> hour, std::optional<int> minute,
                           std::optional<int> weekday = std::nullopt)
{
    ScheduleRuleSpec stored;
    stored.kind = kind;
    stored.hour = hour;
    stored.minute = minute;
    stored.weekday = weekday;
    return stored;
}

// Leaves hour and minute absent; an interval rule is valid without them.
ScheduleRuleSpec hourlySpec(int hours)
{
    ScheduleRuleSpec stored;
    stored.kind = u"everyHours"_s;
    stored.everyHours = hours;
    return stored;
}

// An absent argument and an empty one mean different things here. No outcomes at all falls back to
// succeeded, while an empty list is refused because no result could ever match it.
ScheduleRuleSpec afterSpec(std::optional<int> maxRuns, std::optional<QString> id = std::nullopt,
                           std::optional<QStringList> outcomes = std::nullopt)
{
    ScheduleRuleSpec stored;
    stored.kind = u"afterRun"_s;
    stored.maxRunsPerDay = maxRuns;
    stored.afterScheduleID = std::move(id);
    stored.afterOutcomes = std::move(outcomes);
    return stored;
}

// The baseline for the tests below: disabledReason() finds nothing wrong with it, so a reason that
// appears after one change comes from that change.
ScheduleEntry runnable()
{
    ScheduleEntry e;
    e.id = QUuid::createUuid();
    e.name = u"nightly"_s;
    e.alias = u"web"_s;
    e.prompt = u"check the build"_s;
    e.rule = clockSpec(u"daily"_s, 9, 0);
    e.createdAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return e;
}

// The fixed second argument is the moment used when the JSON has no createdAt, which makes that
// default testable. A failed read is recorded with its error text and a default entry is returned,
// so the calling test goes on and reports its own mismatches as well.
ScheduleEntry readEntry(const QByteArray& json)
{
    const auto entry = ScheduleEntry::fromJson(QJsonDocument::fromJson(json).object(),
                                               QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    EXPECT_TRUE(entry.has_value()) << (entry ? QString() : entry.error()).toStdString();
    return entry.value_or(ScheduleEntry{});
}

} // namespace

// Walks both sides of the limits: 23:59 passes while hour 24 and minute 60 do not, weekdays run
// from 1 to 7, and intervals from 1 to 24 hours. Kind names are case-sensitive, so "Daily" is as
// unknown as "hourly".
TEST(ScheduleRule, ValidatesEachKindAtItsBounds)
{
    // The after-run ids show what trimming covers. Two spaces count as no id and the rule is
    // valid, but a good UUID followed by a line break is refused, since line breaks are not
    // trimmed.
    const struct {
        const char* name;
        ScheduleRuleSpec stored;
        bool valid;
    } cases[] = {
        {"daily 23:59", clockSpec(u"daily"_s, 23, 59), true},
        {"daily hour 24", clockSpec(u"daily"_s, 24, 0), false},
        {"daily hour -1", clockSpec(u"daily"_s, -1, 0), false},
        {"daily minute 60", clockSpec(u"daily"_s, 9, 60), false},
        {"daily without minute", clockSpec(u"daily"_s, 9, std::nullopt), false},
        {"Daily capitalised", clockSpec(u"Daily"_s, 9, 0), false},
        {"weekdays 0:00", clockSpec(u"weekdays"_s, 0, 0), true},
        {"weekly without weekday", clockSpec(u"weekly"_s, 9, 0), false},
        {"weekly weekday 0", clockSpec(u"weekly"_s, 9, 0, 0), false},
        {"weekly weekday 8", clockSpec(u"weekly"_s, 9, 0, 8), false},
        {"weekly Saturday", clockSpec(u"weekly"_s, 9, 0, 7), true},
        {"every 0 hours", hourlySpec(0), false},
        {"every 1 hour", hourlySpec(1), true},
        {"every 24 hours", hourlySpec(24), true},
        {"every 25 hours", hourlySpec(25), false},
        {"after-run without outcomes", afterSpec(3), true},
        {"after-run without cap", afterSpec(std::nullopt), false},
        {"after-run cap 25", afterSpec(25), false},
        {"after-run blank id", afterSpec(3, u"  "_s), true},
        {"after-run id with a line break",
         afterSpec(3, QUuid::createUuid().toString(QUuid::WithoutBraces) + u"\n"_s), false},
        {"after-run empty outcomes", afterSpec(3, std::nullopt, QStringList{}), false},
        {"after-run skipped", afterSpec(3, std::nullopt, QStringList{u"succeeded"_s, u"skipped"_s}), false},
        {"unknown kind", clockSpec(u"hourly"_s, 1, 0), false},
    };
    // The case name goes into the failure text because all rows share this one check.
    for (const auto& c : cases)
        EXPECT_EQ(ScheduleRule::fromSpec(c.stored).has_value(), c.valid) << c.name;
}

// Reading is forgiving about the form of the id and the list: a space, a tab and an ideographic
// space around the UUID are trimmed, upper case is accepted, and timedOut given twice counts once.
// The order in the stored list does not matter either.
TEST(ScheduleRule, AfterRunReadsSourceAndOutcomes)
{
    const QUuid source = QUuid::createUuid();
    const auto rule = ScheduleRule::fromSpec(
        afterSpec(4, u" \t"_s + source.toString(QUuid::WithoutBraces).toUpper() + u"\u3000"_s,
                  QStringList{u"timedOut"_s, u"failed"_s, u"timedOut"_s}));
    // Has to stop the test on failure, as the next line dereferences the rule.
    ASSERT_TRUE(rule);
    EXPECT_EQ(*rule, ScheduleRule(ScheduleRule::AfterRun{source, {Kind::failed, Kind::timedOut}, 4}));
    // With neither id nor outcomes stored, the rule waits for the entry itself and for success
    // alone.
    EXPECT_EQ(*ScheduleRule::fromSpec(afterSpec(2)),
              ScheduleRule(ScheduleRule::AfterRun{std::nullopt, {Kind::succeeded}, 2}));
    // Two spaces name no other entry: the rule waits for the entry itself.
    EXPECT_EQ(*ScheduleRule::fromSpec(afterSpec(2, u"  "_s)),
              ScheduleRule(ScheduleRule::AfterRun{std::nullopt, {Kind::succeeded}, 2}));
}

// The clock is written in twelve hours with a padded minute and an unpadded hour: 0:05 becomes 오전
// 12:05, 12:00 becomes 오후 12:00 and 13:30 becomes 오후 1:30. Outcomes appear as success, failure,
// timeout whatever order the rule was given, which is not the alphabetical order used for storage.
TEST(ScheduleRule, SummariesInKorean)
{
    const QUuid other = QUuid::createUuid();
    const struct {
        ScheduleRule rule;
        const char16_t* text;
    } cases[] = {
        {ScheduleRule::Weekly{2, 0, 5}, u"매주 월요일 오전 12:05"},
        {ScheduleRule::Daily{12, 0}, u"매일 오후 12:00"},
        {ScheduleRule::Weekdays{13, 30}, u"평일 오후 1:30"},
        {ScheduleRule::Daily{11, 9}, u"매일 오전 11:09"},
        {ScheduleRule::EveryHours{6}, u"6시간마다"},
        {ScheduleRule::AfterRun{std::nullopt, {Kind::timedOut, Kind::succeeded}, 5},
         u"끝나면 다시 · 성공·시간 초과 · 하루 최대 5회"},
        {ScheduleRule::AfterRun{other, {Kind::timedOut, Kind::failed, Kind::succeeded}, 3},
         u"다른 작업이 끝나면 · 성공·실패·시간 초과 · 하루 최대 3회"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule.summary(), QString::fromUtf16(c.text));
    // Days count from 1 for Sunday to 7 for Saturday. Numbers just outside give "?" instead of
    // reaching past the names.
    EXPECT_EQ(ScheduleRule::weekdayName(1), u"일"_s);
    EXPECT_EQ(ScheduleRule::weekdayName(7), u"토"_s);
    EXPECT_EQ(ScheduleRule::weekdayName(0), u"?"_s);
    EXPECT_EQ(ScheduleRule::weekdayName(8), u"?"_s);
}

// The cap is looked at before the id, so a spec with both wrong reports the missing cap alone.
// Kinds other than afterRun get no issue here even with hour 99; refusing those is left to
// fromSpec().
TEST(ScheduleRuleSpec, EventRuleIssueFirstHitWins)
{
    // The id is quoted as it looks after trimming, so " abc " is shown as `abc`. A UUID in braces
    // is refused although QUuid itself can parse that form. Refused outcomes are listed in stored
    // order without the good ones between them, and "Succeeded" is refused for its capital letter.
    const struct {
        const char* name;
        ScheduleRuleSpec stored;
        std::optional<QString> issue;
    } cases[] = {
        {"not after-run", clockSpec(u"daily"_s, 99, 0), std::nullopt},
        {"cap absent, bad id too", afterSpec(std::nullopt, u"abc"_s),
         u"사건 트리거에 최대 실행 수(`maxRunsPerDay`)가 없습니다 — 사람 없는 자리에서 도는 연쇄라 상한은 필수입니다"_s},
        {"cap 0", afterSpec(0), u"최대 실행 수가 범위 밖입니다(`0`) — 1~24이어야 합니다"_s},
        {"bad id", afterSpec(3, u" abc "_s),
         u"기다릴 스케줄 id를 읽을 수 없습니다(`abc`) — 비워 두면 이 작업 자신이 끝날 때를 뜻합니다"_s},
        {"braced id", afterSpec(3, u"{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"_s),
         u"기다릴 스케줄 id를 읽을 수 없습니다(`{0a1b2c3d-4e5f-6789-abcd-ef0123456789}`) — 비워 두면 이 작업 자신이 끝날 때를 뜻합니다"_s},
        {"empty outcomes", afterSpec(3, std::nullopt, QStringList{}),
         u"이어받을 결과가 비어 있습니다 — 어떤 결과에도 안 맞아 영영 깨어나지 않습니다"_s},
        {"skipped", afterSpec(3, std::nullopt, QStringList{u"succeeded"_s, u"skipped"_s}),
         u"이어받을 수 없는 결과가 있습니다(`skipped`) — succeeded · failed · timedOut만 신호를 냅니다"_s},
        {"two refused in list order",
         afterSpec(3, std::nullopt, QStringList{u"handedOff"_s, u"failed"_s, u"Succeeded"_s}),
         u"이어받을 수 없는 결과가 있습니다(`handedOff`, `Succeeded`) — succeeded · failed · timedOut만 신호를 냅니다"_s},
        {"valid", afterSpec(24, std::nullopt, QStringList{u"failed"_s}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.stored.eventRuleIssue(), c.issue) << c.name;
        // For after-run specs both functions must agree: an issue is reported exactly when no rule
        // can be made. Without this guard the daily row would fail, because hour 99 gives no rule
        // and yet no issue.
        if (c.stored.kind == u"afterRun") {
            EXPECT_EQ(ScheduleRule::fromSpec(c.stored).has_value(), !c.issue.has_value()) << c.name;
        }
    }
}

// The stored form is made stable so that the same choice always gives the same text: outcomes are
// sorted by their raw names, giving failed, succeeded, timedOut, and the id is written in upper
// case without braces.
TEST(ScheduleRuleSpec, AfterRunBuilderSortsOutcomesAndWritesUpperCaseId)
{
    const auto stored = ScheduleRuleSpec::afterRun(std::nullopt, {Kind::timedOut, Kind::succeeded}, 3);
    EXPECT_EQ(stored.kind, u"afterRun"_s);
    EXPECT_EQ(stored.afterOutcomes, (QStringList{u"succeeded"_s, u"timedOut"_s}));
    EXPECT_EQ(stored.afterScheduleID, std::nullopt);
    EXPECT_EQ(stored.maxRunsPerDay, 3);
    // Tests whether the optionals hold a value, not what the value is; a stored hour of 0 would
    // fail this too.
    EXPECT_FALSE(stored.hour || stored.minute || stored.weekday || stored.everyHours);

    const QUuid id = QUuid::fromString(u"0a1b2c3d-4e5f-6789-abcd-ef0123456789"_s);
    const auto chained = ScheduleRuleSpec::afterRun(id, {Kind::timedOut, Kind::failed, Kind::succeeded}, 0);
    EXPECT_EQ(chained.afterScheduleID, u"0A1B2C3D-4E5F-6789-ABCD-EF0123456789"_s);
    EXPECT_EQ(chained.afterOutcomes, (QStringList{u"failed"_s, u"succeeded"_s, u"timedOut"_s}));
    EXPECT_EQ(chained.maxRunsPerDay, 0); // the builder validates nothing
}

// A tool is refused when it starts with a hyphen or holds a carriage return or line feed. Spaces
// and an asterisk inside, as in "Bash(git *)", are fine. Refused items come back unchanged and in
// order, so they can be quoted to the user.
TEST(ScheduleEntry, UnsafeToolsAndFallbackModels)
{
    ScheduleEntry e = runnable();
    e.allowedTools = {u"Bash(git *)"_s, u"-p"_s, u"Read"_s, u"Edit\r"_s, u"Write\nx"_s};
    EXPECT_EQ(e.unsafeAllowedTools(), (QStringList{u"-p"_s, u"Edit\r"_s, u"Write\nx"_s}));
    // Fallback models are held to more than tools: a comma would split one item into two, and a
    // blank item is refused as well, so of these six just "sonnet" passes.
    e.profile.fallbackModels =
        QStringList{u"sonnet"_s, u"opus,haiku"_s, u" "_s, u"\t"_s, u"--x"_s, u"a\nb"_s};
    EXPECT_EQ(e.profile.unsafeFallbackModels(),
              (QStringList{u"opus,haiku"_s, u" "_s, u"\t"_s, u"--x"_s, u"a\nb"_s}));
    // The list is optional, and an absent one must read as nothing to refuse.
    e.profile.fallbackModels.reset();
    EXPECT_TRUE(e.profile.unsafeFallbackModels().isEmpty());
}

// Gives one reason at most, so the order of the checks decides what the user sees when several
// things are wrong.
TEST(ScheduleEntry, DisabledReasonChecksInOrder)
{
    // Starts from a fresh runnable entry for each case, so a change made for one row cannot leak
    // into the next.
    const auto with = [](auto change) {
        ScheduleEntry e = runnable();
        change(e);
        return e.disabledReason();
    };
    // The reasons are worked out while the table is built; the loop below merely compares them.
    // Blank does not mean the same for both texts: line breaks alone leave an alias accepted but a
    // prompt empty. The budget limit is inclusive, so 0.000001 passes while 1e-07, 0 and negative
    // amounts are refused, and whole amounts are quoted with a decimal, as in `-5.0`.
    const struct {
        const char* name;
        std::optional<QString> reason;
        std::optional<QString> expected;
    } cases[] = {
        {"runnable", with([](ScheduleEntry&) {}), std::nullopt},
        {"switched off with empty prompt", with([](ScheduleEntry& e) {
             // The switch is looked at before the prompt: an entry the user turned off needs no
             // explanation, even when it could not run anyway.
             e.isEnabled = false;
             e.prompt.clear();
         }),
         std::nullopt},
        {"alias of spaces and tabs", with([](ScheduleEntry& e) { e.alias = u" \t\u00a0"_s; }),
         u"프로젝트가 비어 있습니다"_s},
        {"alias of line breaks passes", with([](ScheduleEntry& e) { e.alias = u"\n\n"_s; }), std::nullopt},
        {"prompt of line breaks", with([](ScheduleEntry& e) { e.prompt = u" \n\r\n\u2029"_s; }),
         u"프롬프트가 비어 있습니다"_s},
        {"unreadable rule", with([](ScheduleEntry& e) { e.rule = clockSpec(u"monthly"_s, 9, 0); }),
         u"주기 값을 읽을 수 없습니다(`monthly`)"_s},
        {"after-run issue", with([](ScheduleEntry& e) { e.rule = afterSpec(0); }),
         u"최대 실행 수가 범위 밖입니다(`0`) — 1~24이어야 합니다"_s},
        {"permission before tools", with([](ScheduleEntry& e) {
             // Both values are bad, and the expected text names the permission alone.
             e.profile.permissionRaw = u"bypass"_s;
             e.allowedTools = {u"-p"_s};
         }),
         u"권한 값을 읽을 수 없습니다(`bypass`)"_s},
        {"unsafe tools", with([](ScheduleEntry& e) {
             e.allowedTools = {u"Read"_s, u"-p"_s, u"--x"_s};
         }),
         u"허용 도구에 쓸 수 없는 항목이 있습니다(`-p`, `--x`) — `-`로 시작하면 도구가 아니라 CLI 플래그로 실립니다"_s},
        {"budget 0", with([](ScheduleEntry& e) { e.profile.maxBudgetUSD = 0.0; }),
         u"비용 상한 값을 읽을 수 없습니다(`0.0`) — $0.000001 이상의 숫자여야 합니다"_s},
        {"budget 1e-07", with([](ScheduleEntry& e) { e.profile.maxBudgetUSD = 1e-07; }),
         u"비용 상한 값을 읽을 수 없습니다(`1e-07`) — $0.000001 이상의 숫자여야 합니다"_s},
        {"budget -5", with([](ScheduleEntry& e) { e.profile.maxBudgetUSD = -5.0; }),
         u"비용 상한 값을 읽을 수 없습니다(`-5.0`) — $0.000001 이상의 숫자여야 합니다"_s},
        {"budget -0.25", with([](ScheduleEntry& e) { e.profile.maxBudgetUSD = -0.25; }),
         u"비용 상한 값을 읽을 수 없습니다(`-0.25`) — $0.000001 이상의 숫자여야 합니다"_s},
        {"budget 0.000001 passes", with([](ScheduleEntry& e) { e.profile.maxBudgetUSD = 0.000001; }),
         std::nullopt},
        {"unsafe fallbacks", with([](ScheduleEntry& e) {
             // The blank item is quoted as it stands, hence the lone space between backticks in
             // the expected text.
             e.profile.fallbackModels = QStringList{u"sonnet"_s, u"opus,haiku"_s, u" "_s};
         }),
         u"폴백 모델에 쓸 수 없는 항목이 있습니다(`opus,haiku`, ` `) — `-`로 시작하면 CLI 플래그로 실리고, 콤마는 항목을 둘로 가릅니다"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.reason, c.expected) << c.name;
}

// The raw kind decides which other fields are shown. Refused tools count for a success with a
// number above zero, and the reason is then added inside the parentheses; with 0 refusals the
// reason is dropped. Failed, skipped and stopped append their reason, while timedOut and handedOff
// ignore it.
TEST(ScheduleRunOutcome, SummaryByKind)
{
    // Each row gives the raw kind, the number of refused tools, the reason and a time. A reason
    // that is present but empty still brings its dash, as in "실패 — ", unlike an absent one. A kind
    // that is not known is shown as stored, and an empty one gets a text of its own.
    const struct {
        ScheduleRunOutcome outcome;
        const char16_t* text;
    } cases[] = {
        {{u"succeeded"_s, 2, u"x"_s, std::nullopt}, u"성공(도구 2건 거부 — x)"},
        {{u"succeeded"_s, 2, std::nullopt, std::nullopt}, u"성공(도구 2건 거부)"},
        {{u"succeeded"_s, 0, u"x"_s, std::nullopt}, u"성공"},
        {{u"succeeded"_s, std::nullopt, std::nullopt, std::nullopt}, u"성공"},
        {{u"failed"_s, std::nullopt, u""_s, std::nullopt}, u"실패 — "},
        {{u"failed"_s, std::nullopt, std::nullopt, std::nullopt}, u"실패"},
        {{u"skipped"_s, std::nullopt, u"바쁨"_s, std::nullopt}, u"건너뜀 — 바쁨"},
        {{u"timedOut"_s, std::nullopt, u"late"_s, std::nullopt}, u"시간 초과"},
        {{u"handedOff"_s, std::nullopt, u"x"_s, std::nullopt},
         u"Remote Control 세션으로 넘김 — 폰·웹에서 이어받으세요"},
        {{u"stopped"_s, std::nullopt, u"Vorn 종료"_s, std::nullopt}, u"중단됨 — Vorn 종료"},
        {{u"cancelled"_s, std::nullopt, u"x"_s, std::nullopt}, u"cancelled"},
        {{u"Succeeded"_s, std::nullopt, std::nullopt, std::nullopt}, u"Succeeded"},
        {{u""_s, std::nullopt, std::nullopt, std::nullopt}, u"알 수 없음"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.outcome.summary(), QString::fromUtf16(c.text)) << c.outcome.kindRaw.toStdString();
    // Matching is exact, so "timedout" yields nothing and no nearest kind is guessed.
    EXPECT_EQ(ScheduleRunOutcome::kindFromRawValue(u"timedOut"_s), Kind::timedOut);
    EXPECT_EQ(ScheduleRunOutcome::kindFromRawValue(u"timedout"_s), std::nullopt);
}

// A null reads like a missing key, and keys that are not known are skipped, so neither stops an
// entry from loading.
TEST(ScheduleEntry, MissingKeysReadAsDefaults)
{
    const ScheduleEntry e =
        readEntry(R"({"id":"5d3f1c2a-0000-4000-8000-00000000abcd","alias":"web","prompt":"hi",
        "name":null,"lastOutcome":null,"unknownKey":[1,2]})");
    EXPECT_EQ(e.id, QUuid::fromString(u"5D3F1C2A-0000-4000-8000-00000000ABCD"_s));
    EXPECT_TRUE(e.isEnabled);
    EXPECT_FALSE(e.usesRemoteControl);
    EXPECT_EQ(e.profile,
              (ScheduleRunProfile{u"opus"_s, u"medium"_s, u"acceptEdits"_s, std::nullopt, std::nullopt}));
    EXPECT_TRUE(e.allowedTools.isEmpty());
    EXPECT_TRUE(e.recentEventFires.isEmpty());
    EXPECT_EQ(e.name, QString());
    EXPECT_EQ(e.lastOutcome, std::nullopt);
    // With no createdAt stored, the moment passed in by readEntry() is taken.
    EXPECT_EQ(e.createdAt, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    EXPECT_EQ(e.rule, ScheduleRuleSpec{});
    // A missing rule does not fail the reading; it leaves an empty kind, and that keeps the entry
    // from running. Alias and prompt are filled in the JSON so that the check gets as far as the
    // rule.
    EXPECT_EQ(e.disabledReason(), u"주기 값을 읽을 수 없습니다(``)"_s);
}

// One value of the wrong type fails the entry instead of falling back to a default, which would
// silently change what the schedule does.
TEST(ScheduleEntry, WrongTypesFailTheEntry)
{
    // Alias, prompt and id may be missing without harm, as the next test shows, so each refusal
    // comes from the value written here. A rule, profile or outcome may be left out whole, but
    // once present it needs its required keys. Numbers are not rounded (9.5), dates take no
    // fraction, blank separator or trailing line break, 30 February does not roll into March, and
    // list items are checked one by one.
    const char* bad[] = {
        R"({"isEnabled":"true"})",
        R"({"id":"not-a-uuid"})",
        R"({"id":"{5d3f1c2a-0000-4000-8000-00000000abcd}"})",
        R"({"rule":{"hour":9}})",
        R"({"rule":{"kind":"daily","hour":9.5}})",
        R"({"rule":{"kind":"daily","hour":"9"}})",
        R"({"profile":{"modelRaw":"opus","effortRaw":"high"}})",
        R"({"lastOutcome":{"reason":"x"}})",
        R"({"createdAt":"2025-03-01T00:00:00.5Z"})",
        R"({"createdAt":"2025-03-01 00:00:00Z"})",
        R"({"createdAt":"2025-03-01T00:00:00Z\n"})",
        R"({"createdAt":"2025-02-30T00:00:00Z"})",
        R"({"recentEventFires":["2025-03-01T00:00:00Z",1]})",
        R"({"allowedTools":["Read",null]})",
        R"({"profile":{"modelRaw":"opus","effortRaw":"high","permissionRaw":"plan","maxBudgetUSD":"5"}})",
    };
    for (const char* json : bad)
        EXPECT_FALSE(
            ScheduleEntry::fromJson(QJsonDocument::fromJson(json).object(), QDateTime::currentDateTimeUtc())
                .has_value())
            << json;
}

// All three texts name midnight UTC on 1 March: 09:00 less nine hours, the plain Z form, and 23:30
// on 28 February plus the half hour that its negative offset stands for.
TEST(ScheduleEntry, OffsetDatesReadAsTheSameInstant)
{
    const ScheduleEntry e =
        readEntry(R"({"createdAt":"2025-03-01T09:00:00+09:00","lastFiredAt":"2025-03-01T00:00:00Z",
        "recentEventFires":["2025-02-28T23:30:00-00:30"]})");
    EXPECT_EQ(e.createdAt, QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC));
    // QDateTime compares instants, so the offset a date was written with makes no difference here.
    EXPECT_EQ(e.lastFiredAt, e.createdAt);
    EXPECT_EQ(e.recentEventFires, QList<QDateTime>{e.createdAt});
}
