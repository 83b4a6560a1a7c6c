// Remote Control runs: the stand-in `claude` runs on a real pseudo-terminal and prints the remote address
// (or nothing); the outcome comes from a transcript the test writes where the CLI keeps it.

#include "runtime/MessengerRoadFixture.h"

#include <core/process/Clock.h>
#include <runtime/schedules/RemoteControlRun.h>
#include <runtime/schedules/ScheduleStore.h>

#include "support/LoopWorkProbe.h"
#include "support/ProcessEnded.h"
#include "support/Schedules.h"
#include "support/SlowLoginShell.h"
#include "support/StoredSchedules.h"
#include "support/Wait.h"

#include <agent/cli/ClaudeCLI.h>
#include <agent/options/UnsupervisedToolDenylist.h>
#include <core/storage/AppPaths.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kAddress = u"https://claude.ai/code/session_0123456789abcdefghijKLMNOPQR"_s;

ScheduleEntry remoteEntry(const QString& name)
{
    ScheduleEntry entry =
        dailySchedule({.name = name,
                       .alias = u"proj"_s,
                       .prompt = u"원격으로 점검해 줘"_s,
                       .createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc())});
    entry.timeZoneID = u"UTC"_s;
    entry.usesRemoteControl = true;
    entry.profile.permissionRaw = u"full"_s;
    entry.profile.effortRaw = u"ultracode"_s;
    entry.allowedTools = {u"Read"_s};
    return entry;
}

class RemoteFixture : public MessengerRoadFixture {
public:
    RemoteFixture() : MessengerRoadFixture(noMessengers())
    {
        Clock::setInstance(&clock);
        home.setEnv("CLAUDE_CODE_CHILD_SESSION", QByteArray("1"));
    }
    ~RemoteFixture() { Clock::setInstance(nullptr); }

    static Options noMessengers()
    {
        Options options;
        options.slack = false;
        return options;
    }

    Runtime& start()
    {
        Runtime& started = startRuntime();
        started.scheduleSupervisor().locateRemoteExecutable = [path = fake.executable()] {
            return std::optional<QString>(path);
        };
        return started;
    }

    std::optional<ScheduleEntry> stored(const ScheduleEntry& entry) const
    {
        return runtime->scheduleSupervisor().scheduleStore().entry(entry.id);
    }
    bool waitKind(const ScheduleEntry& entry, const QString& kind,
                  int timeoutMs = TestWait::defaultTimeoutMs) const
    {
        return TestWait::until(
            [&] {
                const auto e = stored(entry);
                return e && e->lastOutcome && e->lastOutcome->kindRaw == kind;
            },
            timeoutMs);
    }

    ManualClock clock{QDateTime(QDate(2026, 12, 10), QTime(8, 0), QTimeZone::utc())};
};

} // namespace

