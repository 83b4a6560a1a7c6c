// Turns that end in an error, against the stand-in CLI playing what the real one printed: the session
// shows the CLI's own words (or why no CLI could start), and hands the same words to its error hook, which
// the owner relays to wherever the turn came from.

#include "agent/ChatHarness.h"
#include "agent/CliFixtures.h"
#include "agent/StreamRecords.h"

#include "support/Wait.h"
#include "support/WithoutFileOverride.h"

#include <agent/session/ProjectChatChildLink.h>
#include <agent/session/ProjectChatLaunch.h>
#include <core/process/ChildProcess.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// The recorded configuration error names the folder of the home it was recorded in.
const QString kRecordedConfig = u"/tmp/h4cli/home/.claude.json"_s;

} // namespace

// What the real CLI printed for a refused request, a missing login and a damaged configuration file.
TEST(ProjectChatFailure, ARecordedErrorResultShowsAndReportsTheCliReason)
{
    struct Case {
        const char* name;
        QStringList script;
        QString reason;
    };
    const QString restore = u"Configuration error in "_s + kRecordedConfig +
                            u": JSON Parse error: Unterminated string\nA backup file exists at: "
                            u"/tmp/h4cli/home/.claude/backups/.claude.json.backup.1797232894000\nYou can "
                            u"manually restore it by running: cp -f "
                            u"\"/tmp/h4cli/home/.claude/backups/.claude.json.backup.1797232894000\" \""_s +
                            kRecordedConfig + u"\""_s;
    const QList<Case> cases{
        {"the backend refused the request",
         FakeClaude::outLines(CliFixtures::path(u"api-error-400.stdout.jsonl"_s)),
         u"API Error: 400 messages.0.content: the_field_name is not_allowed here"_s},
        {"no credentials", FakeClaude::outLines(CliFixtures::path(u"not-logged-in.stdout.jsonl"_s)),
         u"Not logged in · Please run /login"_s},
        // The CLI refuses to start: its result holds no text, only its list of errors; it exits at once.
        {"a damaged configuration file",
         FakeClaude::errLines(CliFixtures::path(u"config-invalid.stderr.txt"_s)) +
             FakeClaude::outLines(CliFixtures::path(u"config-invalid.stdout.jsonl"_s)) +
             QStringList{u"exit 1"_s},
         restore},
        // A token in that file lost its quotes: the CLI quotes it, the session does not pass it on.
        {"a configuration file with a bare token",
         FakeClaude::errLines(CliFixtures::path(u"config-unquoted-token.stderr.txt"_s)) +
             FakeClaude::outLines(CliFixtures::path(u"config-unquoted-token.stdout.jsonl"_s)) +
             QStringList{u"exit 1"_s},
         u"Configuration error in /tmp/h4tok/home/.claude.json: JSON Parse error: Unexpected identifier "
         u"\"•••\"\nNo backup of this file was found.\nFix the JSON in /tmp/h4tok/home/.claude.json, "
         u"or move the file aside to start with default settings."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // The recordings ran in the CLI's default mode, which the session asks for as "readonly".
        h.chat->setPermissionMode(AgentPermissionMode::readonly);
        h.fake->setScript(QStringList{kWaitUser} + c.script);
        h.chat->send(u"hi"_s);
        ASSERT_TRUE(h.waitIdle());
        EXPECT_EQ(h.rows(), (QStringList{u"user:hi"_s, u"assistant:"_s + c.reason}));
        EXPECT_TRUE(h.chat->messages().at(1).isError);
        EXPECT_EQ(h.chat->lastError(), c.reason);
        EXPECT_EQ(h.turnErrors, QStringList{c.reason});
        EXPECT_TRUE(h.completions.isEmpty());
        EXPECT_EQ(h.runFinished, QList<bool>{false});
        for (const QString& note : h.notes)
            EXPECT_FALSE(note.contains(u"SECRETtoken"_s))
                << "the audit keeps no token: " << note.toStdString();
    }
}

// A CLI that ends without any result record: what it said on standard error is the turn's answer.
TEST(ProjectChatFailure, AChildThatEndsWithoutAResultShowsWhatItSaid)
{
    struct Case {
        const char* name;
        QStringList script;
        QStringList rows;
        QString reason;
    };
    const QList<Case> cases{
        // It never reads the prompt: it refuses before its first line.
        {"it refuses to start",
         {u"err   Error: the settings file ~/.claude/settings_local.json is not_valid  "_s,
          u"err Run claude doctor to see what is wrong."_s, u"exit 1"_s},
         {},
         u"Error: the settings file ~/.claude/settings_local.json is not_valid\nRun claude doctor to see "
         u"what "
         u"is wrong."_s},
        {"it ends with a status and no words",
         {kWaitUser, u"exit 3"_s},
         {},
         u"claude가 결과 없이 끝났습니다(종료 코드 3)"_s},
        {"it ends quietly", {kWaitUser, u"exit 0"_s}, {}, u"claude가 결과 없이 끝났습니다"_s},
        // What sh does when the folder went between its check and the start.
        {"it ends with 2 before a word", {u"exit 2"_s}, {}, QString()},
        // A crash printing a whole minified source line: the reason goes to a thread, so it is clipped.
        {"it prints a very long line",
         {u"err "_s + QString(5000, u'x'), u"err SyntaxError: Unexpected token"_s, u"exit 1"_s},
         {},
         QString(ProjectChatChildLink::kKeptErrorLineLength, u'x') + u"…\nSyntaxError: Unexpected token"_s},
        // A long-lived child printed notices at its start and its cause of death last: the last lines tell.
        {"it dies after many notices",
         [] {
             QStringList script;
             for (int i = 1; i <= 25; ++i)
                 script.append(u"err notice %1"_s.arg(i));
             return script + QStringList{u"err FATAL: out of memory"_s, u"exit 1"_s};
         }(),
         {},
         [] {
             QStringList lines;
             for (int i = 7; i <= 25; ++i)
                 lines.append(u"notice %1"_s.arg(i));
             return (lines + QStringList{u"FATAL: out of memory"_s}).join(u'\n');
         }()},
        // A reply cut off keeps its text; the reason still reaches the hook.
        {"it dies after some text",
         {kWaitUser, out(R::delta(u"partial"_s)), u"sleep 100"_s, u"exit 3"_s},
         {u"user:go"_s, u"assistant:partial"_s},
         u"claude가 결과 없이 끝났습니다(종료 코드 3)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // Only a start that enters a folder no longer there says so (code 2 before a word): named in Korean.
        const QString reason =
            c.reason.isEmpty() ? ProjectChatLaunch::folderNotEnteredMessage(h.chat->cwd()) : c.reason;
        h.fake->setScript(c.script);
        h.chat->send(u"go"_s);
        ASSERT_TRUE(h.waitIdle());
        const QStringList rows =
            c.rows.isEmpty() ? QStringList{u"user:go"_s, u"assistant:"_s + reason} : c.rows;
        EXPECT_EQ(h.rows(), rows);
        if (c.rows.isEmpty()) {
            EXPECT_TRUE(h.chat->messages().at(1).isError);
        }
        EXPECT_EQ(h.chat->lastError(), reason);
        EXPECT_EQ(h.turnErrors, QStringList{reason});
        EXPECT_EQ(h.runFinished, QList<bool>{false});
    }
}

// The user's own stop or interrupt is not an error of the CLI: nothing is reported.
TEST(ProjectChatFailure, AStopOrAnInterruptReportsNoError)
{
    ChatHarness stopped;
    stopped.fake->setScript({kWaitUser, out(R::delta(u"part"_s)), u"sleep 10000"_s});
    stopped.chat->send(u"go"_s);
    ASSERT_TRUE(TestWait::until([&] { return stopped.chat->messages().at(1).text == u"part"_s; }));
    // Connected after the session's own handler: once told, the session has seen the child's end.
    bool stoppedChildEnded = false;
    QObject::connect(stopped.chat->process(), &ChildProcess::finished, [&] { stoppedChildEnded = true; });
    stopped.chat->stop();
    ASSERT_TRUE(TestWait::until([&] { return stopped.fake->terminated(1); }));
    ASSERT_TRUE(TestWait::until([&] { return stoppedChildEnded; }));
    EXPECT_TRUE(stopped.turnErrors.isEmpty());

    ChatHarness interrupted;
    interrupted.fake->setScript({kWaitUser, out(R::init()), u"wait \"interrupt\""_s,
                                 out(R::result(QString(), true, u"error_during_execution"_s)), u"exit 1"_s});
    interrupted.chat->send(u"go"_s);
    ASSERT_TRUE(TestWait::until([&] { return interrupted.chat->interruptAvailable(); }));
    bool interruptedChildEnded = false;
    QObject::connect(interrupted.chat->process(), &ChildProcess::finished,
                     [&] { interruptedChildEnded = true; });
    ASSERT_TRUE(interrupted.chat->softInterrupt());
    ASSERT_TRUE(interrupted.waitIdle());
    ASSERT_TRUE(TestWait::until([&] { return interruptedChildEnded; }));
    EXPECT_TRUE(interrupted.turnErrors.isEmpty());
    EXPECT_FALSE(interrupted.chat->lastError());
}

// A project folder that is gone, closed or not a folder is named in Korean; no child is started.
TEST(ProjectChatFailure, AProjectFolderThatCannotBeEnteredIsNamed)
{
    const QString missing = u"\n옮겨졌거나 지워졌는지, 외장 디스크라면 연결되어 있는지 확인하세요."_s;
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        std::function<QString(const QString&)> reason;
        bool needsPermissionChecks = false;
    };
    const QList<Case> cases{
        {"deleted", [](const QString& path) { QDir(path).removeRecursively(); },
         [&](const QString& path) {
             return u"claude 실행 실패: 프로젝트 폴더를 찾을 수 없습니다 — "_s + path + missing;
         }},
        {"moved", [](const QString& path) { QDir().rename(path, path + u" (옮김)"_s); },
         [&](const QString& path) {
             return u"claude 실행 실패: 프로젝트 폴더를 찾을 수 없습니다 — "_s + path + missing;
         }},
        {"a file in its place",
         [](const QString& path) {
             QDir(path).removeRecursively();
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         },
         [](const QString& path) {
             return u"claude 실행 실패: 프로젝트 경로가 폴더가 아닙니다 — "_s + path;
         }},
        {"closed to this user",
         [](const QString& path) { QFile::setPermissions(path, QFileDevice::Permissions()); },
         [](const QString& path) {
             return u"claude 실행 실패: 프로젝트 폴더를 읽을 권한이 없습니다 — "_s + path +
                    u"\n이 폴더에 읽기·들어가기 권한(r, x)을 주세요(예: chmod u+rx)."_s;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatHarness h;
        // Root obeys the mode bits here and on the threads that check its folder.
        std::optional<WithoutFileOverride> guard;
        if (c.needsPermissionChecks)
            guard.emplace();
        h.fake->setScript({kWaitUser, out(R::result(u"never"_s))});
        c.damage(h.project);
        h.chat->send(u"go"_s);
        ASSERT_TRUE(h.waitIdle());
        const QString expected = c.reason(h.project);
        EXPECT_EQ(h.rows(), (QStringList{u"user:go"_s, u"assistant:"_s + expected}));
        EXPECT_TRUE(h.chat->messages().at(1).isError);
        EXPECT_EQ(h.turnErrors, QStringList{expected});
        EXPECT_EQ(h.runFinished, QList<bool>{false});
        EXPECT_EQ(h.fake->runCount(), 0);
        QFile::setPermissions(h.project,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}
