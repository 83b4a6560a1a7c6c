// Scheduled runs end to end: the stand-in `claude` plays the agent, the Slack and Telegram stand-ins on
// 127.0.0.1 play the messengers, a manual clock drives the tick and the watchdog.

#include "runtime/MessengerRoadFixture.h"
#include "runtime/ScheduleTimes.h"

#include "agent/CliFixtures.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/process/Clock.h>
#include <core/storage/JsonStateFile.h>
#include <runtime/MessengerBridge.h>
#include <runtime/schedules/ScheduleStore.h>

#include "support/HeldLane.h"
#include "support/NotAnsweringAfter.h"
#include "support/Schedules.h"
#include "support/StoredSchedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ScheduleEntry nightly(const QString& name, const QString& alias = u"proj"_s)
{
    ScheduleEntry entry = dailySchedule(
        {.name = name, .alias = alias, .prompt = u"의존성 점검해 줘"_s, .createdAt = utc(2026, 1, 1, 0, 0)});
    entry.timeZoneID = u"UTC"_s;
    entry.profile.modelRaw = u"sonnet"_s;
    entry.profile.effortRaw = u"high"_s;
    entry.profile.permissionRaw = u"acceptEdits"_s;
    return entry;
}

// A stand-in script line that prints a successful result with `text` as the final reply.
QString resultLine(const QString& text)
{
    const QJsonObject result{
        {"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", text}};
    return u"out "_s + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
}

const QString kAnswerPrompt = u"wait \"type\":\"user\""_s;
// Hung past the end of its input too: only a signal ends it, so a stop's SIGTERM is always what it records
// (a wait would end on the closed standard input first, now and then).
const QString kNeverAnswer = u"sleep 3600000"_s;

class ScheduleRunFixture : public MessengerRoadFixture {
public:
    explicit ScheduleRunFixture(const Options& options = Options{}) : MessengerRoadFixture(options)
    {
        Clock::setInstance(&clock);
        slack.script(u"conversations.open"_s, R"({"ok":true,"channel":{"id":"D77"}})");
        slack.script(u"chat.postMessage"_s, R"({"ok":true,"channel":"D77","ts":"900.1"})");
    }
    ~ScheduleRunFixture() { Clock::setInstance(nullptr); }

    void addSchedules(const QList<ScheduleEntry>& entries) const
    {
        ASSERT_TRUE(storeSchedules(statePath(u"schedules.json"_s), entries));
    }

    std::optional<ScheduleRunOutcome> outcomeOf(const ScheduleEntry& entry) const
    {
        const std::optional<ScheduleEntry> stored =
            runtime->scheduleSupervisor().scheduleStore().entry(entry.id);
        return stored ? stored->lastOutcome : std::nullopt;
    }

    // The outcome of what the test set off. The clock stands the morning after the daily entries' last time,
    // which the application missed while it was off: its first schedule tick, on the real clock, records
    // that miss while a run that has not yet ended goes on, and is not to be taken for the run's outcome.
    bool waitOutcome(const ScheduleEntry& entry, int timeoutMs = TestWait::defaultTimeoutMs) const
    {
        return TestWait::until(
            [&] {
                const std::optional<ScheduleRunOutcome> outcome = outcomeOf(entry);
                return outcome && !(outcome->reason && outcome->reason->contains(u"회차를 놓쳤습니다"_s));
            },
            timeoutMs);
    }

    // What schedules.json holds on disk now.
    std::optional<ScheduleRunOutcome> outcomeOnDisk(const ScheduleEntry& entry) const
    {
        // Records reach the disk once the loop turns.
        runtime->scheduleSupervisor().scheduleStore().flush(TestWait::defaultTimeoutMs);
        ScheduleStore reader(statePath(u"schedules.json"_s));
        if (!reader.load())
            return std::nullopt;
        const std::optional<ScheduleEntry> stored = reader.entry(entry.id);
        return stored ? stored->lastOutcome : std::nullopt;
    }

    ProjectChat* sessionOf(const ScheduleEntry& entry) const
    {
        const std::optional<QUuid> id = runtime->scheduleSupervisor().scheduleSessionId(entry.id);
        return id ? runtime->agentStore()->session(*id) : nullptr;
    }

    ManualClock clock{utc(2026, 12, 10, 8, 0)};
};

QString lines(int count, QChar fill, int width)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(QString(width, fill));
    return out.join(u'\n');
}

} // namespace

// The whole road on Slack: a fresh unattended session with the entry's profile, a thread with the header,
// the reply relayed in numbered pieces under that thread, the outcome on disk and one finish signal.
TEST(RuntimeScheduleRuns, RunNowStartsAnUnattendedSessionAndRelaysTheReplyInPieces)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"야간 점검"_s);
    f.addSchedules({entry});
    // 30 lines of 99 characters: 2999 characters, more than one Slack message holds.
    const QString reply = lines(30, u'a', 99);
    f.fake.setScript({kAnswerPrompt, resultLine(reply)});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitOutcome(entry));
    const ScheduleRunOutcome expected{u"succeeded"_s, 0, std::nullopt, f.clock.now()};
    EXPECT_EQ(f.outcomeOf(entry), expected);
    EXPECT_EQ(f.outcomeOnDisk(entry), expected);
    ASSERT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().size(), 1);
    EXPECT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().first().outcome,
              ScheduleRunOutcome::Kind::succeeded);
    EXPECT_TRUE(runtime.scheduleSupervisor().runningSchedules().isEmpty());

    ProjectChat* session = f.sessionOf(entry);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isUnattendedSchedule);
    EXPECT_EQ(session->title(), u"🔁 야간 점검"_s);
    EXPECT_EQ(session->model(), ClaudeModel::sonnet);
    EXPECT_EQ(session->effort(), AgentEffort::high);
    EXPECT_EQ(session->permissionMode(), AgentPermissionMode::acceptEdits);
    EXPECT_TRUE(f.fake.args(1).contains(u"sonnet"_s));
    EXPECT_EQ(f.prompts(1), QStringList{entry.prompt});

    ASSERT_TRUE(f.waitSlackPosts(3));
    const QList<QJsonObject> posts = f.slackPosts();
    ASSERT_EQ(posts.size(), 3) << "a succeeded run without denials posts no report";
    EXPECT_EQ(posts[0].value("text").toString(),
              u"🔁 야간 점검 — 12/10 오전 8:00 실행\n"
              u"이 스레드로 답장하면 이번 회차 세션에 전달됩니다(다음 회차는 새 스레드로 옵니다)."_s);
    const QStringList replyLines = reply.split(u'\n');
    EXPECT_EQ(posts[1].value("text").toString(), u"(1/2)\n"_s + replyLines.mid(0, 28).join(u'\n'));
    EXPECT_EQ(posts[2].value("text").toString(), u"(2/2)\n"_s + replyLines.mid(28).join(u'\n'));
    for (int i : {1, 2}) {
        EXPECT_EQ(posts[i].value("thread_ts").toString(), u"900.1"_s);
        EXPECT_EQ(posts[i].value("channel").toString(), u"D77"_s);
    }
    const QStringList audit = f.auditLines();
    EXPECT_TRUE(audit.contains(u"info\tschedule: '야간 점검' 스레드 연결 slack"_s));
    EXPECT_TRUE(audit.contains(
        u"info\tschedule: '야간 점검' 실행 시작(proj · acceptEdits · 차단 Bash,WebFetch,WebSearch)"_s));
    EXPECT_TRUE(audit.contains(u"info\tschedule: '야간 점검' 성공"_s)) << audit.join(u'\n').toStdString();
}

