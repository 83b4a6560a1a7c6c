// The roads of a project through the whole application, with its folder answering and with its mount held
// (HangShim). No road makes a file call below the folder on any thread but the folder's lane (the guard of
// the application's projects notes every other): a click on the project's row, a send, its issue window's
// list, an edit and its autosave, a status change from the list and from the issue, a new issue made in its
// sheet, closing the issue and its window, the version window and a fetch from it, a scheduled run (also one
// through Remote Control), the schedules window showing that run, the earlier sessions of all projects,
// `!start`, an attachment from the folder, and the folders chosen in file dialogs (the folder menu's among
// them); a road added later joins the walk. With the folder held, the window keeps turning on the roads a
// user takes, the other project is served meanwhile, and the quit does not wait for the folder. With a
// folder that answers slowly in every call, `!start` starts. With a remote that says nothing, a fetch holds
// up nothing but itself.

#include "support/shims/HangShim.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ClaudeSessionHistory.h>
#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/messaging/IncomingMessage.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/StateFileWriter.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStatus.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/UnsavedEdits.h>
#include <runtime/MessengerBridge.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleEntry.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/ResumeSessionView.h>
#include <ui/session/SendKeyTextView.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>
#include <ui/version/PullToRefresh.h>
#include <ui/version/VersionPanelView.h>

#include <app/AppLoop.h>
#include <support/DialogAnswers.h>
#include <support/FakeClaude.h>
#include <support/GitRepoBuilder.h>
#include <support/LoopWorkProbe.h>
#include <support/OwnFileCalls.h>
#include <support/Schedules.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString issueText(const QString& id, const QString& status)
{
    return u"# "_s + id + u" · 작업\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `"_s + status +
           u"` |\n\n## 할 일\n\n- [ ] 단계 1\n"_s;
}

// The application over a fresh home with the project "web" on the mount "nfs" and the project "api" beside
// it, each with an issue folder of two issues, and the stand-in `claude` as every session's agent.
struct AppWithAProject {
    AppWithAProject()
    {
        fake.setScript({u"wait never"_s});
        for (const QString& prefix : {u"nfs/web/issues/W-"_s, u"api/issues/A-"_s})
            for (const QString& n : {u"1"_s, u"2"_s})
                home.writeFile(prefix + n + u".md"_s,
                               issueText(prefix.section(u'/', -1) + n, u"todo"_s).toUtf8());
        home.writeFile(u"nfs/web/issues/BOARD.md"_s,
                       "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n"
                       "| W-1 | 작업 | `todo` |\n| W-2 | 작업 | `todo` |\n");
        home.writeFile(u"nfs/web/메모.txt"_s, "x");
        // A repository with history and a change, so the version window reads them.
        GitRepoBuilder::isolate(home);
        GitRepoBuilder repo(project);
        repo.commit(u"처음"_s);
        home.writeFile(u"nfs/web/메모.txt"_s, "xy");
        app = std::make_unique<DrovikApp>();
        runtime().presentAlert = [this](const QString& title, const QString&, const QStringList&) {
            alerts << title;
            return 0;
        };
        app->launch();
        // Every session runs the stand-in, whatever an earlier test's home left in the executable lookup.
        QObject::connect(runtime().agentStore(), &AgentSessionStore::sessionsChanged, [this] {
            for (ProjectChat* session : runtime().agentStore()->sessions())
                if (!session->locateExecutable)
                    session->locateExecutable = [executable = fake.executable()] {
                        return std::optional<QString>(executable);
                    };
        });
        runtime().projectService().upsertCatalogEntry({u"web"_s, project, {}, std::nullopt});
        runtime().projectService().upsertCatalogEntry({u"api"_s, other, {}, std::nullopt});
        PreferencesIssuePrefsStore prefs(runtime().preferences());
        IssueFolderPreference::setFolder(issues, project, prefs);
        IssueFolderPreference::setFolder(other + u"/issues"_s, other, prefs);
        main = qobject_cast<ContentView*>(app->scenes().windows().window(WindowId::main()));
        if (!main)
            main = app->scenes().windows().window(WindowId::main())->findChild<ContentView*>();
    }
    ~AppWithAProject()
    {
        app.reset();
        HangShim::release();
        FolderLanes::waitForDone(TestWait::defaultTimeoutMs);
    }
    Runtime& runtime() const { return app->delegate().runtime(); }
    ProjectChat* newest() const
    {
        const QList<ProjectChat*> sessions = runtime().agentStore()->sessions(u"web"_s);
        return sessions.isEmpty() ? nullptr : sessions.last();
    }
    // Whether a run of the stand-in was handed a prompt.
    bool prompted() const
    {
        for (int run = 1; run <= fake.runCount(); ++run)
            if (!fake.stdinLines(run).isEmpty())
                return true;
        return false;
    }
    MessageComposer* composer() const
    {
        const QList<MessageComposer*> all = main->findChildren<MessageComposer*>();
        for (MessageComposer* one : all)
            if (one->isVisible())
                return one;
        return all.value(0);
    }
    IssueDetailView* detail() const { return issueWindow() ? issueWindow()->detailView() : nullptr; }
    IssueTrackerBody* issueWindow(const QString& alias = u"web"_s) const
    {
        QWidget* window = app->scenes().windows().window(WindowId::issues(), alias);
        return window ? window->findChild<IssueTrackerBody*>() : nullptr;
    }
    // "!start web" sent in a Slack direct message, as the bridge hands it on.
    void startFromSlack()
    {
        IncomingMessage message;
        message.thread = SlackThreadKey{u"D1"_s, u"100.1"_s};
        message.userId = u"U1"_s;
        message.text = u"!start web"_s;
        message.receivedAt = QDateTime::currentDateTimeUtc();
        message.isDM = true;
        runtime().messengerBridge().handleStartCommand(message, u"web"_s);
    }

