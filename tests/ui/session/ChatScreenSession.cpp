/*
 * Builds a live session for UI tests on top of a temporary home, with turns played by a scripted
 * child process. The constructor makes the settings, log and runtime, then opens the first session
 * through openSession, which later calls reuse for further projects. Turns and seeded rows go only
 * to that first session, kept in `chat`. Either openTurn drives a turn through the child, or
 * seedConversation writes finished rows straight into the conversation with no child involved.
 */
#include "ChatScreenSession.h"

#include <agent/cli/ClaudeCLI.h>
#include <agent/session/ConversationModel.h>
#include <core/storage/AppPaths.h>

#include "support/Wait.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatMessage screenMessage(ChatMessage::Role role, const QString& text)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

} // namespace

// `home` is declared before `fake` in the class, so it already exists when the fake is built from
// it; keep that order.
ChatScreenSession::ChatScreenSession(const QString& alias) : fake(std::make_unique<FakeClaude>(home))
{
    const QString appSupport = AppPaths::appSupportDir();
    QDir().mkpath(appSupport);
    preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
    logger = std::make_unique<AuditLogger>(appSupport + u"/audit.log"_s);
    runtime = std::make_unique<Runtime>(
        *logger, appSupport + u"/projects.json"_s, appSupport + u"/schedules.json"_s,
        appSupport + u"/rate-limits.json"_s, appSupport + u"/accounts.json"_s);
    runtime->setPreferences(preferences.get());
    chat = openSession(alias);
    project = chat->cwd();
}

// Sessions are stopped while the runtime that lists them still exists. Members are destroyed only
// after this body, so the home and the fake outlast the final wait.
ChatScreenSession::~ChatScreenSession()
{
    for (ProjectChat* session : runtime->agentStore()->sessions())
        session->stop();
    runtime->stop();
    runtime.reset();
    TestWait::spin(20);
}

ProjectChat* ChatScreenSession::openSession(const QString& alias)
{
    const QString folder = home.path() + u"/projects/"_s + alias;
    QDir().mkpath(folder);
    // An alias already in the catalog keeps its entry, so opening it twice gives two sessions of
    // one project.
    if (!runtime->projectService().catalog().entry(alias))
        runtime->projectService().upsertCatalogEntry(ProjectCatalogEntry{alias, folder, {}, std::nullopt});
    ProjectChat* session =
        runtime->agentStore()->newSession(*runtime->projectService().catalog().entry(alias), false);
    const QString homePath = home.path();
    // The path is captured by value, so the callback doesn't depend on this fixture's lifetime.
    session->locateExecutable = [homePath] {
        return ClaudeCLI::resolve(ClaudeCLI::candidatePaths(homePath), homePath + u"/no-shell"_s, 1000);
    };
    // A measured start-up context, so the composer's gauge starts no report run of its own on the stand-in.
    ContextBaseline baseline;
    baseline.used = 23'000;
    baseline.window = 200'000;
    baseline.autocompactBuffer = 45'000;
    baseline.observedAt = QDateTime::currentDateTimeUtc();
    session->setContextBaseline(baseline);
    session->setContextBaselineModel(session->model());
    return session;
}

bool ChatScreenSession::openTurn(const QStringList& script, const QString& prompt)
{
    // The script is tied to the next run before the prompt is sent: after 2 runs it is set for run
    // 3, and run 3's input is what the wait polls. A prompt that starts no new run ends in the
    // timeout. The failure recorded then is non-fatal, so callers must check the result.
    const int before = fake->runCount();
    fake->setScript(before + 1, script);
    chat->send(prompt);
    if (TestWait::until([&] { return !fake->stdinLines(before + 1).isEmpty(); }, TestWait::childTimeoutMs))
        return true;
    // What became of the turn, for the failure's message.
    ADD_FAILURE() << "runs " << before << " → " << fake->runCount() << ", running " << chat->isRunning()
                  << ", last row: "
                  << (chat->messages().isEmpty() ? std::string("none")
                                                 : chat->messages().last().text.toStdString());
    return false;
}

// Each exchange adds three rows, so 2 exchanges append 6 after those already there. Numbering
// restarts at 0 on every call, so a second call repeats tool ids such as t0a, though message ids
// stay unique.
void ChatScreenSession::seedConversation(int exchanges)
{
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    QList<ChatMessage> rows;
    for (int n = 0; n < exchanges; ++n) {
        ChatMessage ask =
            screenMessage(ChatMessage::Role::user,
                          u"로그인 테스트가 왜 실패하는지 봐 줘 (%1). The CI log is attached."_s.arg(n));
        ask.attachments = {u"/home/me/logs/ci-run-%1.log"_s.arg(n)};
        ChatMessage tools = screenMessage(ChatMessage::Role::tools, {});
        ToolActivity read;
        read.id = u"t%1a"_s.arg(n);
        read.name = u"Read"_s;
        read.summary = u"Read · auth/login_test.go"_s;
        read.output = u"package auth"_s;
        read.outcome = ToolActivity::Outcome::ok;
        read.startedAt = start;
        read.finishedAt = start.addMSecs(850);
        // Copying keeps the shared start time, so the calls last a fixed 850 ms and 2340 ms
        // whenever the test runs.
        ToolActivity bash = read;
        bash.id = u"t%1b"_s.arg(n);
        bash.name = u"Bash"_s;
        bash.summary = u"Bash · go test ./auth/..."_s;
        bash.output = u"--- FAIL: TestLogin (0.01s)\n    login_test.go:42: 토큰이 만료되었습니다\nFAIL"_s;
        bash.outcome = ToolActivity::Outcome::failed;
        bash.finishedAt = start.addMSecs(2340);
        tools.tools = {read, bash};
        const QString reply =
            u"원인을 찾았습니다. 테스트가 **고정된 시각**을 쓰지 않아 토큰이 만료됩니다.\n\n"
            u"```go\nclock := fakeclock.At(time.Date(2026, 12, 1, 9, 0, 0, 0, time.UTC))\n```\n\n"
            u"| 파일 | 상태 |\n|---|---|\n| auth/login_test.go | 완료 |\n"_s;
        rows << ask << tools << screenMessage(ChatMessage::Role::assistant, reply);
    }
    chat->conversation()->replaceAll(chat->conversation()->messages() + rows);
}