// Four entries due at once: two slots, and a project that already got a run takes no second one.
TEST(RuntimeScheduleRuns, ATickStartsAtMostTwoRunsAndOnePerProject)
{
    MessengerRoadFixture::Options options;
    options.aliases = {u"proj"_s, u"other"_s, u"third"_s};
    ScheduleRunFixture f(options);
    const ScheduleEntry a = nightly(u"A"_s, u"proj"_s), b = nightly(u"B"_s, u"proj"_s),
                        c = nightly(u"C"_s, u"other"_s), d = nightly(u"D"_s, u"third"_s);
    f.addSchedules({a, b, c, d});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();

    const QDateTime due = utc(2026, 12, 10, 9, 0, 30);
    f.clock.set(due);
    runtime.scheduleSupervisor().scheduleTick(due);

    EXPECT_EQ(runtime.scheduleSupervisor().runningSchedules(), (QSet<QUuid>{a.id, c.id}));
    ASSERT_TRUE(TestWait::until([&] { return f.fake.runCount() == 2; }));
    ASSERT_TRUE(TestWait::until([&] { return f.sessionOf(a) && f.sessionOf(c); }));
    EXPECT_EQ(f.sessionOf(a)->alias(), u"proj"_s);
    EXPECT_EQ(f.sessionOf(c)->alias(), u"other"_s);

    // The next tick while both run starts nothing more.
    runtime.scheduleSupervisor().scheduleTick(due.addSecs(30));
    EXPECT_EQ(runtime.scheduleSupervisor().runningSchedules(), (QSet<QUuid>{a.id, c.id}));
    TestWait::until([] { return false; }, 300);
    EXPECT_EQ(f.fake.runCount(), 2);
    EXPECT_FALSE(f.sessionOf(b));
    EXPECT_FALSE(f.sessionOf(d));
    runtime.stop();
}

// A run that never ends is stopped by the watchdog after 30 minutes on the clock and recorded as such.
TEST(RuntimeScheduleRuns, TheWatchdogStopsAHungRunAfterThirtyMinutes)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"멈춘 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(TestWait::until([&] { return !f.fake.stdinLines(1).isEmpty(); }));

    f.clock.advanceSeconds(1799);
    TestWait::until([] { return false; }, 1500);
    EXPECT_FALSE(f.outcomeOf(entry)) << "not before 1800 seconds";

    f.clock.advanceSeconds(1);
    ASSERT_TRUE(f.waitOutcome(entry));
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"timedOut"_s);
    EXPECT_EQ(f.outcomeOnDisk(entry)->kindRaw, u"timedOut"_s);
    EXPECT_TRUE(TestWait::until([&] { return f.fake.terminated(1); }));
    const QStringList audit = f.auditLines();
    EXPECT_TRUE(
        audit.contains(u"systemError\tSYS ERR schedule: '멈춘 작업' 시간 초과 — 세션을 중지합니다"_s));
    ASSERT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().size(), 1);
    EXPECT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().first().outcome,
              ScheduleRunOutcome::Kind::timedOut);
    // Header, then the failure report in the same thread.
    ASSERT_TRUE(f.waitSlackPosts(2));
    EXPECT_EQ(f.slackPostTexts().last(), u"❌ 멈춘 작업 — 이번 회차가 실패했습니다."_s);
    EXPECT_EQ(f.slackPosts().last().value("thread_ts").toString(), u"900.1"_s);
}

// The application quits under a run (the user's quit: its agent is ended as the controller stops): the run
// is recorded as ended by the quit, not as the run's failure, and its audit line is no system error; what
// the ended agent's session says afterwards records nothing over it.
TEST(RuntimeScheduleRuns, ARunCutShortByTheQuitIsRecordedAsEndedByItNotAsAFailure)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"긴 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(TestWait::until([&] { return !f.fake.stdinLines(1).isEmpty(); }));
    ProjectChat* session = f.sessionOf(entry);
    ASSERT_TRUE(session && session->isRunning());

    runtime.stop();
    ASSERT_TRUE(TestWait::until([&] { return f.fake.terminated(1); }));
    ASSERT_TRUE(TestWait::until([&] { return !session->isRunning(); }));
    TestWait::spin(300);
    for (const std::optional<ScheduleRunOutcome>& recorded : {f.outcomeOf(entry), f.outcomeOnDisk(entry)}) {
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->kindRaw, u"stopped"_s);
        EXPECT_EQ(recorded->summary(), u"중단됨 — Vorn 종료"_s);
    }
    const QStringList audit = f.auditLines();
    EXPECT_TRUE(audit.contains(u"info\tschedule: '긴 작업' 중단됨 — Vorn 종료"_s))
        << audit.join(u'\n').toStdString();
    EXPECT_TRUE(audit.filter(u"SYS ERR schedule: '긴 작업'"_s).isEmpty()) << audit.join(u'\n').toStdString();
}

