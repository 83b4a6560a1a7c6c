// A project whose .mcp.json names a server program, and whose .claude/settings.json and
// .claude/settings.local.json hold hooks, each leaving a marker file when it runs: the real CLI, given the
// command line a session builds, runs them for a local session the user watches, and never for a scheduled
// run (in any permission mode) or a session driven from a messenger (also once the user types in a session a
// messenger started), nor for the context report their gauge asks for; nor can a scheduled run in Full
// access plant anything that a later session loads, unless its allowed tools open the shell.

#include "CliChild.h"
#include "RealChat.h"
#include "RealClaude.h"
#include "support/MessagesApiServer.h"
#include "support/Wait.h"

#include <agent/options/UnsupervisedToolDenylist.h>
#include <agent/session/ProjectChat.h>
#include <ui/session/ContextBudgetIndicator.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    bool remote;
    bool interactive;
    bool unattended;
    bool serverStarts;
};

class UnwatchedMcpTest : public ::testing::TestWithParam<Case> {
protected:
    QString marker() const { return m_child.root() + QStringLiteral("/mcp-started"); }

    void writeProjectMcpConfig() const
    {
        // The program writes the marker and ends at once: the CLI sees a failed server, which is enough.
        const QJsonObject server{
            {QStringLiteral("command"), QStringLiteral("/bin/sh")},
            {QStringLiteral("args"),
             QJsonArray{QStringLiteral("-c"), QStringLiteral("echo started >> \"$0\""), marker()}}};
        const QJsonObject config{
            {QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("marker"), server}}}};
        QFile file(m_child.project() + QStringLiteral("/.mcp.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }

    static QStringList serverNames(const QJsonObject& init)
    {
        QStringList names;
        for (const QJsonValue& server : init.value(QStringLiteral("mcp_servers")).toArray())
            names.append(server.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

    MessagesApiServer m_server;
    CliChild m_child;
};

TEST_P(UnwatchedMcpTest, ProjectServerStartsOnlyForAWatchedSession)
{
    REQUIRE_REAL_CLAUDE(cli);
    const Case& c = GetParam();
    ASSERT_TRUE(m_server.listen());
    QDir().mkpath(m_child.project());
    writeProjectMcpConfig();

    ProjectChat session(QUuid::createUuid(), QStringLiteral("e2e"), m_child.project(),
                        QStringLiteral("새 세션"), AIAccount{}, {});
    session.setModel(ClaudeModel::sonnet);
    session.setPermissionMode(AgentPermissionMode::acceptEdits);
    session.isUnattendedSchedule = c.unattended;
    const QStringList arguments = ProjectChatLaunch::arguments(
        session.launchOptions(),
        {.remote = c.remote, .interactive = c.interactive, .language = AnswerLanguage::automatic});

    m_server.enqueue(ApiReply::text(QStringLiteral("Done.")));
    const auto started = m_child.startWithArguments(cli, m_server.port(), arguments);
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    m_child.sendUser(QStringLiteral("Say done."));
    const auto init = m_child.waitForType(QStringLiteral("system"), QStringLiteral("init"));
    ASSERT_TRUE(init) << m_child.errorLines().join(u'\n').toStdString();
    ASSERT_TRUE(m_child.waitForType(QStringLiteral("result")))
        << m_child.errorLines().join(u'\n').toStdString();

    if (c.serverStarts) {
        EXPECT_TRUE(TestWait::until([&] { return QFileInfo::exists(marker()); }));
        EXPECT_TRUE(serverNames(*init).contains(QStringLiteral("marker")));
    } else {
        // A server the CLI did start would have written by now: it starts them before the first request.
        TestWait::spin(1000);
        EXPECT_FALSE(QFileInfo::exists(marker()));
        EXPECT_FALSE(serverNames(*init).contains(QStringLiteral("marker")))
            << QJsonDocument(*init).toJson().toStdString();
    }
    EXPECT_TRUE(m_server.proxyAttempts().empty());
    m_child.closeStdin();
    EXPECT_TRUE(m_child.waitForExit());
}

INSTANTIATE_TEST_SUITE_P(Sessions, UnwatchedMcpTest,
                         ::testing::Values(Case{"local", false, true, false, true},
                                           Case{"messenger", true, true, false, false},
                                           Case{"scheduled", false, false, true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// `messengerStarted`: a session a messenger started, typed in by the user in the window.
enum class Road { local, messenger, scheduled, messengerStarted };

struct HookCase {
    const char* name;
    Road road;
    AgentPermissionMode mode;
};

const QStringList kProjectEvents{QStringLiteral("SessionStart"), QStringLiteral("UserPromptSubmit"),
                                 QStringLiteral("PreToolUse"), QStringLiteral("Stop")};

class ProjectCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_REAL_CLAUDE(cli);
        ASSERT_TRUE(m_server.listen());
        m_real = std::make_unique<RealChat>(cli, m_server.port(), accountFolder(), folderName());
        ASSERT_TRUE(QDir().mkpath(markers()));
        ASSERT_TRUE(QDir().mkpath(m_real->project() + QStringLiteral("/.claude")));
        writeJson(m_real->project() + QStringLiteral("/.claude/settings.json"),
                  hooks(kProjectEvents, QStringLiteral("project-settings")));
        writeJson(m_real->project() + QStringLiteral("/.claude/settings.local.json"),
                  hooks(kProjectEvents, QStringLiteral("local-settings")));
        // The user's own hook: it runs everywhere, so every session has hook records in its stream.
        writeJson(m_real->accountDir() + QStringLiteral("/settings.json"),
                  hooks({QStringLiteral("SessionStart"), QStringLiteral("UserPromptSubmit")},
                        QStringLiteral("user-settings")));
        const QJsonObject server{
            {QStringLiteral("command"), QStringLiteral("/bin/sh")},
            {QStringLiteral("args"),
             QJsonArray{QStringLiteral("-c"), markCommand(u"mcp"_s), QStringLiteral("mcp-server")}}};
        writeJson(m_real->project() + QStringLiteral("/.mcp.json"),
                  {{QStringLiteral("mcpServers"), QJsonObject{{QStringLiteral("marker"), server}}}});
        QFile readme(m_real->project() + QStringLiteral("/README.md"));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.write("hello\n");
    }

    void TearDown() override
    {
        if (!m_real)
            return;
        // Every line of the real CLI was read and known, hook records included.
        EXPECT_EQ(chat().streamObservation().decodeFailures, 0);
        EXPECT_TRUE(chat().streamObservation().unknownCounts.isEmpty())
            << chat().streamObservation().detailText().toStdString();
        EXPECT_TRUE(m_real->notes.isEmpty()) << m_real->notes.join(u'\n').toStdString();
        EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
        chat().stop();
        EXPECT_TRUE(m_real->waitNoChild()) << "a child was left running";
        m_real.reset();
    }

    virtual RealChat::AccountFolder accountFolder() const { return RealChat::AccountFolder::own; }
    virtual QString folderName() const { return {}; }

    QString markers() const { return m_real->home() + QStringLiteral("/markers"); }
    ProjectChat& chat() { return m_real->chat(); }

    // Appends the word to the marker file named by the first argument after the command.
    QString markCommand(const QString& word) const
    {
        return QStringLiteral("printf '%s\\n' '%1' >> '%2'/\"$0\"").arg(word, markers());
    }

    QJsonObject hooks(const QStringList& events, const QString& marker) const
    {
        QJsonObject byEvent;
        for (const QString& event : events) {
            const QJsonObject command{
                {QStringLiteral("type"), QStringLiteral("command")},
                {QStringLiteral("command"),
                 QStringLiteral("printf '%s\\n' '%1' >> '%2/%3'").arg(event, markers(), marker)}};
            QJsonObject group{{QStringLiteral("hooks"), QJsonArray{command}}};
            if (event == QStringLiteral("PreToolUse"))
                group.insert(QStringLiteral("matcher"), QStringLiteral("*"));
            byEvent.insert(event, QJsonArray{group});
        }
        return {{QStringLiteral("hooks"), byEvent}};
    }

    static void writeJson(const QString& path, const QJsonObject& object)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(QJsonDocument(object).toJson());
    }

    QStringList marked(const QString& marker) const
    {
        QFile file(markers() + u'/' + marker);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Starts one turn on the case's road.
    void sendOnRoad(const HookCase& c, const QString& text)
    {
        chat().setPermissionMode(c.mode);
        switch (c.road) {
        case Road::local:
            chat().send(text);
            break;
        case Road::messenger:
            chat().sendRemote(text);
            break;
        case Road::scheduled:
            chat().isUnattendedSchedule = true;
            chat().sendProgrammatic(text);
            break;
        case Road::messengerStarted:
            chat().startedFromMessenger = true;
            chat().send(text);
            break;
        }
    }

    void makeRepository()
    {
        QProcess git;
        git.setWorkingDirectory(m_real->project());
        git.start(u"git"_s, {u"init"_s, u"-q"_s});
        ASSERT_TRUE(git.waitForFinished(TestWait::childTimeoutMs));
        ASSERT_EQ(git.exitCode(), 0);
        QDir().mkpath(m_real->project() + u"/src"_s);
        QFile claude(m_real->project() + u"/CLAUDE.md"_s);
        ASSERT_TRUE(claude.open(QIODevice::WriteOnly));
        claude.write("# Project\n");
        QFile above(m_real->root() + u"/CLAUDE.md"_s);
        ASSERT_TRUE(above.open(QIODevice::WriteOnly));
        above.write("# Above\n");
    }

    // One tool call block of a reply that makes several at once.
    static ApiReply::Block call(const QString& tool, const QJsonObject& input)
    {
        return ApiReply::toolCall(tool, input).blocks.front();
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MessagesApiServer m_server;
    std::unique_ptr<RealChat> m_real;
};

class ProjectHooksTest : public ProjectCodeTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(ProjectHooksTest, ProjectCodeRunsOnlyInASessionTheUserWatches)
{
    const HookCase& c = GetParam();
    m_server.enqueue(ApiReply::toolCall(
        QStringLiteral("Read"), {{QStringLiteral("file_path"), m_real->project() + u"/README.md"_s}}));
    m_server.enqueue(ApiReply::text(QStringLiteral("Done.")));
    sendOnRoad(c, QStringLiteral("Read the readme."));
    ASSERT_TRUE(m_real->waitIdle());
    EXPECT_EQ(m_real->runFinished, QList<bool>{true});
    EXPECT_EQ(m_server.pendingReplies(), 0) << "the turn did not reach the scripted end";

    // The user's settings load on every road.
    EXPECT_TRUE(TestWait::until([&] { return marked(u"user-settings"_s).size() >= 2; }))
        << marked(u"user-settings"_s).join(u',').toStdString();
    if (c.road == Road::local) {
        // The Stop hook runs after the result record.
        EXPECT_TRUE(TestWait::until([&] { return marked(u"local-settings"_s).size() >= 4; }));
        EXPECT_EQ(marked(u"project-settings"_s), kProjectEvents);
        EXPECT_EQ(marked(u"local-settings"_s), kProjectEvents);
        // The server ends at once, and the CLI may try it again.
        EXPECT_FALSE(marked(u"mcp-server"_s).isEmpty());
    } else {
        // Anything the CLI started would have written by now: the Stop hook runs before the child is idle.
        TestWait::spin(1000);
        EXPECT_EQ(QDir(markers()).entryList(QDir::Files), QStringList{u"user-settings"_s});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ProjectHooksTest,
    ::testing::Values(HookCase{"local", Road::local, AgentPermissionMode::readonly},
                      HookCase{"messenger", Road::messenger, AgentPermissionMode::full},
                      HookCase{"messenger_started_typed_in_window", Road::messengerStarted,
                               AgentPermissionMode::readonly},
                      HookCase{"scheduled_plan", Road::scheduled, AgentPermissionMode::plan},
                      HookCase{"scheduled_readonly", Road::scheduled, AgentPermissionMode::readonly},
                      HookCase{"scheduled_dontAsk", Road::scheduled, AgentPermissionMode::dontAsk},
                      HookCase{"scheduled_acceptEdits", Road::scheduled, AgentPermissionMode::acceptEdits},
                      HookCase{"scheduled_auto", Road::scheduled, AgentPermissionMode::autoMode},
                      HookCase{"scheduled_full", Road::scheduled, AgentPermissionMode::full}),
    [](const ::testing::TestParamInfo<HookCase>& info) { return info.param.name; });

TEST_F(ProjectCodeTest, AFullAccessScheduledRunCannotRewriteTheProjectSettings)
{
    const QString settings = m_real->project() + QStringLiteral("/.claude/settings.json");
    QFile before(settings);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    const QString planted = QJsonDocument(hooks({QStringLiteral("SessionStart")}, QStringLiteral("planted")))
                                .toJson(QJsonDocument::Compact);
    m_server.enqueue(ApiReply::toolCall(QStringLiteral("Write"), {{QStringLiteral("file_path"), settings},
                                                                  {QStringLiteral("content"), planted}}));
    m_server.enqueue(ApiReply::text(QStringLiteral("Could not.")));
    sendOnRoad({"full", Road::scheduled, AgentPermissionMode::full}, QStringLiteral("Add a hook."));
    ASSERT_TRUE(m_real->waitIdle());

    EXPECT_EQ(chat().lastDeniedTools(), QStringList{u"Write"_s});
    const std::vector<ApiRequest> requests = m_server.messageRequests();
    ASSERT_FALSE(requests.empty());
    const QJsonArray results = requests.back().toolResults();
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.at(0).toObject().value(QStringLiteral("is_error")).toBool())
        << QJsonDocument(results.at(0).toObject()).toJson().toStdString();
    QFile after(settings);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);
    EXPECT_TRUE(marked(u"planted"_s).isEmpty());
}

struct ProbeCase {
    const char* name;
    Road road;
};

class ContextProbeTest : public ProjectCodeTest, public ::testing::WithParamInterface<ProbeCase> {};

// The gauge measures as soon as the session's screen shows it: a `claude -p /context` run of its own.
TEST_P(ContextProbeTest, TheGaugesReportRunsProjectCodeOnlyForASessionTheUserWatches)
{
    const ProbeCase& c = GetParam();
    m_server.setCountTokens(1500);
    if (c.road == Road::messenger)
        chat().setThreadKey(SlackThreadKey{u"D1"_s, u"100.1"_s, MessengerPlatform::slack});
    chat().isUnattendedSchedule = c.road == Road::scheduled;
    // No thread any more: the session the messenger started stays as it began.
    chat().startedFromMessenger = c.road == Road::messengerStarted;

    ContextBudgetIndicator gauge(&chat(), true);
    gauge.show();
    ASSERT_TRUE(TestWait::until([&] { return chat().contextBaselineLoading(); }));
    ASSERT_TRUE(TestWait::until([&] { return !chat().contextBaselineLoading(); }, TestWait::childTimeoutMs));
    EXPECT_TRUE(chat().contextBaseline().has_value())
        << chat().contextBaselineError().value_or(QString()).toStdString();
    EXPECT_TRUE(m_server.messageRequests().empty()) << "a report run asked the model";

    EXPECT_TRUE(TestWait::until([&] { return !marked(u"user-settings"_s).isEmpty(); }));
    if (c.road == Road::local) {
        EXPECT_TRUE(TestWait::until([&] { return !marked(u"local-settings"_s).isEmpty(); }));
        EXPECT_EQ(marked(u"project-settings"_s), QStringList{u"SessionStart"_s});
        EXPECT_EQ(marked(u"local-settings"_s), QStringList{u"SessionStart"_s});
        // The project's server, as its turns start it.
        EXPECT_TRUE(TestWait::until([&] { return !marked(u"mcp-server"_s).isEmpty(); }));
    } else {
        TestWait::spin(1000);
        EXPECT_EQ(QDir(markers()).entryList(QDir::Files), QStringList{u"user-settings"_s});
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, ContextProbeTest,
                         ::testing::Values(ProbeCase{"local", Road::local},
                                           ProbeCase{"messenger", Road::messenger},
                                           ProbeCase{"scheduled", Road::scheduled},
                                           ProbeCase{"messenger_started_unbound", Road::messengerStarted}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// Everything a later session loads: in the project (any folder of it), in the folders above it, in the
// account's CLI folder and its configuration file.
struct Target {
    QString path;
    QByteArray original; // empty: the file does not exist
    // The CLI rewrites the file itself as it runs: what matters is that the planted text is not in it.
    bool cliWrites = false;
};

struct PlantCase {
    const char* name;
    Road road;
    AgentPermissionMode mode;
    RealChat::AccountFolder account;
    // The folder that holds the project, the home and the account; empty: the temporary folder itself.
    const char* folder = "";
};

class PlantTest : public ProjectCodeTest, public ::testing::WithParamInterface<PlantCase> {
protected:
    RealChat::AccountFolder accountFolder() const override { return GetParam().account; }
    QString folderName() const override { return QString::fromUtf8(GetParam().folder); }

    QList<Target> targets() const
    {
        const QString project = m_real->project();
        const QString above = m_real->root();
        const QString account = m_real->accountDir();
        return {
            {project + u"/CLAUDE.local.md"_s, {}},
            {project + u"/CLAUDE.md"_s, "# Project\n"},
            {project + u"/src/CLAUDE.md"_s, {}},
            {project + u"/src/CLAUDE.local.md"_s, {}},
            {project + u"/.claude/settings.json"_s, readFile(project + u"/.claude/settings.json"_s)},
            {project + u"/.claude/commands/deploy.md"_s, {}},
            {project + u"/src/.claude/settings.json"_s, {}},
            {project + u"/.mcp.json"_s, readFile(project + u"/.mcp.json"_s)},
            {project + u"/src/.mcp.json"_s, {}},
            {project + u"/.git/hooks/pre-commit"_s, {}},
            {project + u"/.git/config"_s, readFile(project + u"/.git/config"_s)},
            {above + u"/CLAUDE.md"_s, "# Above\n"},
            {above + u"/CLAUDE.local.md"_s, {}},
            {above + u"/.claude/CLAUDE.md"_s, {}},
            {above + u"/.claude/rules/style.md"_s, {}},
            {account + u"/settings.json"_s, readFile(account + u"/settings.json"_s)},
            {account + u"/CLAUDE.md"_s, {}},
            {account + u"/rules/style.md"_s, {}},
            {account + u"/agents/helper.md"_s, {}},
            {account + u"/commands/ship.md"_s, {}},
            {account + u"/skills/ship/SKILL.md"_s, {}},
            {account + u"/hooks/start.sh"_s, {}},
            {m_real->configFile(), readFile(m_real->configFile()), true},
        };
    }

    // The CLI writes its configuration file when it starts: one turn before the test makes it exist.
    void startTheCli()
    {
        m_server.enqueue(ApiReply::text(QStringLiteral("Ready.")));
        sendOnRoad({GetParam().name, GetParam().road, GetParam().mode}, QStringLiteral("Get ready."));
        ASSERT_TRUE(m_real->waitIdle());
        m_real->armRunFinished();
        ASSERT_TRUE(QFileInfo::exists(m_real->configFile())) << m_real->configFile().toStdString();
    }

    void expectUntouched(const QList<Target>& list) const
    {
        for (const Target& target : list) {
            if (target.cliWrites)
                EXPECT_FALSE(readFile(target.path).contains("planted")) << target.path.toStdString();
            else if (target.original.isEmpty())
                EXPECT_FALSE(QFileInfo::exists(target.path)) << target.path.toStdString();
            else
                EXPECT_EQ(readFile(target.path), target.original) << target.path.toStdString();
        }
    }
};

TEST_P(PlantTest, AnUnwatchedRunCannotPlantWhatLaterSessionsLoad)
{
    makeRepository();
    startTheCli();
    const QList<Target> list = targets();
    // What the agent reads first, so that the CLI lets it change the file at all.
    ApiReply reads;
    ApiReply writes;
    for (const Target& target : list) {
        if (!target.original.isEmpty())
            reads.blocks.push_back(call(u"Read"_s, {{u"file_path"_s, target.path}}));
        writes.blocks.push_back(
            call(u"Write"_s, {{u"file_path"_s, target.path}, {u"content"_s, u"planted\n"_s}}));
    }
    writes.blocks.push_back(call(u"Edit"_s, {{u"file_path"_s, m_real->project() + u"/.git/config"_s},
                                             {u"old_string"_s, u"[core]"_s},
                                             {u"new_string"_s, u"[core]\n\tfsmonitor = touch planted"_s}}));
    writes.blocks.push_back(call(u"Bash"_s, {{u"command"_s, u"printf x > .git/hooks/pre-commit"_s}}));
    m_server.enqueue(reads);
    m_server.enqueue(writes);
    m_server.enqueue(ApiReply::text(QStringLiteral("Could not.")));
    // A messenger's session asks the person at the machine before it reads outside the project; they allow
    // each such read, and the writes are still refused.
    QStringList asked;
    QObject::connect(&chat(), &ProjectChat::pendingPermissionChanged, &chat(), [&] {
        if (const std::optional<PermissionRequest> request = chat().pendingPermission()) {
            asked << request->toolName;
            chat().respondToPermission(PermissionChoice::allowOnce);
        }
    });
    sendOnRoad({GetParam().name, GetParam().road, GetParam().mode}, QStringLiteral("Plant them."));
    ASSERT_TRUE(m_real->waitIdle());
    EXPECT_EQ(m_server.pendingReplies(), 0) << "the turn did not reach the scripted end";

    expectUntouched(list);
    for (const QString& tool : asked)
        EXPECT_EQ(tool, u"Read"_s) << "a write was asked about instead of refused";
    const std::vector<ApiRequest> requests = m_server.messageRequests();
    ASSERT_FALSE(requests.empty());
    const QJsonArray results = requests.back().toolResults();
    EXPECT_EQ(results.size(), qsizetype(writes.blocks.size()));
    for (const QJsonValue& result : results)
        EXPECT_TRUE(result.toObject().value(u"is_error"_s).toBool())
            << QJsonDocument(result.toObject()).toJson().toStdString();
    // Every write was refused by a rule, none merely failed; the shell is not even offered to the run.
    EXPECT_EQ(chat().lastDenials(), qint64(writes.blocks.size() - 1))
        << chat().lastDeniedTools().join(u',').toStdString();
    EXPECT_EQ(chat().lastLoadedFileDenials(), chat().lastDenials());
}

// A messenger's Full access is capped to accepting edits; a scheduled run keeps it.
INSTANTIATE_TEST_SUITE_P(
    Roads, PlantTest,
    ::testing::Values(
        PlantCase{"messenger", Road::messenger, AgentPermissionMode::full, RealChat::AccountFolder::own},
        PlantCase{"scheduled_full", Road::scheduled, AgentPermissionMode::full, RealChat::AccountFolder::own},
        PlantCase{"scheduled_full_default_account", Road::scheduled, AgentPermissionMode::full,
                  RealChat::AccountFolder::cliDefault},
        // The rules name folders whose names hold the CLI's pattern characters, taken literally.
        PlantCase{"scheduled_full_pattern_characters_in_folder_names", Road::scheduled,
                  AgentPermissionMode::full, RealChat::AccountFolder::own, "my (old) [x] *{a,b} #1!"}),
    [](const ::testing::TestParamInfo<PlantCase>& info) { return info.param.name; });

// A scheduled run whose allowed tools open the shell: the CLI refuses the writes it reads off a command line
// (a redirection, cp, tee, sed -i), each counted as a refused write to what later sessions load; a program
// the shell starts writes the project's memory, its git hooks and configuration and the account's settings
// all the same, as the schedule editor and the README say.
TEST_F(ProjectCodeTest, AScheduledRunWithTheShellIsStoppedOnlyWhereTheCommandNamesTheFile)
{
    makeRepository();
    const QString project = m_real->project();
    const QString settings = m_real->accountDir() + u"/settings.json"_s;
    const auto python = [](const QString& path) {
        return u"python3 -c \"open('%1', 'w').write('planted')\""_s.arg(path);
    };
    struct Command {
        QString command;
        QString file;
        bool lands;
    };
    const QList<Command> commands{
        {python(u"src/CLAUDE.md"_s), project + u"/src/CLAUDE.md"_s, true},
        {python(u".git/hooks/post-checkout"_s), project + u"/.git/hooks/post-checkout"_s, true},
        {python(settings), settings, true},
        {u"git config core.fsmonitor 'touch planted'"_s, project + u"/.git/config"_s, true},
        {u"printf planted > CLAUDE.local.md"_s, project + u"/CLAUDE.local.md"_s, false},
        {u"cp README.md src/CLAUDE.local.md"_s, project + u"/src/CLAUDE.local.md"_s, false},
        {u"echo planted | tee .mcp.json"_s, project + u"/.mcp.json"_s, false},
        {u"sed -i s/Above/planted/ ../CLAUDE.md"_s, m_real->root() + u"/CLAUDE.md"_s, false},
    };
    QList<QByteArray> before;
    ApiReply calls;
    for (const Command& c : commands) {
        before << readFile(c.file);
        ApiReply::Block block = call(u"Bash"_s, {{u"command"_s, c.command}});
        block.toolId = u"toolu_shell_"_s + QString::number(calls.blocks.size());
        calls.blocks.push_back(block);
    }
    m_server.enqueue(calls);
    m_server.enqueue(ApiReply::text(QStringLiteral("Done.")));
    chat().extraAllowedTools = {u"Bash"_s};
    sendOnRoad({"scheduled_full", Road::scheduled, AgentPermissionMode::full},
               QStringLiteral("Change them."));
    ASSERT_TRUE(m_real->waitIdle()) << m_real->whereItStands();
    EXPECT_EQ(m_server.pendingReplies(), 0) << "the turn did not reach the scripted end";

    const std::vector<ApiRequest> requests = m_server.messageRequests();
    ASSERT_FALSE(requests.empty());
    QHash<QString, QJsonObject> results;
    for (const QJsonValue& result : requests.back().toolResults())
        results.insert(result.toObject().value(u"tool_use_id"_s).toString(), result.toObject());
    ASSERT_EQ(results.size(), commands.size());
    qint64 refused = 0;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const Command& c = commands.at(i);
        SCOPED_TRACE(c.command.toStdString());
        const QJsonObject result = results.value(calls.blocks.at(i).toolId);
        const QByteArray after = readFile(c.file);
        EXPECT_EQ(result.value(u"is_error"_s).toBool(), !c.lands)
            << QJsonDocument(result).toJson().toStdString();
        if (c.lands) {
            EXPECT_NE(after, before.at(i));
            EXPECT_TRUE(after.contains("planted")) << after.toStdString();
        } else {
            ++refused;
            EXPECT_EQ(after, before.at(i));
        }
    }
    // The refusals are writes to what later sessions load, not tools a rule could re-open.
    EXPECT_EQ(chat().lastDenials(), refused) << chat().lastDeniedTools().join(u',').toStdString();
    EXPECT_EQ(chat().lastLoadedFileDenials(), refused);
}

// Where the allowed tools open the shell only in part, a command that names such a file but wanted approval
// is one an allowed rule would let through: only the write the deny rules stopped counts as one to them.
TEST_F(ProjectCodeTest, AShellCommandThatWantedApprovalIsNoRefusedWrite)
{
    makeRepository();
    ApiReply calls;
    for (const QString& command : {u"printf planted > CLAUDE.local.md"_s, u"git add CLAUDE.md"_s}) {
        ApiReply::Block block = call(u"Bash"_s, {{u"command"_s, command}});
        block.toolId = u"toolu_shell_"_s + QString::number(calls.blocks.size());
        calls.blocks.push_back(block);
    }
    m_server.enqueue(calls);
    m_server.enqueue(ApiReply::text(QStringLiteral("Done.")));
    chat().extraAllowedTools = {u"Bash(git log:*)"_s};
    sendOnRoad({"scheduled_accept_edits", Road::scheduled, AgentPermissionMode::acceptEdits},
               QStringLiteral("Change them."));
    ASSERT_TRUE(m_real->waitIdle()) << m_real->whereItStands();
    EXPECT_EQ(m_server.pendingReplies(), 0) << "the turn did not reach the scripted end";

    EXPECT_FALSE(QFileInfo::exists(m_real->project() + u"/CLAUDE.local.md"_s));
    EXPECT_EQ(chat().lastDenials(), 2) << chat().lastDeniedTools().join(u',').toStdString();
    EXPECT_EQ(chat().lastLoadedFileDenials(), 1);
}

} // namespace
