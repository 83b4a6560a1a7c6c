// The rule that no file call below a project's folder is made on the main thread, walked road by road through
// the whole application (HangShim notes the calls of the main thread below the folder): a click on the
// project's row, a send, its issue window's list, an edit and its autosave, a status change from the list
// and from the issue, closing the issue and its window, the version window, a scheduled run, `!start`, an
// attachment from the folder, and the folders chosen in file dialogs. A road added later joins the walk.

#include "HangShim.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <app/AppDelegate.h>
#include <app/DrovikApp.h>
#include <core/messaging/IncomingMessage.h>
#include <core/projects/FolderLanes.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStatus.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <runtime/MessengerBridge.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleEntry.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/SendKeyTextView.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/WindowId.h>
#include <ui/version/VersionPanelView.h>

#include <support/DialogAnswers.h>
#include <support/FakeClaude.h>
#include <support/GitRepoBuilder.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString issueText(const QString& id, const QString& status)
{
    return u"# "_s + id + u" · 작업\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `"_s + status +
           u"` |\n\n## 할 일\n\n- [ ] 단계 1\n"_s;
}

// The application over a fresh home with the project "web", its issue folder holding two issues, and the
// stand-in `claude` as every session's agent.
struct AppWithAProject {
    // The order matters here: the folder, the issues and the repository are on disk before the
    // application launches, and the alert handler is in place before launch too.
    AppWithAProject()
    {
        fake.setScript({u"wait never"_s});
        QDir().mkpath(issues);
        home.writeFile(u"web/issues/W-1.md"_s, issueText(u"W-1"_s, u"todo"_s).toUtf8());
        home.writeFile(u"web/issues/W-2.md"_s, issueText(u"W-2"_s, u"todo"_s).toUtf8());
        home.writeFile(u"web/메모.txt"_s, "x");
        // A repository with history and a change, so the version window reads them.
        GitRepoBuilder::isolate(home);
        // The commit comes between two writes of the same file: it is made while the file holds
        // "x", and the later "xy" is the change left in the working tree.
        GitRepoBuilder repo(project);
        repo.commit(u"처음"_s);
        home.writeFile(u"web/메모.txt"_s, "xy");
        app = std::make_unique<DrovikApp>();
        // An alert is answered with 0 at once and its title is kept, so no road waits for a person
        // to press a button. The handler captures this, so the fixture has to outlive the
        // application.
        runtime().presentAlert = [this](const QString& title, const QString&, const QStringList&) {
            alerts << title;
            return 0;
        };
        app->launch();
        // Every session runs the stand-in, whatever an earlier test's home left in the executable lookup.
        QObject::connect(runtime().agentStore(), &AgentSessionStore::sessionsChanged, [this] {
            // Runs on each change of the store and walks all its sessions, but fills in the lookup
            // only where none is set, so repeated signals change nothing. The path is captured by
            // value, so the lookup itself does not refer back to the fixture.
            for (ProjectChat* session : runtime().agentStore()->sessions())
                if (!session->locateExecutable)
                    session->locateExecutable = [executable = fake.executable()] {
                        return std::optional<QString>(executable);
                    };
        });
        // The alias "web" given here is the key for the rest of the test: the sidebar row, the
        // windows, the schedule and `!start` all name the project by it.
        runtime().projectService().upsertCatalogEntry({u"web"_s, project, {}, std::nullopt});
        PreferencesIssuePrefsStore prefs(runtime().preferences());
        IssueFolderPreference::setFolder(issues, project, prefs);
        // The main window may be the ContentView itself or a widget that holds one. The cast
        // covers the first case and the search among its children the second.
        main = qobject_cast<ContentView*>(app->scenes().windows().window(WindowId::main()));
        if (!main)
            main = app->scenes().windows().window(WindowId::main())->findChild<ContentView*>();
    }
    ~AppWithAProject()
    {
        // Members are destroyed in reverse order, so alerts would go before app. Resetting app
        // here ends it while everything its callbacks reach through this still exists. The folder
        // lanes are then given time to finish before home is destroyed.
        app.reset();
        FolderLanes::waitForDone(10000);
    }
    Runtime& runtime() const { return app->delegate().runtime(); }
    // Takes the last session in the store's list for "web", or null when there is none. The roads
    // that use the result directly rely on an earlier road having made a session.
    ProjectChat* newest() const
    {
        const QList<ProjectChat*> sessions = runtime().agentStore()->sessions(u"web"_s);
        return sessions.isEmpty() ? nullptr : sessions.last();
    }
    // Whether a run of the stand-in was handed a prompt.
    bool prompted() const
    {
        // Runs are numbered from 1, so the bound is inclusive: with a count of 2, runs 1 and 2 are
        // read.
        for (int run = 1; run <= fake.runCount(); ++run)
            if (!fake.stdinLines(run).isEmpty())
                return true;
        return false;
    }
    // The main view can hold several composers, so the first visible one is taken. If none is
    // visible the first of the list is used, and value(0) gives null on an empty list.
    MessageComposer* composer() const
    {
        const QList<MessageComposer*> all = main->findChildren<MessageComposer*>();
        for (MessageComposer* one : all)
            if (one->isVisible())
                return one;
        return all.value(0);
    }
    IssueDetailView* detail() const { return issueWindow() ? issueWindow()->detailView() : nullptr; }
    // Looks the window up on every call instead of keeping a pointer, so the result turns null
    // once the window is gone. The road that closes the window waits for exactly that.
    IssueTrackerBody* issueWindow() const
    {
        QWidget* window = app->scenes().windows().window(WindowId::issues(), u"web"_s);
        return window ? window->findChild<IssueTrackerBody*>() : nullptr;
    }

