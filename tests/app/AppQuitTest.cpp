// The application's wiring in this process: the delegate, the scenes and the tray menu, with the scripted
// stand-in `claude` as every session's agent, quitting through the application's own event loop.

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/process/ChildProcess.h>
#include <core/process/ChildRegistry.h>
#include <core/process/ProcessHandle.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>
#include <ui/shell/QuitController.h>
#include <ui/shell/TrayPresence.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>

#include "agent/StreamRecords.h"
#include "app/AppLoop.h"
#include "support/Crowded.h"
#include "support/DialogAnswers.h"
#include "support/FakeClaude.h"
#include "support/LogCapture.h"
#include "support/LoopWorkProbe.h"
#include "support/OwnFileCalls.h"
#include "support/ProcessEnded.h"
#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/TestBusConfig.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The first launch's notices are answered with their first button, as a user would dismiss them.
int answerAlerts(const QString&, const QString&, const QStringList&)
{
    return 0;
}

using AppLoop::quitFromTheTray;

// The quit has asked its `count`th question and, answered "취소", is no longer under way.
bool quitAnswered(DrovikApp& app, const DialogAnswers& dialogs, qsizetype count)
{
    return dialogs.asked.size() == count && app.scenes().quit().stage() == QuitController::Stage::idle;
}

struct AppFixture {
    AppFixture()
    {
        home.setEnv("VORN_UPDATE_FEED", std::nullopt);
        home.setEnv("VORN_SECRETS_FILE", std::nullopt);
        fake.setScript({u"wait never"_s});
        projects = {{u"web"_s, home.path() + u"/web"_s, {}, std::nullopt},
                    {u"api"_s, home.path() + u"/api"_s, {}, std::nullopt}};
        QDir().mkpath(projects[0].path);
        QDir().mkpath(projects[1].path);
    }

    // A session of `project` whose agent child is running.
    ProjectChat* runningSession(Runtime& runtime, const ProjectCatalogEntry& project)
    {
        ProjectChat* chat = runtime.agentStore()->newSession(project, false, ClaudeProjectSettings{});
        const QString executable = fake.executable();
        chat->locateExecutable = [executable] { return std::optional<QString>(executable); };
        chat->send(u"hello"_s);
        return chat;
    }
    QString auditLog() const { return TempHome::readFile(home.dataHome() + u"/vorn/audit.log"_s); }

    TempHome home;
    FakeClaude fake{home};
    QList<ProjectCatalogEntry> projects;
};

// A session bus of the test's own, with a panel on it that holds the tray (its StatusNotifier watcher), and
// vorn's tray looked for on that bus until the end of the test. The bus starts nothing the machine has
// installed.
struct TrayPanel {
    QTemporaryDir folder;
    QProcess daemon;
    QDBusConnection panel{QString()};
    QDBusConnection app{QString()};
    std::function<bool()> platform = DrovikScenes::trayAvailable();
    std::function<QDBusConnection()> platformBus = DrovikScenes::trayBus();