    DialogAnswers dialogs;
    TempHome home;
    FakeClaude fake{home};
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    const QString issues = project + u"/issues"_s;
    const QString other = home.path() + u"/api"_s;
    std::unique_ptr<DrovikApp> app;
    ContentView* main = nullptr;
    QStringList alerts;
};

// Notes whether the project's row ever says, while it lives, that the folder does not answer.
struct RowWatch {
    explicit RowWatch(AppWithAProject& a)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, &a] {
            const ProjectRow* now = a.main->sidebar()->row(u"web"_s);
            if (now && now->folderProblem() &&
                now->folderProblem()->kind == ProjectFolder::Problem::Kind::notAnswering)
                toldNotAnswering = true;
        });
        timer.start(20);
    }
    QTimer timer;
    bool toldNotAnswering = false;
};

} // namespace

TEST(MainThreadFileCalls, NoRoadOfAProjectCallsIntoItsFolderOffItsLane)
{
    AppWithAProject a;
    ASSERT_NE(a.main, nullptr);
    TestWait::spin(300);
    (void)HangShim::takeGuardedCalls();

    const QString memo = a.project + u"/메모.txt"_s;
    const QString w1 = a.issues + u"/W-1.md"_s;
    const QString w2 = a.issues + u"/W-2.md"_s;
    // The test's own look at the disk is made on a thread of its own, so it is not noted.
    const auto onDisk = [](const QString& path, const char* text) {
        return std::async(std::launch::async, [&] { return TempHome::readFile(path).contains(text); }).get();
    };
    QString made;
    QUuid remote;
    bool remoteRan = false;
    qsizetype sessions = 0;
    const auto countSessions = [&] { sessions = a.runtime().agentStore()->sessions().size(); };
    const auto moreSessions = [&] { return a.runtime().agentStore()->sessions().size() > sessions; };
    const struct Road {
        const char* name;
        std::function<void()> walk;
        std::function<bool()> done;
    } roads[] = {
        {"a scheduled run through Remote Control",
         [&] {
             a.runtime().scheduleSupervisor().locateRemoteExecutable = [executable = a.fake.executable()] {
                 return std::optional<QString>(executable);
             };
             ScheduleEntry entry = dailySchedule({.name = u"원격 점검"_s,
                                                  .alias = u"web"_s,
                                                  .prompt = u"원격으로 점검해 줘"_s,
                                                  .createdAt = QDateTime::currentDateTimeUtc()});
             entry.usesRemoteControl = true;
             remote = entry.id;
             a.runtime().scheduleSupervisor().upsertSchedule(entry);
             a.runtime().scheduleSupervisor().runScheduleNow(entry.id);
         },
         // Its agent runs in the project; then it is ended, so the project's next scheduled run is not
         // refused beside it.
         [&] {
             for (int run = 1; run <= a.fake.runCount() && !remoteRan; ++run)
                 remoteRan = a.fake.args(run).contains(u"--remote-control"_s) && a.fake.cwd(run) == a.project;
             RemoteControlRun* run = a.runtime().scheduleSupervisor().remoteRun(remote);
             if (remoteRan && run && run->isRunning())
                 run->terminate();
             return remoteRan && !run;
         }},
        {"the schedules window with the Remote Control run",
         [&] { a.app->scenes().windows().openWindow(WindowId::schedules()); },
         [&] {
             QWidget* window = a.app->scenes().windows().window(WindowId::schedules());
             const std::optional<ScheduleEntry> ran =
                 a.runtime().scheduleSupervisor().scheduleStore().entry(remote);
             return window && window->isVisible() && ran && ran->lastRemoteSessionId;
         }},
        {"the earlier sessions of all projects", [&] { a.main->openResume(std::nullopt, false); },
         [&] {
             auto* resume = a.main->findChild<ResumeSessionView*>();
             return resume && !resume->loading() && resume->stillReading().isEmpty();
         }},
        {"a scheduled run",
         [&] {
             countSessions();
             const ScheduleEntry entry = dailySchedule({.name = u"정리"_s,
                                                        .alias = u"web"_s,
                                                        .prompt = u"어제 바뀐 것을 정리해 줘"_s,
                                                        .createdAt = QDateTime::currentDateTimeUtc()});
             a.runtime().scheduleSupervisor().upsertSchedule(entry);
             a.runtime().scheduleSupervisor().runScheduleNow(entry.id);
         },
         [&] { return moreSessions(); }},
        {"a click on the project's row",
         [&] {
             ProjectRow* row = a.main->sidebar()->row(u"web"_s);
             ASSERT_NE(row, nullptr);
             QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 10));
         },
         [&] { return a.newest() != nullptr; }},
        {"a send",
         [&] {
             a.newest()->setComposerInput(u"안녕"_s);
             a.composer()->send();
         },
         [&] { return a.prompted(); }},
        {"an attachment from the folder", [&] { a.composer()->attach({memo}); },
         [&] { return a.newest()->attachments().contains(memo); }},
        {"an attachment chosen in the file dialog",
         [&] {
             a.dialogs.answerFiles({memo});
             a.composer()->pickAttachments();
         },
         [&] { return a.newest()->attachments().contains(memo); }},
        {"the project chosen again in the folder dialog",
         [&] {
             a.dialogs.answerFolder(a.project);
             a.main->addProject();
         },
         [&] { return !a.main->addingProject(); }},
        {"the issue window's list",
         [&] { a.app->scenes().windows().openWindow(WindowId::issues(), u"web"_s); },
         [&] { return a.issueWindow() && a.issueWindow()->store().items().size() == 2; }},
        {"the issue folder chosen in the folder dialog",
         [&] {
             a.dialogs.answerFolder(a.issues);
             a.issueWindow()->chooseFolder();
         },
         [&] {
             return !a.issueWindow()->store().isLoading() && a.issueWindow()->store().items().size() == 2;
         }},
        {"the folder menu's 폴더 지정…",
         [&] {
             a.dialogs.answerFolder(a.issues);
             for (QAction* action : a.issueWindow()->header()->folderMenuButton()->menu()->actions())
                 if (action->text() == u"폴더 지정…"_s)
                     action->trigger();
         },
         [&] {
             return !a.issueWindow()->store().isLoading() && a.issueWindow()->store().items().size() == 2 &&
                    a.dialogs.asked.last().file.startFolders.value(0) == a.issues;
         }},
        {"an issue opened", [&] { a.issueWindow()->selectIssue(u"W-1"_s); },
         [&] {
             return a.detail() && !a.detail()->document()->isLoading() &&
                    a.detail()->document()->everReadFromDisk();
         }},
        {"an edit and its autosave",
         [&] {
             a.detail()->body()->setPreviewMode(false);
             QPlainTextEdit* editor = a.detail()->body()->editor();
             editor->setFocus();
             editor->moveCursor(QTextCursor::End);
             QTest::keyClicks(editor, u" typed"_s);
         },
         [&] { return onDisk(w1, " typed"); }},
        {"a status change of the open issue", [&] { a.detail()->setStatus(IssueStatus::parse(u"review"_s)); },
         [&] { return onDisk(w1, "`review`"); }},
        {"a status change from the list",
         [&] {
             const std::optional<IssueItem> item = a.issueWindow()->store().itemWithID(u"W-2"_s);
             ASSERT_TRUE(item);
             a.issueWindow()->setStatus(*item, IssueStatus::parse(u"doing"_s));
         },
         [&] { return onDisk(w2, "`doing`") && !a.issueWindow()->isWriting(); }},
        {"an issue handed to the agent",
         [&] {
             countSessions();
             a.issueWindow()->handOff(w1);
         },
         [&] { return moreSessions(); }},
        {"the open issue closed, edited",
         [&] {
             QTest::keyClicks(a.detail()->body()->editor(), u" closing"_s);
             a.issueWindow()->setDetail(IssueDetail::empty());
         },
         [&] { return onDisk(w1, " closing"); }},
        {"a new issue made in the sheet",
         [&] {
             QTest::mouseClick(a.issueWindow()->header()->newIssueButton(), Qt::LeftButton);
             IssueCreateSheet* sheet = a.issueWindow()->createSheet();
             ASSERT_NE(sheet, nullptr);
             QTest::keyClicks(sheet->titleField(), u"new thing"_s);
             made = a.issues + u'/' + sheet->fileNamePreview()->text();
             QTest::keyClick(sheet->titleField(), Qt::Key_Return);
         },
         [&] {
             return !a.issueWindow()->createSheet() &&
                    a.issueWindow()->detail() == IssueDetail::issue(made) && onDisk(made, "new thing");
         }},
        {"the board sync sheet",
         [&] { QTest::mouseClick(a.issueWindow()->header()->boardSyncButton(), Qt::LeftButton); },
         [&] {
             IssueBoardSyncSheet* sheet = a.issueWindow()->boardSyncSheet();
             if (sheet)
                 sheet->reject();
             return sheet != nullptr;
         }},
        {"the issue window closed",
         [&] { a.app->scenes().windows().dismissWindow(WindowId::issues(), u"web"_s); },
         [&] { return a.issueWindow() == nullptr; }},
        {"the version window", [&] { a.app->scenes().windows().openWindow(WindowId::version(), u"web"_s); },
         [&] {
             QWidget* window = a.app->scenes().windows().window(WindowId::version(), u"web"_s);
             auto* panel = window ? window->findChild<VersionPanelView*>() : nullptr;
             return panel && panel->loadCount() > 0;
         }},
        {"a fetch from the version window",
         [&] {
             QWidget* window = a.app->scenes().windows().window(WindowId::version(), u"web"_s);
             window->findChild<VersionPanelView*>()->shortcutRun(PullToRefresh::Action::fetch);
         },
         [&] {
             QWidget* window = a.app->scenes().windows().window(WindowId::version(), u"web"_s);
             auto* panel = window->findChild<VersionPanelView*>();
             return !panel->pullBusy() && !panel->isLoading();
         }},
        {"!start",
         [&] {
             countSessions();
             a.startFromSlack();
         },
         [&] { return moreSessions(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.walk();
        EXPECT_TRUE(TestWait::until(road.done));
        TestWait::spin(300);
        for (const std::string& call : HangShim::takeGuardedCalls())
            ADD_FAILURE() << call;
    }
}

// The mount of "web" stops answering with its issue open. A click on its row and a send, ten seconds of
// typing into the issue, its version window, `!start` for it, closing and opening the issue again, twenty
// window switches with its issue window open, the schedules window over its Remote Control run and the
// earlier sessions of all projects: the window never waits on the mount, each road that waits says
// why in Korean, the issue list asks the mount once however often the window comes back, and the other
// project's list loads, its status edit lands and its sessions are listed meanwhile. The quit ends within
// five seconds while the mount still hangs, and the next start comes up.
TEST(HungProjectRoads, AProjectWhoseMountHangsHoldsUpNeitherTheWindowNorTheOtherProjectNorTheQuit)
{
    AppWithAProject a;
    ASSERT_NE(a.main, nullptr);
    a.dialogs.standingPress = [](const MessageQuestion& question) {
        return std::max<int>(int(question.indexOf(u"보관하고 닫기"_s)), 0);
    };
    WindowRegistry& windows = a.app->scenes().windows();
    windows.openWindow(WindowId::issues(), u"web"_s);
    ASSERT_TRUE(
        TestWait::until([&] { return a.issueWindow() && a.issueWindow()->store().items().size() == 2; }));
    a.issueWindow()->selectIssue(u"W-1"_s);
    ASSERT_TRUE(TestWait::until([&] { return a.detail() && a.detail()->document()->everReadFromDisk(); }));
    a.detail()->body()->setPreviewMode(false);
    ASSERT_TRUE(TestWait::lanesIdle());
    ASSERT_TRUE(TestWait::laidOut(a.detail()->window()));

    HangShim::hold(QFile::encodeName(a.mount).constData());
    const LoopWorkProbe probe;
    QElapsedTimer clock;
    clock.start();

    // The row opens a session at once; its send waits for the folder, and says so after a while.
    ProjectRow* row = a.main->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(TestWait::until([&] { return a.newest() != nullptr; }));
    ProjectChat* chat = a.newest();
    chat->setComposerInput(u"안녕"_s);
    ASSERT_NE(a.composer(), nullptr);
    a.composer()->send();

    // Ten seconds of typing into the open issue, whose autosaves wait for the mount.
    QPlainTextEdit* editor = a.detail()->body()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    while (clock.elapsed() < 10000) {
        QTest::keyClick(editor, Qt::Key_A);
        TestWait::spin(100);
    }
    EXPECT_TRUE(a.detail()->document()->isDirty());
    // Each is said once the folder has not answered for its while, timed from the call into it.
    QLabel* waiting = a.detail()->rescueStrip()->failureLabel();
    EXPECT_TRUE(TestWait::until([&] { return waiting->isVisible(); }));
    EXPECT_TRUE(waiting->text().startsWith(u"⚠ 폴더가 응답하지 않아 저장하지 못하고 있습니다"_s))
        << waiting->text().toStdString();
    EXPECT_EQ_SOON(chat->currentActivity(), u"프로젝트 폴더가 응답하지 않아요 — 응답하면 시작합니다"_s);
    EXPECT_FALSE(a.prompted());
    ASSERT_TRUE(TestWait::until([&] { return row->folderProblem().has_value(); }));
    EXPECT_EQ(row->folderProblem()->kind, ProjectFolder::Problem::Kind::notAnswering);
    EXPECT_TRUE(TestWait::until([&] { return row->folderMark()->isVisible(); }));

    windows.openWindow(WindowId::version(), u"web"_s);
    a.startFromSlack();
    const QString audit = a.home.dataHome() + u"/vorn/audit.log"_s;
    EXPECT_TRUE(TestWait::until([&] {
        return QString::fromUtf8(TempHome::readFile(audit))
            .contains(u"remote !start 'web': 프로젝트 폴더가 응답하지 않아요 — "_s + a.project);
    }));

    // The issue closed and opened again: the close leaves its edits to the folder's lane, the opening waits.
    a.issueWindow()->setDetail(IssueDetail::empty());
    a.issueWindow()->selectIssue(u"W-1"_s);
    TestWait::spin(300);

    // Every return to a window asks the issue list again: the mount is asked once.
    const int held = HangShim::heldCalls();
    QWidget* issueWindow = windows.window(WindowId::issues(), u"web"_s);
    QWidget* mainWindow = windows.window(WindowId::main());
    const QSignalSpy switches(qApp, &QGuiApplication::focusWindowChanged);
    for (int i = 0; i < 20; ++i) {
        QWidget* next = i % 2 == 0 ? mainWindow : issueWindow;
        next->activateWindow();
        TestWait::until([&] { return QApplication::activeWindow() == next; });
        TestWait::spin(20);
    }
    EXPECT_EQ(HangShim::heldCalls(), held) << "no look at the mount waits behind another";
    EXPECT_EQ(switches.count(), 20);

    // The other project is served meanwhile.
    windows.openWindow(WindowId::issues(), u"api"_s);
    ASSERT_TRUE(TestWait::until(
        [&] { return a.issueWindow(u"api"_s) && a.issueWindow(u"api"_s)->store().items().size() == 2; }));
    IssueTrackerBody* api = a.issueWindow(u"api"_s);
    api->setStatus(*api->store().itemWithID(u"A-1"_s), IssueStatus::parse(u"doing"_s));
    EXPECT_TRUE(TestWait::until([&] {
        return QString::fromUtf8(TempHome::readFile(a.other + u"/issues/A-1.md"_s)).contains(u"`doing`"_s);
    }));
    // The version window says why it waits.
    auto* version = windows.window(WindowId::version(), u"web"_s)->findChild<VersionPanelView*>();
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(TestWait::until([&] {
        const auto* told = qobject_cast<ContentUnavailableView*>(version->currentContent());
        return told && told->title() == u"프로젝트 폴더가 응답하지 않아요"_s;
    }));

    // The schedules window, over a Remote Control run of the project on record, opens without asking the
    // mount; the earlier sessions of all projects list the other project's and say which one is still read.
    ScheduleEntry remote = dailySchedule({.name = u"원격 점검"_s,
                                          .alias = u"web"_s,
                                          .prompt = u"원격으로 점검해 줘"_s,
                                          .createdAt = QDateTime::currentDateTimeUtc()});
    remote.usesRemoteControl = true;
    remote.isEnabled = false;
    remote.lastRemoteSessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    a.runtime().scheduleSupervisor().upsertSchedule(remote);
    QString apiFolder;
    {
        const OwnFileCalls own;
        apiFolder = ClaudeSessionHistory::projectFolderName(QFileInfo(a.other).canonicalFilePath());
    }
    a.home.writeFile(u".claude/projects/"_s + apiFolder + u"/api-session.jsonl"_s,
                     R"({"type":"user","message":{"role":"user","content":"api 질문"}})"
                     "\n");
    windows.openWindow(WindowId::schedules());
    ASSERT_TRUE(TestWait::until([&] {
        QWidget* window = windows.window(WindowId::schedules());
        return window && window->isVisible();
    }));
    a.main->openResume(std::nullopt, false);
    ResumeSessionView* resume = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        resume = a.main->findChild<ResumeSessionView*>();
        return resume && resume->sessions().size() == 1;
    }));
    EXPECT_EQ(resume->sessions().first().id, u"api-session"_s);
    EXPECT_EQ(resume->stillReading(), QStringList{u"web"_s});
    EXPECT_TRUE(TestWait::until([&] {
        return resume->readingLabel()->isVisible() &&
               resume->readingLabel()->text() ==
                   u"web 프로젝트 폴더가 응답하지 않아요 — 응답하면 그 세션도 목록에 더합니다."_s;
    })) << resume->readingLabel()->text().toStdString();
    // A wait on the mount would last until it is let go, and one the application bounds lasts as long as a
    // folder may go unanswered. Shorter waits are the machine's: on a busy runner the main thread has been
    // seen to wait seconds for Qt's own painting threads, themselves waiting for a core, and for the
    // sanitizers' allocator.
    EXPECT_LT(probe.longestWaitMs(), ProjectFolder::notAnsweringAfterMs()) << probe.describe().toStdString();

    // The quit neither waits for the mount nor leaves Qt's own pool with work the end of the process waits
    // for. What the main thread waits during it is measured: a wait for the mount would last until the mount
    // is let go. The pool's deadline is only a bound for a job caught in the mount, which stays held.
    const LoopWorkProbe::Span quitting;
    AppLoop::quitFromTheTray(*a.app);
    a.app.reset();
    EXPECT_LT(quitting.waitedMs(), 5000) << "CPU " << quitting.cpuMs() << " ms";
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    EXPECT_GE(HangShim::heldCalls(), 1) << "the mount still hangs";
    // The edits typed into the issue were kept where the application keeps its own.
    EXPECT_EQ(QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).size(), 1);

    a.app = std::make_unique<DrovikApp>();
    a.app->delegate().runtime().presentAlert = [](const QString&, const QString&, const QStringList&) {
        return 0;
    };
    a.app->launch();
    QWidget* again = a.app->scenes().windows().window(WindowId::main());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(TestWait::until([&] { return again->isVisible(); }));
}