// Its thread hears of a run the quit cuts once, by the quit's own line: not also of the agent's end that the
// quit caused while the links stay up to send that line.
TEST(RuntimeScheduleRuns, AThreadHearsOfARunCutByTheQuitOnlyByTheQuitsLine)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"긴 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(TestWait::until([&] { return !f.fake.stdinLines(1).isEmpty(); }));
    ProjectChat* session = f.sessionOf(entry);
    ASSERT_TRUE(session && session->isRunning());
    ASSERT_TRUE(f.waitSlackPosts(1));
    // The quit's line is still on its way when the agent has ended.
    f.slack.hold(u"chat.postMessage"_s);

    runtime.stop();
    ASSERT_TRUE(TestWait::until([&] { return f.fake.terminated(1) && !session->isRunning(); }));
    ASSERT_TRUE(f.waitSlackPosts(2));
    f.slack.release(u"chat.postMessage"_s);
    ASSERT_TRUE(TestWait::until([&] { return runtime.stopSettled(); }));
    TestWait::spin(300);

    const QStringList texts = f.slackPostTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts[0].startsWith(u"🔁 긴 작업 — "_s));
    EXPECT_EQ(texts[1], MessengerBridge::quitCutTurnText());
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"stopped"_s);
}

// A run waiting for its project's folder that ends before the folder answers (its schedule removed), whether
// the folder was named as not answering yet or not, waits no longer: nothing keeps looking at the clock for
// it, its row names the folder no more, and the folder answering later starts nothing.
TEST(RuntimeScheduleRuns, ARunEndedWhileItsFolderIsSilentStopsWaitingForIt)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "after the folder was named" : "before the folder was named");
        const NotAnsweringAfter measure(named ? 300 : 60'000);
        ScheduleRunFixture f;
        const ScheduleEntry entry = nightly(u"멈춘 폴더 작업"_s);
        f.addSchedules({entry});
        Runtime& runtime = f.startRuntime();
        ScheduleSupervisor& schedules = runtime.scheduleSupervisor();
        const auto secondLooks = [&] {
            const QList<QTimer*> timers = schedules.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
            return std::ranges::count_if(
                timers, [](const QTimer* timer) { return timer->isActive() && timer->interval() == 1000; });
        };
        HeldLane held(f.projectPath);

        schedules.runScheduleNow(entry.id);
        ASSERT_TRUE(TestWait::until([&] { return secondLooks() == 1; }));
        if (named) {
            ASSERT_TRUE(TestWait::until([&] { return schedules.folderWaits().contains(entry.id); }));
        }
        schedules.removeSchedule(entry.id);
        ASSERT_TRUE(TestWait::until([&] { return !schedules.runningSchedules().contains(entry.id); }));

        EXPECT_TRUE(TestWait::until([&] { return secondLooks() == 0; }));
        EXPECT_TRUE(schedules.folderWaits().isEmpty());
        held.letGo();
        TestWait::spin(300);
        EXPECT_EQ(f.fake.runCount(), 0);
    }
}

// A run that finishes before the limit leaves no watchdog behind to stop a later run.
TEST(RuntimeScheduleRuns, AFinishedRunCancelsItsWatchdog)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"빠른 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kAnswerPrompt, resultLine(u"끝"_s)});
    Runtime& runtime = f.startRuntime();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(f.waitOutcome(entry));

    f.clock.advanceSeconds(3600);
    TestWait::until([] { return false; }, 1500);
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"succeeded"_s);
    EXPECT_FALSE(f.auditLines().join(u'\n').contains(u"시간 초과"_s));
}