    // Whether the bus and the panel's tray are up; the test stops when not.
    bool start()
    {
        const std::string config = TestBusConfig::write(folder.path().toStdString());
        if (config.empty())
            return false;
        daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + QString::fromStdString(config), u"--nofork"_s,
                                        u"--print-address"_s});
        if (!daemon.waitForStarted(TestWait::childTimeoutMs) ||
            !TestWait::until([&] { return daemon.canReadLine(); }))
            return false;
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        panel = QDBusConnection::connectToBus(address, u"vorn-tray-panel"_s);
        app = QDBusConnection::connectToBus(address, u"vorn-tray-app"_s);
        if (!panel.isConnected() || !app.isConnected() ||
            !panel.registerService(TrayPresence::watcherService()))
            return false;
        DrovikScenes::trayAvailable() = [bus = app] {
            return bus.interface()->isServiceRegistered(TrayPresence::watcherService()).value();
        };
        DrovikScenes::trayBus() = [bus = app] { return bus; };
        return true;
    }

    // Vorn's window, shown with its icon in the tray, closed into the tray; then the tray goes away, and the
    // window comes back.
    void closeIntoTheTrayThenTakeItAway(DrovikApp& drovik)
    {
        WindowRegistry& windows = drovik.scenes().windows();
        const auto main = [&] { return windows.window(WindowId::main()); };
        ASSERT_TRUE(main() && main()->isVisible());
        ASSERT_TRUE(drovik.scenes().hasTrayIcon());
        EXPECT_TRUE(main()->close());
        ASSERT_TRUE(TestWait::until([&] { return !windows.hasVisibleWindow(); }));
        ASSERT_TRUE(panel.unregisterService(TrayPresence::watcherService()));
        ASSERT_TRUE(TestWait::until([&] { return main() && main()->isVisible(); }))
            << "vorn is not left running with neither a window nor an icon";
    }

    ~TrayPanel()
    {
        DrovikScenes::trayAvailable() = platform;
        DrovikScenes::trayBus() = platformBus;
        QApplication::setQuitOnLastWindowClosed(true);
        QDBusConnection::disconnectFromBus(u"vorn-tray-panel"_s);
        QDBusConnection::disconnectFromBus(u"vorn-tray-app"_s);
        daemon.kill();
        daemon.waitForFinished();
    }
};

// The desktop's tray as a test says, until the test ends however it ends: the next test starts with the
// platform's own answer and the application's default.
class TrayAs {
public:
    explicit TrayAs(std::function<bool()> available)
        : m_platform(std::exchange(DrovikScenes::trayAvailable(), std::move(available)))
    {}
    ~TrayAs()
    {
        DrovikScenes::trayAvailable() = m_platform;
        QApplication::setQuitOnLastWindowClosed(true);
    }
    TrayAs(const TrayAs&) = delete;
    TrayAs& operator=(const TrayAs&) = delete;

private:
    const std::function<bool()> m_platform;
};

} // namespace

TEST(AppQuit, QuittingFromTheTrayMenuEndsEveryAgentChildAndAuditsTheStop)
{
    AppFixture f;
    QList<qint64> pids;
    {
        DrovikApp app;
        Runtime& runtime = app.delegate().runtime();
        runtime.presentAlert = answerAlerts;
        app.launch();
        for (const ProjectCatalogEntry& project : f.projects)
            runtime.projectService().upsertCatalogEntry(project);
        // Other runs of the CLI (its version, the usage report) may come and go; these three stay.
        const QList<ProjectChat*> sessions = {f.runningSession(runtime, f.projects[0]),
                                              f.runningSession(runtime, f.projects[1]),
                                              f.runningSession(runtime, f.projects[0])};
        auto prompted = [&] {
            int count = 0;
            for (int run = 1; run <= f.fake.runCount(); ++run)
                count += f.fake.stdinLines(run).size();
            return count;
        };
        ASSERT_TRUE(TestWait::until([&] {
            return prompted() == 3 && std::all_of(sessions.cbegin(), sessions.cend(), [](ProjectChat* chat) {
                       return chat->process() && chat->process()->isRunning();
                   });
        }));
        for (ProjectChat* chat : sessions) {
            pids.append(chat->process()->processId());
            ASSERT_GT(pids.last(), 0);
            ASSERT_FALSE(TestProcess::ended(pids.last()));
        }

        quitFromTheTray(app);
        EXPECT_TRUE(f.auditLog().contains("\tinfo\tterminated 3 child agent process(es) at shutdown\n"));
        // The quit waited for them: none is left by the time it returns.
        for (const qint64 pid : pids)
            EXPECT_TRUE(TestProcess::ended(pid)) << pid;
        EXPECT_EQ(ChildRegistry::count(), 0);
    }
    for (const qint64 pid : pids)
        EXPECT_TRUE(TestWait::until([pid] { return TestProcess::ended(pid); })) << pid;
}

