// Quitting the application while a session of the real `claude` CLI has a background shell running: the
// application's own wiring (delegate, scenes, tray menu) in this process, quit the ways a user quits it.
// Every process working in the project folder is counted before the quit, and none may be left after it.

#include "IsolatedEnvironment.h"
#include "RealClaude.h"
#include "Scenarios.h"
#include "app/AppLoop.h"
#include "support/LogCapture.h"
#include "support/MessagesApiServer.h"
#include "support/ProcessEnded.h"
#include "support/StoredSchedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/process/ChildProcess.h>
#include <core/process/ChildRegistry.h>
#include <core/process/ProcessHandle.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleStore.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A due schedule runs at the application's first tick, 30 seconds after its start; from there the CLI's turn
// is given what any child's work is.
constexpr int firstTickMs = 30000;

QList<qint64> runningIn(const QString& folder)
{
    QList<qint64> running;
    for (const qint64 pid : RealClaude::processesWorkingIn(folder))
        if (!TestProcess::ended(pid))
            running.append(pid);
    return running;
}

// The job's shell writes its id before it starts its sleep; a count is taken once it holds both, the sleep
// seen as the program it became.
bool holdsTheJob(const QList<qint64>& processes, qint64 shell)
{
    if (shell <= 0 || !processes.contains(shell))
        return false;
    for (const qint64 pid : processes)
        if (const std::optional<ProcessStat> stat = readProcessStat(pid_t(pid));
            stat && stat->parent == pid_t(shell) &&
            TempHome::readFile(u"/proc/%1/comm"_s.arg(pid)).trimmed() == "sleep")
            return true;
    return false;
}

using AppLoop::quitFromTheTray;

// What /proc says of a process: its state, parent, group and session, and its command.
std::string stateOf(qint64 pid)
{
    const QByteArray stat = TempHome::readFile(u"/proc/%1/stat"_s.arg(pid));
    return (stat.mid(stat.lastIndexOf(')') + 2).split(' ').mid(0, 4).join(' ') + " | " +
            TempHome::readFile(u"/proc/%1/cmdline"_s.arg(pid)).replace('\0', ' ').left(200))
        .toStdString();
}

void killUnlessEnded(QProcess& app)
{
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
}

void quitBySignal(int signalNumber)
{
    EXPECT_EQ(AppLoop::run([signalNumber] { ::kill(::getpid(), signalNumber); }), 0);
}

class QuitRealCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_REAL_CLAUDE(cli);
        m_cli = cli;
        ASSERT_TRUE(m_server.listen());
        m_home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        QMap<QString, QString> variables = RealClaude::keptVariables();
        variables.insert(u"HOME"_s, m_home.path());
        variables.insert(u"XDG_DATA_HOME"_s, m_home.dataHome());
        variables.insert(u"XDG_CONFIG_HOME"_s, m_home.configHome());
        variables.insert(u"XDG_CACHE_HOME"_s, m_home.cacheHome());
        variables.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        variables.insert(u"TMPDIR"_s, RealClaude::temporaryFolder(m_home.path()));
        variables.insert(u"CLAUDE_CONFIG_DIR"_s, m_home.path() + u"/.claude"_s);
        // The application's environment is every child's base: the CLI finds the stand-in backend there.
        variables.insert(RealClaude::backendVariables(m_server.port()));
        m_environment = std::make_unique<IsolatedEnvironment>(variables);
        m_project = {u"web"_s, m_home.path() + u"/web"_s, {}, std::nullopt};
        QDir().mkpath(m_project.path);
    }

    void TearDown() override { m_environment.reset(); }

    // The built executable, started in the test's home as a user starts it: in a process group of its own,
    // as a desktop's launcher or a shell's job starts it.
    bool startBuiltApp(QProcess& app)
    {
        app.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        app.setWorkingDirectory(m_home.path());
        app.setChildProcessModifier([] { ::setpgid(0, 0); });
        app.start(QStringLiteral(VORN_APP_BINARY), {});
        return app.waitForStarted(TestWait::childTimeoutMs);
    }

    // Starts the application, opens a session whose CLI starts a background shell that writes its PID and
    // sleeps, and waits until the shell runs and the turn has ended. Gives every process of the project.
    QList<qint64> startBackgroundJob(DrovikApp& app)
    {
        Runtime& runtime = app.delegate().runtime();
        runtime.presentAlert = [](const QString&, const QString&, const QStringList&) { return 0; };
        runtime.accountService().claudeExecutableLookup = [cli = m_cli] {
            return std::optional<QString>(cli);
        };
        app.launch();
        runtime.projectService().upsertCatalogEntry(m_project);

        enqueueBackgroundJob();
        ProjectChat* chat = runtime.agentStore()->newSession(
            m_project, false,
            ClaudeProjectSettings{ClaudeModel::sonnet, AgentPermissionMode(AgentPermissionMode::full),
                                  AgentEffort::high, std::nullopt});
        chat->locateExecutable = [cli = m_cli] { return std::optional<QString>(cli); };
        chat->send(u"Start the long job in the background."_s);

        const QString pidFile = m_project.path + u"/job.pid"_s;
        QList<qint64> counted;
        bool ready = TestWait::until(
            [&] {
                if (!QFile::exists(pidFile) || chat->isRunning() || chat->backgroundTasks().isEmpty() ||
                    !chat->process() || !chat->process()->isRunning())
                    return false;
                counted = runningIn(m_project.path);
                return holdsTheJob(counted, TempHome::readFile(pidFile).trimmed().toLongLong());
            },
            TestWait::childTimeoutMs);
        QStringList rows;
        for (const ChatMessage& m : chat->messages())
            rows << m.text.left(300);
        EXPECT_TRUE(ready) << "the background job did not start; backend requests: "
                           << m_server.requests().size() << " pid file: " << QFile::exists(pidFile)
                           << " running: " << chat->isRunning()
                           << " tasks: " << chat->backgroundTasks().size()
                           << " child: " << bool(chat->process()) << "\n"
                           << rows.join(u" | "_s).toStdString();
        if (!ready)
            return {};
        m_jobPid = TempHome::readFile(pidFile).trimmed().toLongLong();
        m_cliPid = chat->process()->processId();
        return counted;
    }

    void expectEverythingCounted(const QList<qint64>& before) const
    {
        ASSERT_FALSE(before.isEmpty());
        EXPECT_TRUE(before.contains(m_cliPid)) << "the CLI";
        EXPECT_TRUE(before.contains(m_jobPid)) << "the background shell";
        EXPECT_GE(before.size(), 3) << "the CLI, its shell and the shell's sleep";
        for (const qint64 pid : before)
            EXPECT_FALSE(TestProcess::ended(pid)) << pid;
    }

    // Right after the quit: the application waited for its children, so nothing of the project runs.
    void expectNothingLeft(const QList<qint64>& before) const
    {
        for (const qint64 pid : before)
            EXPECT_TRUE(TestProcess::ended(pid)) << pid << " still runs after the quit: " << stateOf(pid);
        EXPECT_TRUE(runningIn(m_project.path).isEmpty());
        EXPECT_EQ(ChildRegistry::count(), 0);
    }

    QString auditLog() const { return TempHome::readFile(m_home.dataHome() + u"/vorn/audit.log"_s); }

    // The turn that starts the job: the shell writes its own PID before it sleeps, so the test knows the
    // job really runs and which process it is.
    void enqueueBackgroundJob()
    {
        m_server.enqueue(ApiReply::toolCall(u"Bash"_s, {{u"command"_s, u"echo $$ > job.pid; sleep 50"_s},
                                                        {u"description"_s, u"Long job"_s},
                                                        {u"run_in_background"_s, true}}));
        m_server.enqueue(ApiReply::text(u"Started it in the background."_s));
    }

    // A project and a schedule of it, every hour, made two hours ago and never run: due at the application's
    // first schedule tick. The CLI is linked where the application looks for it first.
    void writeDueSchedule(const QString& support)
    {
        const QJsonArray projects{
            QJsonObject{{"alias", "web"}, {"path", m_project.path}, {"extraEnv", QJsonObject{}}}};
        m_home.writeFile(support.mid(m_home.path().size() + 1) + u"projects.json"_s,
                         QJsonDocument(projects).toJson());
        ScheduleEntry entry;
        entry.id = QUuid::createUuid();
        entry.name = u"Long job"_s;
        entry.alias = u"web"_s;
        entry.prompt = u"Start the long job in the background."_s;
        entry.rule.kind = u"everyHours"_s;
        entry.rule.everyHours = 1;
        entry.allowedTools = {u"Bash"_s};
        entry.createdAt = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
        ASSERT_FALSE(entry.disabledReason()) << entry.disabledReason()->toStdString();
        ASSERT_TRUE(storeSchedules(support + u"schedules.json"_s, {entry}));
        QDir().mkpath(m_home.path() + u"/.local/bin"_s);
        ASSERT_TRUE(QFile::link(m_cli, m_home.path() + u"/.local/bin/claude"_s));
    }

    TempHome m_home;
    MessagesApiServer m_server;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    QString m_cli;
    ProjectCatalogEntry m_project;
    qint64 m_jobPid = 0;
    qint64 m_cliPid = 0;
};

} // namespace