// Denied tools: the run succeeds with their count and tally, and the thread is told to allow them, unless
// they were writes to files that later sessions load, which no allowed tool re-opens: a shell command that
// writes one is refused though the shell is allowed. A shell command that merely names one and wanted
// approval is one an allowed rule lets through.
TEST(RuntimeScheduleRuns, DeniedToolsAreCountedAndReported)
{
    struct Denial {
        const char* tool;
        QString file;         // relative to the project; empty: no file
        QString command = {}; // of a shell call; empty: "ls"
        // Why the CLI refused the shell call: a deny rule stopped part of it, or it wanted approval.
        const char* reason = "subcommandResults";
    };
    struct Case {
        const char* name;
        QList<Denial> denials;
        QString advice;
    };
    const QString allowIt = u"스케줄 편집기의 \"허용 도구\"에 추가하세요."_s;
    const QString files = u"이후 세션이 읽어 들이는 파일(설정·훅·CLAUDE.md·.mcp.json·.git)"_s;
    const Case cases[] = {
        {"shell and network", {{"Bash", {}}, {"Bash", {}}, {"WebFetch", {}}}, allowIt},
        {"a plain file in a read-only run", {{"Write", u"/notes.md"_s}}, allowIt},
        {"hooks and local memory",
         {{"Write", u"/.git/hooks/pre-commit"_s}, {"Edit", u"/src/CLAUDE.local.md"_s}},
         u"사람이 지켜보지 않는 회차와 원격 세션은 "_s + files + u"을 바꿀 수 없습니다."_s},
        {"both kinds",
         {{"Write", u"/.mcp.json"_s}, {"Bash", {}}},
         u"그중 1건은 "_s + files +
             u"을 바꾸려던 것이라 막혔습니다(사람이 지켜보지 않는 회차와 원격 세션은 바꿀 수 없음). 나머지는 "_s +
             allowIt},
        {"shell writes into memory above the project and into git",
         {{"Bash", {}, u"printf x > ../CLAUDE.md"_s}, {"Bash", {}, u"tee -a .git/config < notes"_s}},
         u"사람이 지켜보지 않는 회차와 원격 세션은 "_s + files + u"을 바꿀 수 없습니다."_s},
        {"a shell write into memory and a command no rule allows",
         {{"Bash", {}, u"cp notes.md src/CLAUDE.md"_s}, {"Bash", {}, u"rm -rf build"_s}},
         u"그중 1건은 "_s + files +
             u"을 바꾸려던 것이라 막혔습니다(사람이 지켜보지 않는 회차와 원격 세션은 바꿀 수 없음). 나머지는 "_s +
             allowIt},
        {"shell commands that name memory and wanted approval",
         {{"Bash", {}, u"git add CLAUDE.md .mcp.json"_s, "other"},
          {"Bash", {}, u"node gen.js ../CLAUDE.md"_s, "mode"}},
         allowIt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduleRunFixture f;
        const ScheduleEntry entry = nightly(u"거부된 작업"_s);
        f.addSchedules({entry});
        QJsonArray denials;
        // The CLI tells of each refused shell command as it happens, before the result lists it.
        QStringList refusals;
        for (const Denial& denial : c.denials) {
            const QString id = u"t"_s + QString::number(denials.size());
            const QString command = denial.command.isEmpty() ? u"ls"_s : denial.command;
            QJsonObject record{{"tool_name", denial.tool}, {"tool_use_id", id}};
            record.insert("tool_input", denial.file.isEmpty()
                                            ? QJsonObject{{"command", command}}
                                            : QJsonObject{{"file_path", f.projectPath + denial.file}});
            denials.append(record);
            if (!denial.command.isEmpty())
                refusals << u"out "_s +
                                QString::fromUtf8(
                                    QJsonDocument(
                                        QJsonObject{{"type", "system"},
                                                    {"subtype", "permission_denied"},
                                                    {"decision_reason_type", denial.reason},
                                                    {"message", u"Permission to use Bash with command "_s +
                                                                    command + u" has been denied."_s},
                                                    {"tool_name", "Bash"},
                                                    {"tool_use_id", id}})
                                        .toJson(QJsonDocument::Compact));
        }
        const QJsonObject result{{"type", "result"},
                                 {"subtype", "success"},
                                 {"is_error", false},
                                 {"result", "절반만 했습니다"},
                                 {"permission_denials", denials}};
        f.fake.setScript(
            QStringList{kAnswerPrompt} + refusals +
            QStringList{u"out "_s + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))});
        Runtime& runtime = f.startRuntime();

        runtime.scheduleSupervisor().runScheduleNow(entry.id);

        ASSERT_TRUE(f.waitOutcome(entry));
        ProjectChat* session = f.sessionOf(entry);
        ASSERT_NE(session, nullptr);
        const QString tally = session->deniedToolTally();
        ASSERT_FALSE(tally.isEmpty());
        const ScheduleRunOutcome expected{u"succeeded"_s, int(c.denials.size()), tally, f.clock.now()};
        EXPECT_EQ(f.outcomeOf(entry), expected);
        ASSERT_TRUE(f.waitSlackPosts(3));
        EXPECT_EQ(f.slackPostTexts().mid(1),
                  (QStringList{u"절반만 했습니다"_s,
                               u"⚠️ 거부된 작업 — 도구 "_s + QString::number(c.denials.size()) +
                                   u"건이 거부됐습니다("_s + tally + u"). "_s + c.advice}));
        // A known record: the audit does not list it as a stream event it could not read.
        EXPECT_FALSE(f.auditLines().join(u'\n').contains(u"permission_denied"_s))
            << f.auditLines().join(u'\n').toStdString();
    }
}

// A child that dies without a result is a failed run with a report in its thread.
TEST(RuntimeScheduleRuns, AChildThatDiesFailsTheRun)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"죽는 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kAnswerPrompt, u"exit 3"_s});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitOutcome(entry));
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"failed"_s);
    EXPECT_EQ(f.outcomeOf(entry)->reason, u"claude가 결과 없이 끝났습니다(종료 코드 3)"_s);
    ASSERT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().size(), 1);
    EXPECT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().first().outcome,
              ScheduleRunOutcome::Kind::failed);
    ASSERT_TRUE(f.waitSlackPosts(2));
    EXPECT_EQ(f.slackPostTexts().last(),
              u"❌ 죽는 작업 — 이번 회차가 실패했습니다.\nclaude가 결과 없이 끝났습니다(종료 코드 3)"_s);
}

// A run the CLI ends with an error keeps the CLI's reason, whole, in its outcome and the audit, and tells it
// once in its thread, in its report; a later turn of its session that fails is answered in the thread as
// any bound session's is.
TEST(RuntimeScheduleRuns, AFailedRunKeepsAndReportsTheCliReasonOnce)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"야간 점검"_s);
    f.addSchedules({entry});
    const QString reason = u"API Error: 400 messages.0.content: the_field_name is not_allowed here"_s;
    f.fake.setScript(1, QStringList{kAnswerPrompt} +
                            FakeClaude::outLines(CliFixtures::path(u"api-error-400.stdout.jsonl"_s)));
    f.fake.setScript(2, QStringList{kAnswerPrompt} +
                            FakeClaude::outLines(CliFixtures::path(u"not-logged-in.stdout.jsonl"_s)));
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(f.waitOutcome(entry));
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"failed"_s);
    EXPECT_EQ(f.outcomeOf(entry)->reason, reason);
    EXPECT_EQ(f.outcomeOnDisk(entry)->reason, reason);
    EXPECT_TRUE(f.auditLines().contains(u"systemError\tSYS ERR schedule: '야간 점검' 실패 — "_s + reason));
    ASSERT_TRUE(f.waitSlackPosts(2));
    TestWait::spin(300);
    EXPECT_EQ(f.slackPostTexts().mid(1), QStringList{u"❌ 야간 점검 — 이번 회차가 실패했습니다.\n"_s + reason})
        << "the reason comes once, with the report";

    ProjectChat* session = f.sessionOf(entry);
    ASSERT_NE(session, nullptr);
    session->send(u"다시 해 봐"_s);
    ASSERT_TRUE(f.waitSlackPosts(3));
    EXPECT_EQ(f.slackPostTexts().at(2), u"❌ Not logged in · Please run /login"_s);
}