// Without a tray (Wayland, or X without a tray host), closing the last window while an agent's turn runs
// asks first and names the session it stops: "취소" keeps the window and the turn, "종료" quits and ends the
// agent. With nothing running the close quits at once, as it did; with a tray the application stays.
TEST(AppQuit, WithoutATrayClosingTheLastWindowQuitsAndAsksFirstWhileATurnRuns)
{
    AppFixture f;
    const TrayAs noTray([] { return false; });
    qint64 pid = 0;
    {
        DialogAnswers dialogs;
        DrovikApp app;
        EXPECT_FALSE(app.scenes().hasTrayIcon());
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
        app.delegate().runtime().presentAlert = answerAlerts;
        app.launch();
        QWidget* main = app.scenes().windows().window(WindowId::main());
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(main->isVisible());
        Runtime& runtime = app.delegate().runtime();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        ProjectChat* chat = f.runningSession(runtime, f.projects[0]);
        ASSERT_TRUE(TestWait::until([&] { return chat->process() && chat->process()->isRunning(); }));
        ASSERT_TRUE(chat->isRunning());
        pid = chat->process()->processId();

        dialogs.press(u"취소"_s);
        // The close is the quit's, which asks once the loop turns.
        EXPECT_FALSE(main->close());
        ASSERT_TRUE(TestWait::until([&] { return quitAnswered(app, dialogs, 1); }));
        EXPECT_EQ(dialogs.asked.first().message.text, u"창을 닫으면 Vorn이 종료됩니다."_s);
        EXPECT_TRUE(dialogs.asked.first().message.informativeText.contains(
            u"지금 작업 중인 세션 1개가 중단됩니다."_s))
            << dialogs.asked.first().message.informativeText.toStdString();
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(TestProcess::ended(pid)) << "the turn goes on";

        dialogs.press(u"종료"_s);
        EXPECT_EQ(AppLoop::run([main] { main->close(); }), 0);
        EXPECT_EQ(dialogs.asked.size(), 2);
        EXPECT_TRUE(f.auditLog().contains("\tinfo\tterminated 1 child agent process(es) at shutdown\n"));
    }
    EXPECT_TRUE(TestWait::until([&] { return TestProcess::ended(pid); }));

    // A session whose turn has ended stops nothing a quit would lose: the close quits without a word.
    {
        DialogAnswers dialogs;
        DrovikApp app;
        app.delegate().runtime().presentAlert = answerAlerts;
        app.launch();
        QWidget* main = app.scenes().windows().window(WindowId::main());
        ASSERT_NE(main, nullptr);
        Runtime& runtime = app.delegate().runtime();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        runtime.agentStore()->newSession(f.projects[0], false, ClaudeProjectSettings{});
        EXPECT_EQ(AppLoop::run([main] { main->close(); }), 0);
        EXPECT_TRUE(dialogs.asked.isEmpty());
    }

    // With a tray the application stays when its last window closes.
    DrovikScenes::trayAvailable() = [] { return true; };
    {
        DrovikApp app;
        EXPECT_TRUE(app.scenes().hasTrayIcon());
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    }
}

// Without a tray, the question a close asks follows what starts while it is up: a turn started under it takes
// it back, and it is asked again naming that turn too, so "종료" never stops what it did not name.
TEST(AppQuit, WithoutATrayTheQuitQuestionFollowsWhatStartsWhileItIsUp)
{
    AppFixture f;
    const TrayAs noTray([] { return false; });
    {
        DialogAnswers dialogs;
        DrovikApp app;
        app.delegate().runtime().presentAlert = answerAlerts;
        app.launch();
        QWidget* main = app.scenes().windows().window(WindowId::main());
        ASSERT_NE(main, nullptr);
        Runtime& runtime = app.delegate().runtime();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        runtime.projectService().upsertCatalogEntry(f.projects[1]);
        ProjectChat* first = f.runningSession(runtime, f.projects[0]);
        ASSERT_TRUE(TestWait::until([&] { return first->isRunning(); }));

        dialogs.answer([&](const MessageQuestion& question) {
            // Another turn starts while the question is up.
            f.runningSession(runtime, f.projects[1]);
            EXPECT_TRUE(
                TestWait::until([&] { return question.withdrawal && question.withdrawal->isWithdrawn(); }));
            return question.indexOf(u"종료"_s);
        });
        dialogs.press(u"종료"_s);
        EXPECT_EQ(AppLoop::run([main] { main->close(); }), 0);
        ASSERT_EQ(dialogs.asked.size(), 2);
        EXPECT_TRUE(
            dialogs.asked[0].message.informativeText.contains(u"지금 작업 중인 세션 1개가 중단됩니다."_s))
            << dialogs.asked[0].message.informativeText.toStdString();
        EXPECT_TRUE(
            dialogs.asked[1].message.informativeText.contains(u"지금 작업 중인 세션 2개가 중단됩니다."_s))
            << dialogs.asked[1].message.informativeText.toStdString();
    }
}