// A folder on a mount that answers each call in a while, well within the while a call may go unanswered,
// but whose look before a start takes longer than that in all: `!start` starts a session there, and
// neither the thread nor the project's row says the folder does not answer. Each call that comes back is
// word from the folder.
TEST(HungProjectRoads, AStartInAFolderSlowInEveryCallStartsAndNothingSaysItDoesNotAnswer)
{
    AppWithAProject a;
    ASSERT_NE(a.main, nullptr);
    ProjectRow* row = a.main->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    const RowWatch watchRow(a);
    // Three calls of the look take longer in all than a call may go unanswered.
    const int perCall = ProjectFolder::notAnsweringAfterMs() * 2 / 5;
    HangShim::slow(QFile::encodeName(a.mount).constData(), perCall);
    const auto release = qScopeGuard([] { HangShim::release(); });

    const qsizetype sessions = a.runtime().agentStore()->sessions().size();
    a.startFromSlack();
    // Generous for a loaded runner: each look at the slow folder takes seconds.
    EXPECT_TRUE(
        TestWait::until([&] { return a.runtime().agentStore()->sessions().size() > sessions; }, 120000));
    // Audit lines are appended off the main thread.
    StateFileWriter::waitForPath(a.home.dataHome() + u"/vorn/audit.log"_s, TestWait::defaultTimeoutMs);
    const QString audit = QString::fromUtf8(TempHome::readFile(a.home.dataHome() + u"/vorn/audit.log"_s));
    EXPECT_TRUE(audit.contains(u"remote !start 'web' → in-app session"_s)) << audit.toStdString();
    EXPECT_FALSE(audit.contains(u"응답하지 않아요"_s)) << audit.toStdString();
    EXPECT_FALSE(watchRow.toldNotAnswering) << "the project's row said its folder does not answer";
}