// The run is handed off when the address shows, and finished from the transcript when the CLI ends.
TEST(RuntimeRemoteControl, AHandedOffRunIsFinishedFromItsTranscript)
{
    RemoteFixture f;
    const ScheduleEntry entry = remoteEntry(u"원격 점검"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript({u"out 연결 중…"_s, u"out Remote Control: "_s + kAddress + u" (휴대폰에서 여세요)"_s});
    Runtime& runtime = f.start();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitKind(entry, u"handedOff"_s));
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason, kAddress);
    EXPECT_TRUE(runtime.scheduleSupervisor().runningSchedules().isEmpty());
    EXPECT_TRUE(runtime.scheduleSupervisor().remoteRunIsLive(entry.id));
    EXPECT_TRUE(runtime.scheduleSupervisor().pendingScheduleSignals().isEmpty()) << "a hand-off is no finish";
    ASSERT_TRUE(f.stored(entry)->lastRemoteSessionId);
    const QUuid sessionId = QUuid::fromString(*f.stored(entry)->lastRemoteSessionId);
    // The account folder the child was given is the one closed to its writes.
    const QString childConfigDir = f.fake.env(1).value(u"CLAUDE_CONFIG_DIR"_s).toString();
    const QString configDir = AppPaths::claudeConfigDir(childConfigDir);
    const QString configFile = AppPaths::claudeConfigFile(childConfigDir);
    EXPECT_EQ(f.fake.args(1),
              ScheduleSupervisor::remoteControlArguments(
                  entry, AgentPermissionMode::full, sessionId,
                  {.projectDir = f.projectPath, .configDir = configDir, .configFile = configFile}));
    EXPECT_TRUE(f.fake.args(1).contains(u"Edit(/"_s + configDir + u"/settings.json)"_s));
    EXPECT_TRUE(f.fake.args(1).contains(u"Edit(/"_s + configFile + u")"_s));
    EXPECT_TRUE(f.fake.args(1).contains(u"Edit(/"_s + QFileInfo(f.projectPath).path() + u"/CLAUDE.md)"_s));
    EXPECT_FALSE(f.fake.env(1).contains(u"CLAUDE_CODE_CHILD_SESSION"_s));
    EXPECT_EQ(f.fake.cwd(1), f.projectPath);
    const QStringList audit = f.auditLines();
    EXPECT_TRUE(audit.contains(
        u"info\tschedule: '원격 점검' ⚠️ Full access · Remote Control로 무인 실행 시작(proj)"_s));
    EXPECT_TRUE(audit.contains(u"info\tschedule: '원격 점검' Remote Control 세션으로 넘김 — "_s + kAddress));
    // Another entry of the same project waits while the remote conversation lives.
    EXPECT_TRUE(runtime.scheduleSupervisor().remoteBusyAliases(std::nullopt).contains(u"proj"_s));

    const std::optional<QString> transcript =
        runtime.scheduleSupervisor().remoteTranscriptPath(*f.stored(entry));
    ASSERT_TRUE(transcript);
    EXPECT_EQ(*transcript, QDir::homePath() + u"/.claude/projects/"_s +
                               QString(f.projectPath).replace(QRegularExpression(u"[^A-Za-z0-9]"_s), u"-"_s) +
                               u"/"_s + sessionId.toString(QUuid::WithoutBraces).toLower() + u".jsonl"_s);
    EXPECT_FALSE(runtime.scheduleSupervisor().scheduleSessionOpenable(*f.stored(entry)))
        << "no transcript on disk yet";
    QDir().mkpath(QFileInfo(*transcript).path());
    QFile file(*transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QJsonObject reply{
        {"type", "assistant"},
        {"message", QJsonObject{{"role", "assistant"},
                                {"content", QJsonArray{QJsonObject{{"type", "text"},
                                                                   {"text", "점검 끝\n\n이상 없음"}}}}}}};
    file.write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + "\n");
    file.close();
    EXPECT_TRUE(runtime.scheduleSupervisor().scheduleSessionOpenable(*f.stored(entry)));

    runtime.scheduleSupervisor().remoteRun(entry.id)->terminate();

    ASSERT_TRUE(f.waitKind(entry, u"succeeded"_s));
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason, u"점검 끝 이상 없음"_s);
    EXPECT_EQ(f.stored(entry)->lastOutcome->deniedTools, 0);
    EXPECT_FALSE(runtime.scheduleSupervisor().remoteRun(entry.id));
    ASSERT_EQ(runtime.scheduleSupervisor().pendingScheduleSignals().size(), 1);
}