// Without a tray, the last window closed over an issue's edits that cannot be saved (another program changed
// the file under them) asks about the edits first and then, once it may go, about the quit, each once;
// "보관하고 닫기" and "종료" end vorn, the file as the other program left it and the edits kept.
TEST(AppQuit, WithoutATrayTheLastIssueWindowAsksAboutItsEditsThenTheQuitOnce)
{
    AppFixture f;
    const TrayAs noTray([] { return false; });
    const QString path = f.home.writeFile(u"web/issues/W-001-first.md"_s,
                                          "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    {
        DialogAnswers dialogs;
        DrovikApp app;
        app.delegate().runtime().presentAlert = answerAlerts;
        app.launch();
        Runtime& runtime = app.delegate().runtime();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        runtime.projectService().upsertCatalogEntry(f.projects[1]);
        {
            PreferencesIssuePrefsStore prefs(runtime.preferences());
            IssueFolderPreference::setFolder(f.projects[0].path + u"/issues"_s, f.projects[0].path, prefs);
        }
        // A turn runs: the quit has something to name.
        ProjectChat* chat = f.runningSession(runtime, f.projects[1]);
        ASSERT_TRUE(TestWait::until([&] { return chat->isRunning(); }));
        WindowRegistry& windows = app.scenes().windows();
        QWidget* main = windows.window(WindowId::main());
        ASSERT_NE(main, nullptr);
        windows.openWindow(WindowId::issues(), u"web"_s);
        QWidget* issues = windows.window(WindowId::issues(), u"web"_s);
        ASSERT_NE(issues, nullptr);
        IssueTrackerBody* body = issues->findChild<IssueTrackerBody*>();
        ASSERT_TRUE(body);
        ASSERT_TRUE(TestWait::until([&] { return body->store().items().size() == 1; }));
        body->setDetail(IssueDetail::issue(path));
        IssueDetailView* pane = body->detailView();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(TestWait::until([&] { return pane->document()->everReadFromDisk(); }));
        MarkdownDocumentModel* doc = pane->document();
        doc->autosaveDebounce = 60;
        doc->setText(doc->text() + u"- 내가 친 줄\n"_s);
        const QByteArray outside = "# W-001 · 처음\n\n바깥에서 고친 내용\n";
        {
            // Another program's write.
            const OwnFileCalls own;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(outside);
        }
        ASSERT_TRUE(TestWait::until([&] { return doc->conflict() == DocumentConflict::externalChange; }));
        // The main window goes first: the issue window is left the last.
        EXPECT_TRUE(main->close());

        dialogs.press(u"보관하고 닫기"_s);
        dialogs.press(u"종료"_s);
        EXPECT_EQ(AppLoop::run([issues] { issues->close(); }), 0);
        ASSERT_EQ(dialogs.asked.size(), 2);
        EXPECT_EQ(dialogs.asked[0].message.title, u"저장하지 못한 편집"_s);
        EXPECT_EQ(dialogs.asked[1].message.title, u"Vorn 종료"_s);
    }
    EXPECT_EQ(TempHome::readFile(path), "# W-001 · 처음\n\n바깥에서 고친 내용\n");
    ASSERT_EQ(UnsavedEdits::find(path, UnsavedEdits::folders()).size(), 1);
}