TEST_F(QuitRealCliTest, QuittingEndsTheSessionsBackgroundShellsToo)
{
    struct Case {
        const char* name;
        std::function<void(DrovikApp&)> quit;
    };
    const QList<Case> cases{
        {"Vorn 종료 in the tray menu", quitFromTheTray},
        {"SIGTERM", [](DrovikApp&) { quitBySignal(SIGTERM); }},
        {"SIGHUP", [](DrovikApp&) { quitBySignal(SIGHUP); }},
    };
    int quits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++quits;
        QDir(m_project.path).removeRecursively();
        QDir().mkpath(m_project.path);
        QList<qint64> before;
        LogCapture log(u"Destroyed while process"_s);
        {
            DrovikApp app;
            before = startBackgroundJob(app);
            expectEverythingCounted(before);
            c.quit(app);
            expectNothingLeft(before);
        }
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(auditLog().count("\tinfo\tterminated 1 child agent process(es) at shutdown\n"), quits);
        // A later case must not find this one's processes.
        for (const qint64 pid : before)
            if (!TestProcess::ended(pid))
                ::kill(pid_t(pid), SIGKILL);
    }
    EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
}

// The built `vorn`, started as a user starts it (offscreen, in a temporary home), finds a schedule that is
// due and runs it: the scheduled session starts the background job. SIGTERM then quits the application,
// and it takes the session's CLI and that CLI's background shell with it. A session steered from a
// messenger could not start the job: runs nobody watches never get Bash, and only a schedule's own
// allowed tools give it back.
TEST_F(QuitRealCliTest, SigtermToTheApplicationEndsTheSessionsBackgroundShellsToo)
{
    const QString support = m_home.dataHome() + u"/vorn/"_s;
    ASSERT_NO_FATAL_FAILURE(writeDueSchedule(support));
    enqueueBackgroundJob();

    QProcess app;
    ASSERT_TRUE(startBuiltApp(app));
    auto stopApp = qScopeGuard([&] { killUnlessEnded(app); });

    const QString pidFile = m_project.path + u"/job.pid"_s;
    const auto jobPid = [&] { return TempHome::readFile(pidFile).trimmed().toLongLong(); };
    QList<qint64> before;
    ASSERT_TRUE(TestWait::until(
        [&] {
            if (m_server.pendingReplies() != 0)
                return false;
            before = runningIn(m_project.path);
            return holdsTheJob(before, jobPid());
        },
        firstTickMs + TestWait::childTimeoutMs))
        << app.readAllStandardError().toStdString() << "\n"
        << TempHome::readFile(support + u"audit.log"_s).toStdString()
        << "\nbackend requests: " << m_server.requests().size();
    EXPECT_TRUE(before.contains(jobPid())) << "the background shell";
    EXPECT_GE(before.size(), 3) << "the CLI, its shell and the shell's sleep";

    ::kill(pid_t(app.processId()), SIGTERM);

    // Only a bound for a quit that never ends: the quit itself gives its children more on a busy machine.
    ASSERT_TRUE(app.waitForFinished(TestWait::childTimeoutMs));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    for (const qint64 pid : before)
        EXPECT_TRUE(TestProcess::ended(pid)) << pid << " still runs after the quit";
    EXPECT_TRUE(runningIn(m_project.path).isEmpty());
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    EXPECT_FALSE(errors.contains(u"QProcess: Destroyed while process"_s)) << errors.toStdString();
    EXPECT_EQ(TempHome::readFile(support + u"audit.log"_s)
                  .count("\tinfo\tterminated 1 child agent process(es) at shutdown\n"),
              1);
    EXPECT_TRUE(m_server.proxyAttempts().empty()) << "the CLI tried to reach another host";
    for (const qint64 pid : before)
        if (!TestProcess::ended(pid))
            ::kill(pid_t(pid), SIGKILL);
}