// Telegram pieces hold 3800 characters; a line longer than that is cut.
TEST(RuntimeScheduleRuns, ALongTelegramReplyArrivesInNumberedPiecesInOrder)
{
    MessengerRoadFixture::Options options;
    options.slack = false;
    options.telegram = true;
    ScheduleRunFixture f(options);
    const ScheduleEntry entry = nightly(u"텔레그램 작업"_s);
    f.addSchedules({entry});
    const QString reply = QString(9000, u'x');
    f.fake.setScript({kAnswerPrompt, resultLine(reply)});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitOutcome(entry));
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"succeeded"_s);
    ASSERT_TRUE(f.waitTelegramSends(4));
    const QList<FakeTelegramServer::Call> sends = f.telegramSends();
    ASSERT_EQ(sends.size(), 4);
    EXPECT_TRUE(sends[0].form.value(u"text"_s).startsWith(u"🔁 텔레그램 작업 — "_s));
    const QList<int> sizes{3800, 3800, 1400};
    for (int i = 0; i < 3; ++i) {
        const QString prefix = u"("_s + QString::number(i + 1) + u"/3)\n"_s;
        EXPECT_EQ(sends[i + 1].form.value(u"text"_s), prefix + QString(sizes[i], u'x'));
        EXPECT_EQ(sends[i + 1].form.value(u"chat_id"_s), u"42"_s);
    }
}

// An answered run whose result reaches nobody: with a messenger set up whose thread could not be opened, the
// run failed for that reason, said once at its start; with no messenger set up at all, the outcome is the
// agent's own, with no word of a messenger. A reply that the thread refused is a note on a success, and a
// chain waiting for a success still gets its signal.
TEST(RuntimeScheduleRuns, AnAnsweredRunsOutcomeFollowsWhetherItsResultWasToReachAMessenger)
{
    struct Case {
        const char* name;
        bool slack;
        QByteArray whitelist;
        bool refusePosts;
        ScheduleRunOutcome::Kind kind;
        std::optional<QString> reason;
        std::optional<QString> note;
        qsizetype systemErrors; // audit lines of the run's own
    };
    const QString noThread = u"메신저 스레드를 못 열어 결과가 전달되지 않았습니다"_s;
    using Kind = ScheduleRunOutcome::Kind;
    const QList<Case> cases{
        {"no messenger set up", false, R"({"allowedSlackUserIds":["U1"]})", false, Kind::succeeded,
         std::nullopt, std::nullopt, 0},
        {"a messenger whose whitelist is empty", true,
         R"({"allowedSlackUserIds":[],"allowedTelegramUserIds":[]})", false, Kind::failed, noThread,
         std::nullopt, 2},
        {"every reply refused", true, R"({"allowedSlackUserIds":["U1"]})", true, Kind::succeeded,
         std::nullopt, u"결과가 메신저로 전달되지 않았습니다(빈 응답이거나 전송 실패)"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessengerRoadFixture::Options options;
        options.slack = c.slack;
        options.whitelist = c.whitelist;
        ScheduleRunFixture f(options);
        if (c.refusePosts)
            f.slack.script(u"chat.postMessage"_s, {{200, R"({"ok":true,"channel":"D77","ts":"900.1"})"},
                                                   {200, R"({"ok":false,"error":"channel_not_found"})"}});
        const ScheduleEntry entry = nightly(u"고아 작업"_s);
        f.addSchedules({entry});
        Runtime& runtime = f.startRuntime();

        runtime.scheduleSupervisor().runScheduleNow(entry.id);

        ASSERT_TRUE(f.waitOutcome(entry));
        const ScheduleRunOutcome result = *f.outcomeOf(entry);
        EXPECT_EQ(result.kindRaw, ScheduleRunOutcome::rawValue(c.kind));
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.note, c.note);
        const QList<ScheduleGate::Signal> queued = runtime.scheduleSupervisor().pendingScheduleSignals();
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued[0].sourceID, entry.id);
        EXPECT_EQ(queued[0].outcome, c.kind);
        const QStringList audit = f.auditLines();
        const QStringList errors = audit.filter(u"systemError\t"_s);
        EXPECT_EQ(audit.filter(u"systemError\tSYS ERR schedule: '고아 작업'"_s).size(), c.systemErrors)
            << audit.join(u'\n').toStdString();
        if (!c.slack) {
            EXPECT_TRUE(errors.isEmpty())
                << "no messenger was ever asked for: " << errors.join(u'\n').toStdString();
        }
        // Read back as written.
        EXPECT_EQ(ScheduleRunOutcome::fromJson(result.toJson()), result);
    }
}

// A piece that Slack refuses is audited and the next one still goes; one delivered piece counts.
TEST(RuntimeScheduleRuns, ARefusedPieceIsAuditedAndTheRestStillCounts)
{
    ScheduleRunFixture f;
    f.slack.script(u"chat.postMessage"_s, {{200, R"({"ok":true,"channel":"D77","ts":"900.1"})"},
                                           {200, R"({"ok":false,"error":"msg_too_long"})"},
                                           {200, R"({"ok":true,"channel":"D77","ts":"900.3"})"}});
    const ScheduleEntry entry = nightly(u"반쯤 간 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kAnswerPrompt, resultLine(lines(2, u'b', 2000))});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitOutcome(entry));
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"succeeded"_s);
    const QStringList failures = f.auditLines().filter(u"postToThread(slack) failed"_s);
    EXPECT_EQ(failures.size(), 1);
}