// A project whose remote takes the connection and says nothing (a fetch over a link that stalls looks the
// same): a fetch from its version window waits on it, and only that window's banner says so. Meanwhile a
// prompt in the project reaches the agent at once, its row never says the folder does not answer, and
// `!start` starts: git is a child with time limits of its own and holds up none of the calls into the folder.
TEST(HungProjectRoads, AFetchFromASilentRemoteHoldsUpNothingButItself)
{
    // Told soon, so a check held up behind the fetch would show within the test.
    const int notAnswering = std::exchange(ProjectFolder::notAnsweringAfterMs(), 1000);
    const int interval = std::exchange(ProjectFolderWatch::startingIntervalMs(), 50);
    const auto restore = qScopeGuard([&] {
        ProjectFolder::notAnsweringAfterMs() = notAnswering;
        ProjectFolderWatch::startingIntervalMs() = interval;
    });
    AppWithAProject a;
    ASSERT_NE(a.main, nullptr);
    // Declared after the application, so it goes first: the fetch then ends with its connection.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    GitRepoBuilder(a.project).git(
        {u"remote"_s, u"add"_s, u"origin"_s, u"http://127.0.0.1:%1/web.git"_s.arg(silent.serverPort())});
    ProjectRow* row = a.main->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    const RowWatch watchRow(a);

    WindowRegistry& windows = a.app->scenes().windows();
    windows.openWindow(WindowId::version(), u"web"_s);
    auto* version = windows.window(WindowId::version(), u"web"_s)->findChild<VersionPanelView*>();
    ASSERT_NE(version, nullptr);
    ASSERT_TRUE(TestWait::until([&] { return version->status().has_value(); }));
    version->shortcutRun(PullToRefresh::Action::fetch);
    ASSERT_TRUE(TestWait::until([&] { return silent.hasPendingConnections(); }))
        << "git did not reach the remote";
    // Longer than the folder may go unanswered before it is told so.
    TestWait::spin(2000);

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(TestWait::until([&] { return a.newest() != nullptr; }));
    a.newest()->setComposerInput(u"안녕"_s);
    a.composer()->send();
    // Queued behind the fetch it would wait for git's own limit of a minute, and the fetch would be over
    // (asked below); the deadline is only for a send that never starts.
    EXPECT_TRUE(TestWait::until([&] { return a.prompted(); }, 120000));

    const qsizetype sessions = a.runtime().agentStore()->sessions().size();
    a.startFromSlack();
    EXPECT_TRUE(TestWait::until([&] { return a.runtime().agentStore()->sessions().size() > sessions; }));

    EXPECT_EQ(version->pullBusy(), PullToRefresh::Action::fetch) << "the fetch is still out";
    EXPECT_FALSE(watchRow.toldNotAnswering) << "the project's row said its folder does not answer";
    const auto* told = qobject_cast<ContentUnavailableView*>(version->currentContent());
    EXPECT_FALSE(told && told->title() == u"프로젝트 폴더가 응답하지 않아요"_s);
}