// A CLI that never shows its address is ended after 90 seconds on the clock.
TEST(RuntimeRemoteControl, ARunWithoutAnAddressIsEndedByTheConnectWatchdog)
{
    RemoteFixture f;
    const ScheduleEntry entry = remoteEntry(u"말 없는 원격"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript({u"out 아직 준비 중"_s});
    Runtime& runtime = f.start();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    // Its words are out before the clock runs out: a busy machine may start it late.
    ASSERT_TRUE(TestWait::until([&] {
        return f.fake.played(1) && runtime.scheduleSupervisor().remoteRunIsLive(entry.id);
    })) << f.auditLines().join(u'\n').toStdString();
    f.clock.advanceSeconds(89);
    TestWait::until([] { return false; }, 1500);
    EXPECT_TRUE(runtime.scheduleSupervisor().remoteRunIsLive(entry.id));

    f.clock.advanceSeconds(1);

    ASSERT_TRUE(f.waitKind(entry, u"failed"_s));
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason,
              u"Remote Control 연결 실패(종료 코드 143): 아직 준비 중"_s);
    EXPECT_TRUE(f.fake.terminated(1));
    EXPECT_TRUE(f.auditLines().contains(
        u"systemError\tSYS ERR schedule: '말 없는 원격' 실패 — Remote Control 연결 실패(종료 코드 143): 아직 준비 중"_s))
        << f.auditLines().join(u'\n').toStdString();
}

// A CLI that gives up says why on its terminal: its last lines reach the run's row and the audit log.
TEST(RuntimeRemoteControl, AFailedRunCarriesTheCLIsOwnMessage)
{
    RemoteFixture f;
    const ScheduleEntry entry = remoteEntry(u"거절된 원격"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript({u"out \x1b[2K\x1b[1G연결 중…"_s,
                      u"err \x1b[31mError: Remote Control is not enabled for this organization.\x1b[0m"_s,
                      u"err Ask an admin, or run claude /login with another account."_s, u"exit 1"_s});
    Runtime& runtime = f.start();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitKind(entry, u"failed"_s));
    const QString reason =
        u"Remote Control 연결 실패(종료 코드 1): 연결 중… / Error: Remote Control is not enabled "
        u"for this organization. / Ask an admin, or run claude /login with another account."_s;
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason, reason);
    EXPECT_EQ(f.stored(entry)->lastOutcome->summary(), u"실패 — "_s + reason);
    EXPECT_TRUE(f.auditLines().contains(u"systemError\tSYS ERR schedule: '거절된 원격' 실패 — "_s + reason))
        << f.auditLines().join(u'\n').toStdString();
}

// The real CLI, offline, greets with a banner of art and then places every word of its failure with cursor
// moves and ends with charset and saved-cursor sequences; the reason is its message, first line included.
TEST(RuntimeRemoteControl, AFailedRunReadsTheRecordedCLIsMessageWithItsSpaces)
{
    QFile recorded(qEnvironmentVariable("VORN_TEST_DATA") +
                   u"/claude-cli-2.1.346/remote-control-offline.pty"_s);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << recorded.fileName().toStdString();
    QStringList script;
    // Each line goes out as it was recorded; the terminal adds back the CR before each LF.
    for (const QByteArray& line : recorded.readAll().split('\n'))
        script.append(u"out "_s + QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line));
    script.append(u"exit 1"_s);
    RemoteFixture f;
    const ScheduleEntry entry = remoteEntry(u"오프라인 원격"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript(script);
    Runtime& runtime = f.start();

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(f.waitKind(entry, u"failed"_s));
    const QString message =
        u"Unable to connect to Anthropic services / Failed to connect to api.anthropic.com: ECONNREFUSED / "
        u"A proxy is configured via HTTPS_PROXY. Check that it allows connections to the host above. See "
        u"https://code.claude.com/docs/en/network-config / Check your internet connection and network "
        u"settings. / Clau"_s;
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason,
              u"Remote Control 연결 실패(종료 코드 1): "_s + message + u"…"_s)
        << f.stored(entry)->lastOutcome->reason.value_or(QString()).toStdString();
}