// Without a tray, closing the window with schedules active asks first: "취소" keeps the application running
// with its window, "종료" quits. A quit the user asked for otherwise (a termination signal, "Vorn 종료")
// closes the window without asking.
TEST(AppQuit, WithoutATrayClosingTheWindowThatWouldStopSchedulesAsksFirst)
{
    AppFixture f;
    const TrayAs noTray([] { return false; });
    auto withSchedules = [&](Runtime& runtime) {
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        for (int i = 0; i < 4; ++i) {
            runtime.scheduleSupervisor().upsertSchedule(
                dailySchedule({.name = u"정리 %1"_s.arg(i),
                               .alias = f.projects[0].alias,
                               .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                               .createdAt = QDateTime::currentDateTimeUtc()}));
        }
    };
    {
        DialogAnswers dialogs;
        DrovikApp app;
        app.delegate().runtime().presentAlert = answerAlerts;
        app.launch();
        withSchedules(app.delegate().runtime());
        QWidget* main = app.scenes().windows().window(WindowId::main());
        ASSERT_NE(main, nullptr);

        // Cancelled, the close leaves the loop running with the window; confirmed, the application quits.
        bool keptAfterCancel = false;
        dialogs.press(u"취소"_s);
        dialogs.press(u"종료"_s);
        EXPECT_EQ(AppLoop::run([main, &keptAfterCancel] {
                      main->close();
                      QTimer::singleShot(300, main, [main, &keptAfterCancel] {
                          keptAfterCancel = main->isVisible();
                          main->close();
                      });
                  }),
                  0);
        EXPECT_TRUE(keptAfterCancel);
        ASSERT_EQ(dialogs.asked.size(), 2);
        EXPECT_TRUE(dialogs.asked.first().message.informativeText.contains(u"활성 반복 작업 4개"_s));
        EXPECT_EQ(dialogs.asked.size(), 2);
    }
    {
        DialogAnswers dialogs;
        DrovikApp app;
        app.delegate().runtime().presentAlert = answerAlerts;
        app.launch();
        withSchedules(app.delegate().runtime());
        EXPECT_EQ(AppLoop::run([] { QCoreApplication::quit(); }), 0);
        EXPECT_TRUE(dialogs.asked.isEmpty());
    }
}