// Run-now refusals are recorded as skipped, audited by kind, and queue no signal.
TEST(RuntimeScheduleRuns, RunNowRefusesBusyProjectsAndTheThirdRun)
{
    MessengerRoadFixture::Options options;
    options.aliases = {u"proj"_s, u"other"_s, u"third"_s};
    ScheduleRunFixture f(options);
    const ScheduleEntry a = nightly(u"A"_s, u"proj"_s), b = nightly(u"B"_s, u"proj"_s),
                        c = nightly(u"C"_s, u"other"_s), d = nightly(u"D"_s, u"third"_s);
    ScheduleEntry blank = nightly(u"빈 작업"_s, u"third"_s);
    blank.prompt = u"  \n\t "_s;
    ScheduleEntry lost = nightly(u"없는 프로젝트"_s, u"gone"_s);
    f.addSchedules({a, b, c, d, blank, lost});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().runScheduleNow(blank.id);
    EXPECT_EQ(f.outcomeOf(blank)->reason, u"프롬프트가 비어 있습니다"_s);
    EXPECT_TRUE(f.auditLines().contains(
        u"systemError\tSYS ERR schedule: '빈 작업' 건너뜀 — 프롬프트가 비어 있습니다"_s));

    runtime.scheduleSupervisor().runScheduleNow(lost.id);
    ASSERT_TRUE(f.waitOutcome(lost));
    EXPECT_EQ(f.outcomeOf(lost)->reason, u"프로젝트 'gone'가 카탈로그에 없습니다"_s);

    runtime.scheduleSupervisor().runScheduleNow(a.id);
    runtime.scheduleSupervisor().runScheduleNow(c.id);
    ASSERT_TRUE(TestWait::until([&] { return f.fake.runCount() == 2; }));
    ASSERT_TRUE(TestWait::until([&] { return f.sessionOf(a) && f.sessionOf(a)->isRunning(); }));

    runtime.scheduleSupervisor().runScheduleNow(d.id);
    EXPECT_EQ(f.outcomeOf(d)->reason, u"동시 실행 상한(2개)에 걸렸습니다"_s);
    EXPECT_TRUE(f.auditLines().contains(u"info\tschedule: 'D' 건너뜀 — 동시 실행 상한(2개)에 걸렸습니다"_s));

    runtime.scheduleSupervisor().runScheduleNow(b.id);
    EXPECT_EQ(f.outcomeOf(b)->reason, u"그 프로젝트에서 이미 무언가 돌고 있습니다"_s);
    EXPECT_TRUE(
        f.auditLines().contains(u"info\tschedule: 'B' 건너뜀 — 그 프로젝트에서 이미 무언가 돌고 있습니다"_s));
    EXPECT_TRUE(runtime.scheduleSupervisor().pendingScheduleSignals().isEmpty())
        << "skipped runs send no finish signal";
    EXPECT_TRUE(runtime.scheduleSupervisor().runningSchedules().contains(a.id))
        << "another entry's refusal leaves A's run alone";

    // The earlier run of A still records its own end: closing its session fails it.
    runtime.scheduleSupervisor().removeSchedule(a.id);
    EXPECT_FALSE(runtime.scheduleSupervisor().scheduleStore().entry(a.id));
    EXPECT_TRUE(TestWait::until([&] { return f.fake.terminated(1) || f.fake.terminated(2); }));
    runtime.stop();
}

TEST(RuntimeScheduleRuns, TheRunnerCalledTwiceStartsOneRun)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"두 번 부름"_s);
    f.addSchedules({entry});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();

    runtime.scheduleSupervisor().scheduleRunner(entry);
    runtime.scheduleSupervisor().scheduleRunner(entry);

    ASSERT_TRUE(TestWait::until([&] { return f.fake.runCount() == 1; }));
    TestWait::until([] { return false; }, 300);
    EXPECT_EQ(f.fake.runCount(), 1);
    EXPECT_EQ(f.auditLines().filter(u"이미 실행 중 — 이번 요청은 무시"_s).size(), 1);
    runtime.stop();
}

// The session of an entry's last run stays open by design; it does not make the entry's next occasion, or a
// run-now after it, count its own project as busy: the old session is closed and each run succeeds.
TEST(RuntimeScheduleRuns, AnEntryRunsAgainOnEveryOccasion)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"매일 점검"_s);
    f.addSchedules({entry});
    f.fake.setScript({kAnswerPrompt, resultLine(u"오늘도 이상 없음"_s)});
    Runtime& runtime = f.startRuntime();

    const QList<QDateTime> occasions{utc(2026, 12, 10, 9, 0, 30), utc(2026, 12, 11, 9, 0, 30),
                                     utc(2026, 12, 11, 9, 5)};
    for (qsizetype i = 0; i < occasions.size(); ++i) {
        const QDateTime at = occasions[i];
        f.clock.set(at);
        // The last occasion is the row's "지금 실행"; the others are the tick's.
        if (i + 1 < occasions.size())
            runtime.scheduleSupervisor().scheduleTick(at);
        else
            runtime.scheduleSupervisor().runScheduleNow(entry.id);
        ASSERT_TRUE(TestWait::until([&] {
            const auto outcome = f.outcomeOf(entry);
            return outcome && outcome->at == at;
        })) << "occasion "
            << i << ": " << f.auditLines().join(u'\n').toStdString();
        EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"succeeded"_s) << "occasion " << i;
        EXPECT_EQ(f.fake.runCount(), i + 1);
        ASSERT_NE(f.sessionOf(entry), nullptr);
        EXPECT_EQ(runtime.agentStore()->sessions(u"proj"_s).size(), 1) << "the earlier session was closed";
        EXPECT_TRUE(runtime.scheduleSupervisor().runningSchedules().isEmpty());
    }
    EXPECT_FALSE(f.auditLines().join(u'\n').contains(u"건너뜀"_s));
    runtime.stop();
}