TEST(RuntimeRemoteControl, TheLastMessageIsTheLastRunOfLinesWithWords)
{
    const struct {
        QString output;
        QString message;
    } cases[] = {
        {u"one\ntwo\nthree\nfour\n"_s, u"one / two / three / four"_s},
        {u"\x1b[?25l\x1b]0;claude\x07\x1b[1mBold\x1b[0m\r\n\r\n  spaced   out  \r\n"_s,
         u"Bold / spaced out"_s},
        {u"progress 10%\rprogress 100%\r\n"_s, u"progress 10% / progress 100%"_s},
        // A banner's art and rule end a run; so does a box's edge, whose inside is the message.
        {u"Welcome\x1b[9Gv1\r\n ▐▛███▜▌ *\r\n.....\r\n\r\n\x1b[2GError:\x1b[1Cdenied\r\n\x1b(B\0337\0338"_s,
         u"Error: denied"_s},
        {u"╭────╮\r\n│\x1b[3GNot\x1b[7Gallowed\x1b[20G│\r\n│\x1b[3Gask an admin │\r\n╰────╯\r\n"_s,
         u"│ Not allowed │ / │ ask an admin │"_s},
        {u"\x1b[2J\x1b[H\n\n"_s, QString()},
        {QString(500, u'x'), QString(300, u'x') + u"…"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteControlRun::lastMessage(c.output), c.message) << c.output.toStdString();
}

// A re-run ends the old process without losing the new run; deleting the entry ends the new one.
TEST(RuntimeRemoteControl, ARerunReplacesTheLiveProcessAndDeletionEndsIt)
{
    RemoteFixture f;
    const ScheduleEntry entry = remoteEntry(u"다시 원격"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript({u"out "_s + kAddress});
    Runtime& runtime = f.start();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(f.waitKind(entry, u"handedOff"_s));
    RemoteControlRun* first = runtime.scheduleSupervisor().remoteRun(entry.id);

    runtime.scheduleSupervisor().runScheduleNow(entry.id);

    ASSERT_TRUE(TestWait::until([&] { return f.fake.terminated(1) && f.fake.runCount() == 2; }));
    EXPECT_TRUE(
        f.auditLines().contains(u"info\tschedule: '다시 원격' 직전 Remote 회차를 내리고 새로 시작합니다"_s));
    ASSERT_TRUE(TestWait::until([&] {
        return runtime.scheduleSupervisor().remoteRun(entry.id) &&
               runtime.scheduleSupervisor().remoteRun(entry.id) != first;
    }));
    // The old process's end has been heard once it is gone and the loop has turned.
    const qint64 oldPid = f.fake.pid(1);
    ASSERT_TRUE(TestWait::until([&] { return TestProcess::ended(oldPid); }));
    TestWait::until([] { return false; }, 500);
    EXPECT_TRUE(runtime.scheduleSupervisor().remoteRunIsLive(entry.id))
        << "the old process's end leaves the new run in place";

    runtime.scheduleSupervisor().removeSchedule(entry.id);

    EXPECT_TRUE(TestWait::until([&] { return f.fake.terminated(2); }));
    EXPECT_FALSE(runtime.scheduleSupervisor().remoteRun(entry.id));
}

// The CLI names a project's transcript folder by replacing every character that is not an ASCII letter or
// digit: a project at a path with spaces and Hangul has its finished run read from there.
TEST(RuntimeRemoteControl, TheTranscriptOfAProjectWithSpacesAndHangulIsFound)
{
    RemoteFixture f;
    f.projectPath = f.home.path() + u"/내 프로젝트 v1.2"_s;
    ASSERT_TRUE(QDir().mkpath(f.projectPath));
    f.writeState(u"projects.json"_s,
                 QJsonDocument(QJsonArray{QJsonObject{
                                   {"alias", "proj"}, {"path", f.projectPath}, {"extraEnv", QJsonObject{}}}})
                     .toJson());
    const ScheduleEntry entry = remoteEntry(u"한글 경로"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript({u"out "_s + kAddress});
    Runtime& runtime = f.start();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    ASSERT_TRUE(f.waitKind(entry, u"handedOff"_s)) << f.auditLines().join(u'\n').toStdString();
    EXPECT_EQ(f.fake.cwd(1), f.projectPath);

    const QString sessionId = f.stored(entry)->lastRemoteSessionId.value_or(QString()).toLower();
    const QString folder =
        QString(f.home.path()).replace(QRegularExpression(u"[^A-Za-z0-9]"_s), u"-"_s) + u"--------v1-2"_s;
    const QString transcript =
        QDir::homePath() + u"/.claude/projects/"_s + folder + u"/"_s + sessionId + u".jsonl"_s;
    EXPECT_EQ(runtime.scheduleSupervisor().remoteTranscriptPath(*f.stored(entry)), transcript);
    QDir().mkpath(QFileInfo(transcript).path());
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QJsonObject reply{
        {"type", "assistant"},
        {"message",
         QJsonObject{{"role", "assistant"},
                     {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "경로 점검 끝"}}}}}}};
    file.write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + "\n");
    file.close();
    EXPECT_TRUE(runtime.scheduleSupervisor().scheduleSessionOpenable(*f.stored(entry)));

    runtime.scheduleSupervisor().remoteRun(entry.id)->terminate();

    ASSERT_TRUE(f.waitKind(entry, u"succeeded"_s)) << f.auditLines().join(u'\n').toStdString();
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason, u"경로 점검 끝"_s);
}