namespace {

// Every process that runs with this test's home: the application, anything of its own, the CLI and what the
// CLI started, wherever it works.
QList<qint64> processesOfHome(const QString& home)
{
    const QByteArray marker = "HOME=" + QFile::encodeName(home) + '\0';
    QList<qint64> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == ::getpid() || TestProcess::ended(pid))
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(entry));
        if (environ.open(QIODevice::ReadOnly) && ('\0' + environ.readAll()).contains('\0' + marker))
            found.append(pid);
    }
    return found;
}

} // namespace

struct KillCase {
    // SIGKILL to the application's whole process group (a session manager ending it, a shell's job
    // control), its watchdog's too were it still there.
    bool wholeGroup;
};

class KilledAppTest : public QuitRealCliTest, public ::testing::WithParamInterface<KillCase> {};

// The built `vorn` killed with SIGKILL, alone or with its process group, while a scheduled turn waits on a
// shell command: nothing of its own runs 5 s later, neither the CLI nor the command, which never gets to
// write what it would have written.
TEST_P(KilledAppTest, AKilledApplicationLeavesNoProcessOfItsOwn)
{
    const QString support = m_home.dataHome() + u"/vorn/"_s;
    ASSERT_NO_FATAL_FAILURE(writeDueSchedule(support));
    m_server.enqueue(
        ApiReply::toolCall(u"Bash"_s, {{u"command"_s, u"echo $$ > job.pid; sleep 8; echo late > late.txt"_s},
                                       {u"description"_s, u"Long job"_s}}));
    m_server.enqueue(ApiReply::text(u"Done."_s));

    QProcess app;
    ASSERT_TRUE(startBuiltApp(app));
    auto stopApp = qScopeGuard([&] { killUnlessEnded(app); });

    const QString pidFile = m_project.path + u"/job.pid"_s;
    const auto jobPid = [&] { return TempHome::readFile(pidFile).trimmed().toLongLong(); };
    QList<qint64> before;
    ASSERT_TRUE(TestWait::until(
        [&] {
            before = processesOfHome(m_home.path());
            return holdsTheJob(before, jobPid());
        },
        firstTickMs + TestWait::childTimeoutMs))
        << TempHome::readFile(support + u"audit.log"_s).toStdString()
        << "\nbackend requests: " << m_server.requests().size();
    EXPECT_TRUE(before.contains(app.processId())) << "the application";
    EXPECT_GE(before.size(), 5) << "the application, its watchdog, the CLI, the shell and its sleep";

    const pid_t target = pid_t(app.processId());
    ::kill(GetParam().wholeGroup ? -target : target, SIGKILL);
    ASSERT_TRUE(app.waitForFinished(TestWait::childTimeoutMs));

    // The watchdog ends what the application left, at once; the deadline is only for what it does not end.
    TestWait::until([&] { return processesOfHome(m_home.path()).isEmpty(); });
    for (const qint64 pid : processesOfHome(m_home.path()))
        ADD_FAILURE() << pid << " still runs after the kill: "
                      << TempHome::readFile(u"/proc/%1/cmdline"_s.arg(pid)).replace('\0', ' ').toStdString();
    TestWait::spin(4000);
    EXPECT_FALSE(QFile::exists(m_project.path + u"/late.txt"_s)) << "the command ran on after the kill";
    for (const qint64 pid : before)
        if (!TestProcess::ended(pid))
            ::kill(pid_t(pid), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledAppTest, ::testing::Values(KillCase{false}, KillCase{true}),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.wholeGroup ? "WholeProcessGroup"
                                                                      : "ApplicationAlone");
                         });