// The grace after SIGTERM is time a child could use. One that sits silent (it ignores SIGTERM) is killed once
// the grace is over, and the quit waits no longer than that. One that needs a moment of its own work to end
// (a CLI ending the shells it started) but is kept from the processor by a busy machine is waited for and
// ends its own way, not killed while it waits its turn.
TEST(AppQuit, TheGraceBeforeAChildIsKilledIsTimeItCouldUse)
{
    const struct {
        const char* name;
        QString onTerm;
        int crowdedBy;
        bool endsItsOwnWay;
    } cases[] = {
        {"silent", u"ignore-term"_s, 0, false},
        // A fifth of one processor makes its 800 ms of work take about four seconds, past the grace.
        {"kept from the processor", u"term-work 800"_s, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture f;
        // The spawned no-op says the stand-in has played what comes before it.
        f.fake.setScript({c.onTerm, u"spawn :"_s, u"sleep 600000"_s});
        DrovikApp app;
        Runtime& runtime = app.delegate().runtime();
        runtime.presentAlert = answerAlerts;
        app.launch();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        ProjectChat* chat = f.runningSession(runtime, f.projects[0]);
        ASSERT_TRUE(TestWait::until([&] { return chat->process() && chat->process()->isRunning(); },
                                    TestWait::childTimeoutMs));
        ASSERT_TRUE(TestWait::until([&] { return !f.fake.spawned(1).isEmpty(); }, TestWait::childTimeoutMs));
        const qint64 pid = chat->process()->processId();
        std::optional<Crowded> crowded;
        if (c.crowdedBy > 0)
            crowded.emplace(pid, c.crowdedBy);

        QElapsedTimer elapsed;
        elapsed.start();
        // What the main thread waits through the quit (its grace and the kill), without what a busy machine
        // adds.
        const LoopWorkProbe::Span quitting;
        EXPECT_EQ(AppLoop::run([] { QCoreApplication::quit(); }), 0);

        EXPECT_TRUE(TestProcess::ended(pid));
        EXPECT_EQ(f.fake.terminated(1), c.endsItsOwnWay);
        if (!c.endsItsOwnWay) {
            EXPECT_GE(elapsed.elapsed(), AppDelegate::quitGrace.count() - 500);
            EXPECT_LT(quitting.waitedMs(), (AppDelegate::quitGrace + AppDelegate::killWait).count() + 2000)
                << "CPU " << quitting.cpuMs() << " ms, " << elapsed.elapsed() << " ms on the wall clock";
        }
    }
}

// A command the agent started in a session of its own is out of reach of the signal to the agent's group:
// the quit ends it too, whether the agent ends on SIGTERM at once (and what it started passes to another
// parent in that moment) or has to be killed.
TEST(AppQuit, WhatTheAgentStartedInASessionOfItsOwnEndsWithTheQuit)
{
    const struct {
        const char* name;
        QStringList script;
        // The agent's end races the quit's look at what it started: a few quits, so that one loses.
        int quits;
    } cases[] = {
        {"the agent ends at once", {u"spawn exec setsid sleep 600"_s, u"wait never"_s}, 4},
        {"the agent is killed", {u"ignore-term"_s, u"spawn exec setsid sleep 600"_s, u"wait never"_s}, 1},
    };
    for (const auto& c : cases)
        for (int quit = 1; quit <= c.quits; ++quit) {
            SCOPED_TRACE(std::string(c.name) + ", quit " + std::to_string(quit));
            AppFixture f;
            // The session's own: other runs of the CLI (its version, the usage report) start nothing.
            FakeClaude::setProjectScript(f.projects[0].path, c.script);
            DrovikApp app;
            Runtime& runtime = app.delegate().runtime();
            runtime.presentAlert = answerAlerts;
            app.launch();
            runtime.projectService().upsertCatalogEntry(f.projects[0]);
            ProjectChat* chat = f.runningSession(runtime, f.projects[0]);
            qint64 away = 0;
            // Once it has become the command in a session of its own.
            ASSERT_TRUE(TestWait::until(
                [&] {
                    if (!chat->process() || !chat->process()->isRunning())
                        return false;
                    for (int run = 1; run <= f.fake.runCount(); ++run)
                        if (f.fake.pid(run) == chat->process()->processId() && !f.fake.spawned(run).isEmpty())
                            away = f.fake.spawned(run).first();
                    const std::optional<ProcessStat> stat =
                        away > 0 ? readProcessStat(pid_t(away)) : std::nullopt;
                    return stat && stat->session == pid_t(away) &&
                           TempHome::readFile(u"/proc/%1/comm"_s.arg(away)).trimmed() == "sleep";
                },
                TestWait::childTimeoutMs));
            const auto noLeftover = qScopeGuard([away] {
                if (!TestProcess::ended(away))
                    ::kill(pid_t(away), SIGKILL);
            });

            EXPECT_EQ(AppLoop::run([] { QCoreApplication::quit(); }), 0);
            EXPECT_TRUE(TestProcess::ended(away)) << "the command runs on after the quit";
            EXPECT_EQ(ChildRegistry::count(), 0);
        }
}

// A session's whole life in the running application, from its first prompt through its answer and its
// closing to the quit, leaves nothing on the log, whose lines go to standard error.
TEST(AppQuit, ASessionsWholeLifeFromStartToQuitLogsNothing)
{
    namespace R = StreamRecords;
    AppFixture f;
    f.fake.setScript({u"wait \"type\":\"user\""_s, u"out "_s + R::init(),
                      u"out "_s + R::delta(u"안녕하세요"_s), u"out "_s + R::result(u"안녕하세요"_s)});
    const LogCapture log;
    {
        DrovikApp app;
        Runtime& runtime = app.delegate().runtime();
        runtime.presentAlert = answerAlerts;
        app.launch();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        ProjectChat* chat = f.runningSession(runtime, f.projects[0]);
        ASSERT_TRUE(chat->isRunning());
        ASSERT_TRUE(TestWait::until([&] { return !chat->isRunning(); }));
        runtime.projectService().closeSession(chat);
        TestWait::spin(500);
        quitFromTheTray(app);
    }
    // The offscreen platform's own notes (it cannot raise a window) are not the application's.
    const QStringList lines = log.lines().filter(QRegularExpression(u"^(?!This plugin does not support )"_s));
    EXPECT_EQ(lines.join(u"\n"_s).toStdString(), std::string());
}

// The tray goes away while vorn sits in it, with nothing running that a quit would stop: the window comes
// back, and closing it no longer quits without a word, since closing used to hide vorn in the tray. The
// question says why; "취소" keeps the window, "종료" quits.
TEST(AppQuit, WhenTheTrayGoesAwayClosingTheWindowSaysThatVornQuitsEvenWithNothingRunning)
{
    TrayPanel tray;
    ASSERT_TRUE(tray.start());
    AppFixture f;
    DialogAnswers dialogs;
    DrovikApp drovik;
    drovik.delegate().runtime().presentAlert = answerAlerts;
    drovik.launch();
    ASSERT_NO_FATAL_FAILURE(tray.closeIntoTheTrayThenTakeItAway(drovik));
    const auto main = [&] { return drovik.scenes().windows().window(WindowId::main()); };
    dialogs.press(u"취소"_s);
    EXPECT_FALSE(main()->close());
    ASSERT_TRUE(TestWait::until([&] { return quitAnswered(drovik, dialogs, 1); }));
    EXPECT_EQ(dialogs.asked.first().message.text, u"창을 닫으면 Vorn이 종료됩니다."_s);
    EXPECT_EQ(dialogs.asked.first().message.informativeText,
              u"트레이가 사라져, 창이 모두 닫히면 Vorn이 뒤에서 계속 돌 수 없습니다."_s);
    EXPECT_TRUE(main()->isVisible());

    dialogs.press(u"종료"_s);
    EXPECT_EQ(AppLoop::run([&] { main()->close(); }), 0) << "vorn quits rather than running on unseen";
    EXPECT_EQ(dialogs.asked.size(), 2);
}

// The tray goes away while vorn sits in it (its StatusNotifier watcher leaves a real session bus): the main
// window comes back at once, and closing it now says what a quit would stop, as it does on a desktop without
// a tray. When the tray comes back, closing the window hides it to the tray again without a word.
TEST(AppQuit, WhenTheTrayGoesAwayTheWindowReturnsAndClosingItAsksAgain)
{
    TrayPanel tray;
    ASSERT_TRUE(tray.start());
    QDBusConnection& panel = tray.panel;
    AppFixture f;
    {
        DialogAnswers dialogs;
        DrovikApp drovik;
        drovik.delegate().runtime().presentAlert = answerAlerts;
        drovik.launch();
        Runtime& runtime = drovik.delegate().runtime();
        runtime.projectService().upsertCatalogEntry(f.projects[0]);
        runtime.scheduleSupervisor().upsertSchedule(
            dailySchedule({.name = u"정리"_s,
                           .alias = f.projects[0].alias,
                           .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                           .createdAt = QDateTime::currentDateTimeUtc()}));
        ASSERT_NO_FATAL_FAILURE(tray.closeIntoTheTrayThenTakeItAway(drovik));
        EXPECT_TRUE(dialogs.asked.isEmpty()) << "closing into the tray asks nothing";
        WindowRegistry& windows = drovik.scenes().windows();
        const auto main = [&] { return windows.window(WindowId::main()); };
        EXPECT_FALSE(drovik.scenes().hasTrayIcon());
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
        dialogs.press(u"취소"_s);
        EXPECT_FALSE(main()->close());
        ASSERT_TRUE(TestWait::until([&] { return quitAnswered(drovik, dialogs, 1); }));
        EXPECT_EQ(dialogs.asked.first().message.text, u"창을 닫으면 Vorn이 종료됩니다."_s);
        EXPECT_TRUE(dialogs.asked.first().message.informativeText.contains(u"활성 반복 작업 1개"_s));
        EXPECT_TRUE(main()->isVisible());

        // The tray is back.
        ASSERT_TRUE(panel.registerService(TrayPresence::watcherService()));
        ASSERT_TRUE(TestWait::until([&] { return drovik.scenes().hasTrayIcon(); }));
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        EXPECT_TRUE(main()->close());
        EXPECT_EQ(dialogs.asked.size(), 1);
        ASSERT_TRUE(TestWait::until([&] { return !windows.hasVisibleWindow(); }));
    }
}