// A refused "run now" on an entry whose earlier run was handed off to the phone leaves that run's process
// alone: it keeps running and stays the entry's run, so its own end still records its outcome.
TEST(RuntimeRemoteControl, ARefusalLeavesTheHandedOffProcessRunning)
{
    enum class Refusal { capacity, emptyPrompt };
    struct Case {
        const char* name;
        Refusal refusal;
        QString reason;
    };
    const QList<Case> cases{
        {"two other runs going", Refusal::capacity, u"동시 실행 상한(2개)에 걸렸습니다"_s},
        {"a prompt of blanks", Refusal::emptyPrompt, u"프롬프트가 비어 있습니다"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteFixture f;
        f.writeState(
            u"projects.json"_s,
            QJsonDocument(
                QJsonArray{
                    QJsonObject{{"alias", "proj"}, {"path", f.projectPath}, {"extraEnv", QJsonObject{}}},
                    QJsonObject{{"alias", "web"}, {"path", f.projectPath}, {"extraEnv", QJsonObject{}}},
                    QJsonObject{{"alias", "api"}, {"path", f.projectPath}, {"extraEnv", QJsonObject{}}},
                })
                .toJson());
        ScheduleEntry entry = remoteEntry(u"폰으로 넘긴 원격"_s);
        ScheduleEntry web = remoteEntry(u"웹 원격"_s);
        web.alias = u"web"_s;
        ScheduleEntry api = remoteEntry(u"API 원격"_s);
        api.alias = u"api"_s;
        ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry, web, api}));
        // The first run shows its address; the other two never connect, so they stay running.
        f.fake.setScript(1, {u"out "_s + kAddress});
        f.fake.setScript({u"wait never"_s});
        Runtime& runtime = f.start();
        runtime.scheduleSupervisor().runScheduleNow(entry.id);
        ASSERT_TRUE(f.waitKind(entry, u"handedOff"_s));
        ASSERT_TRUE(runtime.scheduleSupervisor().remoteRunIsLive(entry.id));
        RemoteControlRun* handedOff = runtime.scheduleSupervisor().remoteRun(entry.id);

        if (c.refusal == Refusal::capacity) {
            runtime.scheduleSupervisor().runScheduleNow(web.id);
            runtime.scheduleSupervisor().runScheduleNow(api.id);
            ASSERT_TRUE(TestWait::until([&] { return f.fake.runCount() == 3; }));
            ASSERT_EQ(runtime.scheduleSupervisor().runningSchedules(), (QSet<QUuid>{web.id, api.id}));
        } else {
            entry.prompt = u" \n "_s;
            runtime.scheduleSupervisor().upsertSchedule(entry);
        }
        runtime.scheduleSupervisor().runScheduleNow(entry.id);

        EXPECT_EQ(f.stored(entry)->lastOutcome->kindRaw, u"skipped"_s);
        EXPECT_EQ(f.stored(entry)->lastOutcome->reason, c.reason);
        TestWait::spin(500);
        EXPECT_FALSE(f.fake.terminated(1));
        EXPECT_FALSE(f.fake.exitCode(1).has_value());
        EXPECT_EQ(runtime.scheduleSupervisor().remoteRun(entry.id), handedOff);
        EXPECT_TRUE(runtime.scheduleSupervisor().remoteRunIsLive(entry.id));

        // The phone session's own end is still the entry's to record (no reply in the transcript: failed).
        handedOff->terminate();
        ASSERT_TRUE(f.waitKind(entry, u"failed"_s)) << f.auditLines().join(u'\n').toStdString();
        EXPECT_TRUE(f.stored(entry)->lastOutcome->reason->startsWith(
            u"Remote 세션이 끝났지만 남은 응답이 없습니다"_s));
        EXPECT_FALSE(runtime.scheduleSupervisor().remoteRun(entry.id));
    }
}