// Started late in the morning, a nightly entry whose last night went by unrun: "지금 실행" fails, and the
// ticks that follow tell of the missed night once, without putting it over the failure that came after it.
TEST(RuntimeScheduleRuns, AMissedNightToldAfterARunNowLeavesThatRunsOutcome)
{
    ScheduleRunFixture f;
    ScheduleEntry entry = nightly(u"야간 빌드"_s);
    entry.rule.hour = 23;
    entry.rule.minute = 30;
    f.addSchedules({entry});
    f.fake.setScript({kAnswerPrompt, u"exit 3"_s});
    Runtime& runtime = f.startRuntime();
    f.clock.advanceSeconds(5);

    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(f.waitOutcome(entry));
    const ScheduleRunOutcome failed = *f.outcomeOf(entry);
    ASSERT_EQ(failed.kindRaw, u"failed"_s);
    ASSERT_EQ(failed.at, utc(2026, 12, 10, 8, 0, 5));

    for (int tick = 1; tick <= 3; ++tick) {
        f.clock.advanceSeconds(30);
        runtime.scheduleSupervisor().scheduleTick(f.clock.now());
        const std::optional<ScheduleRunOutcome> now = f.outcomeOf(entry);
        EXPECT_EQ(now, failed) << "tick " << tick << ": " << (now ? now->summary().toStdString() : "none");
        EXPECT_EQ(f.outcomeOnDisk(entry), failed) << "tick " << tick;
        ASSERT_EQ(runtime.scheduleSupervisor().schedules().size(), 1);
        EXPECT_EQ(runtime.scheduleSupervisor().schedules().first().lastOutcome, failed)
            << "what the row shows, tick " << tick;
    }
    EXPECT_EQ(f.auditLines().filter(u"놓친 회차"_s),
              QStringList{u"info\tschedule: '야간 빌드' 놓친 회차 12/9 오후 11:30 — 앱이 꺼져 있었거나 늦게 "
                          u"켬(따라잡기 없음)"_s})
        << f.auditLines().join(u'\n').toStdString();
    EXPECT_EQ(f.auditLines().filter(u"schedule: '야간 빌드' 실패 — "_s).size(), 1);
    runtime.stop();
}

// "지금 실행" while the entry's own run is live is only noted: the live run keeps its mark and its watchdog,
// and its own end is what gets recorded.
TEST(RuntimeScheduleRuns, RunNowDuringTheEntrysOwnRunLeavesThatRunAlone)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"긴 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(TestWait::until([&] { return !f.fake.stdinLines(1).isEmpty(); }));

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    EXPECT_FALSE(f.outcomeOf(entry)) << "nothing is recorded over a live run";
    EXPECT_TRUE(runtime.scheduleSupervisor().runningSchedules().contains(entry.id));
    EXPECT_TRUE(f.auditLines().contains(u"info\tschedule: '긴 작업' 이미 실행 중 — 이번 요청은 무시"_s));
    EXPECT_EQ(f.fake.runCount(), 1);
    // The watchdog of the live run still ends it after 30 minutes.
    f.clock.advanceSeconds(1800);
    ASSERT_TRUE(f.waitOutcome(entry));
    EXPECT_EQ(f.outcomeOf(entry)->kindRaw, u"timedOut"_s);
    EXPECT_TRUE(TestWait::until([&] { return f.fake.terminated(1); }));
}

// The store announces a scheduled run's session only once the session is known as unattended, so a view
// that picks a target among the project's sessions at that moment never picks it.
TEST(RuntimeScheduleRuns, AScheduledSessionIsMarkedBeforeItIsAnnounced)
{
    ScheduleRunFixture f;
    const ScheduleEntry entry = nightly(u"조용한 작업"_s);
    f.addSchedules({entry});
    f.fake.setScript({kNeverAnswer});
    Runtime& runtime = f.startRuntime();
    QStringList unmarked;
    int announced = 0;
    QObject::connect(runtime.agentStore(), &AgentSessionStore::sessionsChanged, runtime.agentStore(), [&] {
        for (ProjectChat* session : runtime.agentStore()->sessions()) {
            ++announced;
            if (!runtime.scheduleSupervisor().scheduleSessionIds().contains(session->id()) ||
                !session->isUnattendedSchedule)
                unmarked.append(session->title());
        }
    });

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(TestWait::until([&] { return f.sessionOf(entry) != nullptr; }));
    EXPECT_GE(announced, 1);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u", "_s).toStdString();
    runtime.stop();
}