    DialogAnswers dialogs;
    // Members are initialised in the order they are declared: fake and project need home, and
    // issues needs project, so these lines cannot be swapped.
    TempHome home;
    FakeClaude fake{home};
    const QString project = home.path() + u"/web"_s;
    const QString issues = project + u"/issues"_s;
    std::unique_ptr<DrovikApp> app;
    // Points into the application's widgets and is not owned here, so it must not be used once app
    // has been reset.
    ContentView* main = nullptr;
    QStringList alerts;
};

} // namespace

// Each road is a walk that starts an action and a done check that is polled until its result
// shows. All roads share one application and build on each other: the row click needs the catalog
// entry, the edits need an opened issue, and the roads on the issue window must come before the
// one that closes it. A new road has to be placed with that in mind.
TEST(MainThreadFileCalls, NoRoadOfAProjectCallsIntoItsFolderOnTheMainThread)
{
    AppWithAProject a;
    ASSERT_NE(a.main, nullptr);
    // Lets work left over from the launch run out before noting begins, so it is not charged to
    // the first road.
    TestWait::spin(300);
    HangShim::noteCallsOfThisThread(QFile::encodeName(a.project).constData());

    const QString memo = a.project + u"/메모.txt"_s;
    const QString w1 = a.issues + u"/W-1.md"_s;
    const QString w2 = a.issues + u"/W-2.md"_s;
    // The test's own look at the disk is made on a thread of its own, so it is not noted.
    const auto onDisk = [](const QString& path, const char* text) {
        // The launch policy is given because the default one may defer the work to get(), which
        // would run it on the main thread and have it noted. Since get() waits for the result,
        // capturing by reference is sound.
        return std::async(std::launch::async, [&] { return TempHome::readFile(path).contains(text); }).get();
    };
    // Baseline for the roads that should create a session. Such a road calls countSessions first
    // and is done when the store holds more: with 2 at the start, it waits for a third.
    qsizetype sessions = 0;
    const auto countSessions = [&] { sessions = a.runtime().agentStore()->sessions().size(); };
    const auto moreSessions = [&] { return a.runtime().agentStore()->sessions().size() > sessions; };
    const struct Road {
        const char* name;
        std::function<void()> walk;
        std::function<bool()> done;
    } roads[] = {
        {"a scheduled run",
         [&] {
             countSessions();
             ScheduleEntry entry;
             entry.id = QUuid::createUuid();
             entry.name = u"정리"_s;
             entry.alias = u"web"_s;
             entry.prompt = u"어제 바뀐 것을 정리해 줘"_s;
             entry.rule.kind = u"daily"_s;
             entry.rule.hour = 9;
             entry.rule.minute = 0;
             entry.createdAt = QDateTime::currentDateTimeUtc();
             // An ASSERT inside a walk returns from that lambda only. The loop still waits for the
             // road's check and goes on to the next road.
             ASSERT_TRUE(a.runtime().scheduleSupervisor().upsertSchedule(entry));
             // Starts the run at once, so the road does not wait for the daily rule's 09:00.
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
             // The answer is laid down before the dialog is asked for, since nobody is there to
             // choose a file.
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
             // The store already held two items from the road before, so the count alone could
             // pass on the old list. The loading check makes the road wait for the new read.
             return !a.issueWindow()->store().isLoading() && a.issueWindow()->store().items().size() == 2;
         }},
        {"an issue opened", [&] { a.issueWindow()->selectIssue(u"W-1"_s); },
         [&] {
             // A document that has not begun to load is not loading either, so the check also asks
             // that it has been read from disk.
             return a.detail() && !a.detail()->document()->isLoading() &&
                    a.detail()->document()->everReadFromDisk();
         }},
        {"an edit and its autosave",
         [&] {
             a.detail()->body()->setPreviewMode(false);
             QPlainTextEdit* editor = a.detail()->body()->editor();
             editor->setFocus();
             // Typing at the end leaves the status table above untouched, which the status change
             // after this road still needs to rewrite.
             editor->moveCursor(QTextCursor::End);
             // Nothing here asks for a save: the road is done only when the typed text turns up in
             // the file.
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
             // The issue is closed straight after the typing, with no wait between, so this road
             // covers text that is still fresh when its editor goes away.
             QTest::keyClicks(a.detail()->body()->editor(), u" closing"_s);
             a.issueWindow()->setDetail(IssueDetail::empty());
         },
         [&] { return onDisk(w1, " closing"); }},
        {"the issue window closed",
         [&] { a.app->scenes().windows().dismissWindow(WindowId::issues(), u"web"_s); },
         [&] { return a.issueWindow() == nullptr; }},
        {"the version window", [&] { a.app->scenes().windows().openWindow(WindowId::version(), u"web"_s); },
         [&] {
             QWidget* window = a.app->scenes().windows().window(WindowId::version(), u"web"_s);
             auto* panel = window ? window->findChild<VersionPanelView*>() : nullptr;
             // An open window is not enough: the road counts as walked only when the panel has
             // counted at least one load.
             return panel && panel->loadCount() > 0;
         }},
        {"!start",
         [&] {
             countSessions();
             IncomingMessage message;
             message.thread = SlackThreadKey{u"D1"_s, u"100.1"_s};
             message.userId = u"U1"_s;
             message.text = u"!start web"_s;
             message.receivedAt = QDateTime::currentDateTimeUtc();
             message.isDM = true;
             // The command is handed straight to the bridge, so the road needs no messenger
             // connection. The alias is passed beside the message text.
             a.runtime().messengerBridge().handleStartCommand(message, u"web"_s);
         },
         [&] { return moreSessions(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.walk();
        // A road that times out is reported without ending the test, so its noted calls are still
        // listed and the later roads still run.
        EXPECT_TRUE(TestWait::until(road.done, 20000));
        // Work that follows the visible result, such as a refresh after a save, gets time to run
        // and is charged to this road.
        TestWait::spin(300);
        const std::vector<std::string> calls = HangShim::notedCalls();
        for (const std::string& call : calls)
            ADD_FAILURE() << call;
        // Noting is begun afresh for each road, so that a call is reported under the name of the
        // road that made it.
        HangShim::noteCallsOfThisThread(QFile::encodeName(a.project).constData());
    }
    // Stops before the fixture is destroyed at the end of the scope, so calls made while the
    // application shuts down are not noted.
    HangShim::stopNoting();
}