TEST(RemoteControlText, AddressesInTerminalOutput)
{
    const QString prefix = RemoteControlRun::sessionURLPrefix;
    const QString id30 = u"session_"_s + u"abcdefghij0123456789AB"_s; // 30 characters
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> url;
    };
    const QList<Case> cases{
        {"an id of 30 then a space", u"Open "_s + prefix + id30 + u" now"_s, prefix + id30},
        {"an id of 19 is too short", prefix + u"session_"_s + QString(11, u'a'), std::nullopt},
        {"an id of 20 is enough", prefix + u"session_"_s + QString(12, u'a'),
         prefix + u"session_"_s + QString(12, u'a')},
        {"an id of 65 is too long", prefix + u"session_"_s + QString(57, u'a'), std::nullopt},
        {"a running-on https is cut", prefix + id30 + u"https://x"_s, prefix + id30},
        {"no session_ start", prefix + QString(30, u'a'), std::nullopt},
        {"no address", u"Remote Control ready"_s, std::nullopt},
        {"the first address counts", prefix + id30 + u" "_s + prefix + u"session_"_s + QString(20, u'z'),
         prefix + id30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteControlRun::sessionURL(c.text), c.url) << c.name;
}

TEST(RemoteControlText, TranscriptPathSummaryAndArguments)
{
    const QUuid id = QUuid::fromString(u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"_s);
    struct Case {
        QString cwd, folder;
    };
    const Case cases[] = {
        {u"/Users/x/my.app"_s, u"-Users-x-my-app"_s},
        {u"/tmp/my proj_1.x/한글"_s, u"-tmp-my-proj-1-x---"_s},
        {u"/home/u/café+ü~"_s, u"-home-u-caf----"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteControlRun::transcriptPath({{u"CLAUDE_CONFIG_DIR"_s, u"/a/b"_s}}, c.cwd, c.cwd, id),
                  u"/a/b/projects/"_s + c.folder + u"/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.jsonl"_s)
            << c.cwd.toStdString();

    const QString line = QString(70, u'가');
    const QString text = line + u"\n\n"_s + line + u"\n"_s + QString(58, u'나');
    EXPECT_EQ(ScheduleSupervisor::remoteSummary(text, 120), (line + u' ' + line).left(120) + u"…"_s);
    EXPECT_EQ(ScheduleSupervisor::remoteSummary(u"  짧은 답 \n끝"_s, 120), u"짧은 답  끝"_s);

    ScheduleEntry entry = remoteEntry(u" "_s);
    entry.prompt = u"--dangerously-skip-permissions 말고 평소대로"_s;
    entry.profile.permissionRaw = u"readonly"_s;
    entry.allowedTools = {u"-x"_s, u"--y"_s};
    const UnsupervisedToolDenylist::RunPlaces places{
        .projectDir = u"/w/proj"_s, .configDir = u"/cfg"_s, .configFile = u"/cfg/.claude.json"_s};
    const QStringList readonlyArgs =
        ScheduleSupervisor::remoteControlArguments(entry, AgentPermissionMode::readonly, id, places);
    const QStringList loadedFiles = UnsupervisedToolDenylist::loadedFileWriteRules(places);
    EXPECT_EQ(readonlyArgs,
              (QStringList{u"--remote-control"_s, u"🔁 proj"_s, u"--session-id"_s,
                           u"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"_s, u"--model"_s, u"opus"_s, u"--effort"_s,
                           u"max"_s, u"--setting-sources"_s, u"user"_s, u"--strict-mcp-config"_s,
                           u"--permission-mode"_s, u"default"_s, u"--disallowedTools"_s, u"mcp__*"_s} +
               loadedFiles + QStringList{u"--"_s, entry.prompt}));
    entry.allowedTools = {u"-x"_s, u"Read"_s};
    const QStringList fullArgs =
        ScheduleSupervisor::remoteControlArguments(entry, AgentPermissionMode::full, id, places);
    EXPECT_EQ(fullArgs.mid(12), (QStringList{u"acceptEdits"_s, u"--allowedTools"_s, u"Read"_s,
                                             u"--disallowedTools"_s, u"mcp__*"_s} +
                                 loadedFiles + QStringList{u"--"_s, entry.prompt}));
}

// The executable is looked up off the main thread: a login shell that takes 4 s delays the run, not the
// window. Held on the main thread, the lookup would stop the loop for all of its time, waiting without
// working: the lookup says on which thread it ran, and no event on the main thread does more than a
// moment's work meanwhile (its own CPU time, which a busy machine does not stretch).
TEST(RuntimeRemoteControl, ASlowLookupOfTheCliHoldsUpTheRunButNotTheLoop)
{
    constexpr int kShellDelayMs = 4000;
    // The shell's delay comes first; the wait beyond it is only a bound for what never answers.
    constexpr int kAnswersWithinMs = kShellDelayMs + TestWait::childTimeoutMs;
    RemoteFixture f;
    const ScheduleEntry entry = remoteEntry(u"원격 점검"_s);
    ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
    f.fake.setScript({u"out Remote Control: "_s + kAddress});
    Runtime& runtime = f.start();
    const QString shell = SlowLoginShell::write(f.home, f.fake.executable(), kShellDelayMs);
    LoopWorkProbe probe;
    // Where and how long the lookup ran; shared, as the lookup runs wherever the supervisor puts it.
    struct Lookup {
        std::atomic<QThread*> thread{nullptr};
        std::atomic<qint64> tookMs{-1};
    };
    const auto lookup = std::make_shared<Lookup>();
    runtime.scheduleSupervisor().locateRemoteExecutable = [shell, lookup] {
        lookup->thread = QThread::currentThread();
        QElapsedTimer took;
        took.start();
        const std::optional<QString> found = ClaudeCLI::resolve({}, shell, kAnswersWithinMs);
        lookup->tookMs = took.elapsed();
        return found;
    };

    const qint64 before = LoopWorkProbe::threadCpuUs();
    runtime.scheduleSupervisor().runScheduleNow(entry.id);
    EXPECT_LT((LoopWorkProbe::threadCpuUs() - before) / 1000, 500);

    ASSERT_TRUE(f.waitKind(entry, u"handedOff"_s, kAnswersWithinMs));
    EXPECT_EQ(f.stored(entry)->lastOutcome->reason, kAddress);
    EXPECT_GE(lookup->tookMs.load(), kShellDelayMs - 200) << "the shell was not asked";
    EXPECT_NE(lookup->thread.load(), nullptr);
    EXPECT_NE(lookup->thread.load(), QThread::currentThread()) << "the main thread waited for the shell";
    // A main thread kept busy through the lookup would work for the shell's whole delay. The event that
    // starts the run forks the test program, whose mappings the sanitizers make large: on a busy machine
    // the kernel's share of that fork has come to more than half a second.
    EXPECT_LT(probe.longestMs(), kShellDelayMs / 2) << probe.describe().toStdString();
}