TEST(ScheduleMessengerText, PiecesFitTheMessengerAndKeepTheirOrder)
{
    struct Case {
        const char* name;
        QString text;
        MessengerPlatform platform;
        QStringList pieces;
    };
    const QString full = QString(2800, u'a');
    const QString emoji = u"😀"_s;
    QString emojiLine;
    for (int i = 0; i < 2801; ++i)
        emojiLine += emoji;
    const QList<Case> cases{
        {"empty", QString(), MessengerPlatform::slack, {}},
        {"exactly the limit is one piece", full, MessengerPlatform::slack, {full}},
        {"one more in lines makes two",
         full.left(2000) + u'\n' + QString(800, u'b'),
         MessengerPlatform::slack,
         {u"(1/2)\n"_s + full.left(2000), u"(2/2)\n"_s + QString(800, u'b')}},
        {"a trailing line break stays when it fits",
         QString(2000, u'a') + u'\n' + QString(900, u'b') + u'\n',
         MessengerPlatform::slack,
         {u"(1/2)\n"_s + QString(2000, u'a'), u"(2/2)\n"_s + QString(900, u'b') + u'\n'}},
        {"an empty line opening a piece is dropped",
         full + u"\n\n"_s + u"tail"_s,
         MessengerPlatform::slack,
         {u"(1/2)\n"_s + full, u"(2/2)\n"_s + u"tail"_s}},
        {"emoji are never cut in half",
         emojiLine,
         MessengerPlatform::slack,
         {u"(1/2)\n"_s + emojiLine.left(2800 * 2), u"(2/2)\n"_s + emoji}},
        {"Telegram holds more", QString(3800, u'c'), MessengerPlatform::telegram, {QString(3800, u'c')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduleSupervisor::chunkForMessenger(c.text, c.platform), c.pieces) << c.name;
}

TEST(ScheduleMessengerText, ReportsAndHeaders)
{
    EXPECT_EQ(ScheduleSupervisor::scheduleReportText(u"N"_s, false, 4, u"Bash×4"_s),
              u"❌ N — 이번 회차가 실패했습니다."_s);
    EXPECT_EQ(ScheduleSupervisor::scheduleReportText(u"N"_s, false, 0, QString(), 0, u"Not logged in"_s),
              u"❌ N — 이번 회차가 실패했습니다.\nNot logged in"_s);
    EXPECT_EQ(ScheduleSupervisor::scheduleReportText(u"N"_s, true, 0, QString()), std::nullopt);
    EXPECT_EQ(
        ScheduleSupervisor::scheduleReportText(u"N"_s, true, 2, QString()),
        u"⚠️ N — 도구 2건이 거부됐습니다. 스케줄 편집기의 \"허용 도구\"에 추가하세요."_s);
    EXPECT_EQ(
        ScheduleSupervisor::scheduleReportText(u"N"_s, true, 3, u"Bash×3"_s),
        u"⚠️ N — 도구 3건이 거부됐습니다(Bash×3). 스케줄 편집기의 \"허용 도구\"에 추가하세요."_s);
    // Writes to what later sessions load are closed whatever the allowed tools say: the report says so.
    const QString files = u"이후 세션이 읽어 들이는 파일(설정·훅·CLAUDE.md·.mcp.json·.git)"_s;
    const QString unwatched = u"사람이 지켜보지 않는 회차와 원격 세션은 "_s;
    EXPECT_EQ(ScheduleSupervisor::scheduleReportText(u"N"_s, true, 2, u"Write 2"_s, 2),
              u"⚠️ N — 도구 2건이 거부됐습니다(Write 2). "_s + unwatched + files +
                  u"을 바꿀 수 없습니다."_s);
    EXPECT_EQ(ScheduleSupervisor::scheduleReportText(u"N"_s, true, 3, u"Write 2, Bash 1"_s, 2),
              u"⚠️ N — 도구 3건이 거부됐습니다(Write 2, Bash 1). 그중 2건은 "_s + files +
                  u"을 바꾸려던 것이라 막혔습니다("_s + unwatched + u"바꿀 수 없음). 나머지는 "_s +
                  u"스케줄 편집기의 \"허용 도구\"에 추가하세요."_s);

    const ScheduleEntry entry = nightly(u"점검"_s);
    const QDateTime at = utc(2026, 3, 5, 14, 7);
    EXPECT_TRUE(
        ScheduleSupervisor::scheduleThreadHeader(entry, AgentPermissionMode::full, at)
            .startsWith(
                u"🔁 점검 — 3/5 오후 2:07 실행 · ⚠️ Full access(확인 없이 실행)\n"_s));
    EXPECT_FALSE(ScheduleSupervisor::scheduleThreadHeader(entry, AgentPermissionMode::autoMode, at)
                     .contains(u"Full access"_s));

    ScheduleRunProfile profile;
    profile.maxBudgetUSD = 0.5;
    EXPECT_EQ(ScheduleSupervisor::scheduleFailureReason(profile, u"x"_s, u"error_max_budget_usd"_s, true),
              u"비용 상한 $0.5에 도달해 멈췄습니다"_s);
    EXPECT_EQ(ScheduleSupervisor::scheduleFailureReason(profile, std::nullopt, std::nullopt, true),
              u"에이전트가 오류로 끝냈습니다"_s);
    EXPECT_EQ(ScheduleSupervisor::scheduleFailureReason(profile, std::nullopt, std::nullopt, false),
              u"실행 실패"_s);
    profile.maxBudgetUSD = 5;
    EXPECT_EQ(ScheduleSupervisor::safetyProfileNote(profile, {}),
              u" · 상한 $5 · 차단 Bash,WebFetch,WebSearch"_s);
    profile.fallbackModels = QStringList{u"sonnet"_s, QString(), u"haiku"_s};
    EXPECT_EQ(ScheduleSupervisor::safetyProfileNote(profile, {u"Bash"_s, u"WebFetch"_s, u"WebSearch(x)"_s}),
              u" · 상한 $5 · 폴백 sonnet,haiku"_s);
}

// Four hundred nightly entries that all missed last night: one tick tells each miss once and publishes the
// list once, and schedules.json is written after the tick, off the loop, in one write that a change the
// user makes right after it does not lose. A write that fails is told once in the audit log.
TEST(RuntimeScheduleRuns, HundredsOfMissedRunsInOneTickAreWrittenOnceAfterItAndBeforeTheNextChange)
{
    ScheduleRunFixture f;
    constexpr int count = 400;
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        ScheduleEntry entry = nightly(u"야간 %1"_s.arg(i, 3, 10, QChar(u'0')));
        entry.rule.hour = 23;
        entry.rule.minute = i % 60;
        list.append(entry.toJson());
    }
    ASSERT_TRUE(
        JsonStateFile::write(f.statePath(u"schedules.json"_s), list, JsonStateFile::Privacy::Private));
    Runtime& runtime = f.startRuntime();
    ScheduleSupervisor& supervisor = runtime.scheduleSupervisor();
    const QString path = f.statePath(u"schedules.json"_s);
    const auto onDisk = [&] { return TempHome::readFile(path); };
    const QByteArray before = onDisk();
    QSignalSpy published(&supervisor, &ScheduleSupervisor::schedulesChanged);

    f.clock.advanceSeconds(30);
    supervisor.scheduleTick(f.clock.now());
    EXPECT_EQ(onDisk(), before) << "written on the loop, within the tick";
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(f.auditLines().filter(u"놓친 회차"_s).size(), count);
    for (const ScheduleEntry& entry : supervisor.schedules())
        ASSERT_TRUE(entry.lastOutcome.has_value()) << entry.name.toStdString();

    // The user's change comes after the tick's records: both are in the file, whichever write ends last.
    ScheduleEntry added = nightly(u"새 작업"_s);
    supervisor.upsertSchedule(added);
    ASSERT_TRUE(TestWait::stateWritten());
    const QByteArray after = onDisk();
    EXPECT_EQ(after.count("\"lastOutcome\""), count);
    EXPECT_TRUE(after.contains("새 작업"));

    // The file's place taken by a folder: the next night's misses cannot be written, which is said once.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    f.clock.advanceSeconds(86'400);
    supervisor.scheduleTick(f.clock.now());
    ASSERT_TRUE(TestWait::until([&] { return !f.auditLines().filter(u"실행 기록 저장 실패"_s).isEmpty(); }));
    TestWait::spin(300);
    EXPECT_EQ(f.auditLines().filter(u"실행 기록 저장 실패"_s).size(), 1);
    runtime.stop();
}
