// A project folder on a mount that stopped answering (HangShim): every file call below it waits until the
// test lets it go. The window keeps turning, the other projects are still checked, a hung folder is not
// asked again while its first check is out, and its answer comes in once the mount answers.

#include "FaultRuntime.h"
#include "HangShim.h"

#include <agent/session/ProjectChat.h>
#include <app/AppDelegate.h>
#include <app/AppLoop.h>
#include <app/DrovikApp.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/projects/ProjectFolder.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownFileWriter.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/SendKeyTextView.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/WindowId.h>
#include <ui/shell/WindowRegistry.h>
#include <ui/version/VersionPanelView.h>
#include <ui/version/VersionRequester.h>

#include <support/DialogAnswers.h>
#include <support/LoopGapProbe.h>
#include <support/RecordedUsage.h>
#include <support/TempHome.h>
#include <support/Wait.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Kind = ProjectFolder::Problem::Kind;

// Lets the mount go when a test ends early, so no thread waits on into the next one.
struct HeldMount {
    explicit HeldMount(const QString& folder) { HangShim::hold(QFile::encodeName(folder).constData()); }
    ~HeldMount() { HangShim::release(); }
};

// The main window over a fresh home whose mount "nfs" holds the folder "웹" (unless it is gone), the
// folder dialog answered by the test; from then on the mount does not answer.
struct WindowBesideAHungMount {
    explicit WindowBesideAHungMount(bool there = true)
    {
        if (there)
            QDir().mkpath(chosen);
        view.resize(ContentView::idealContentSize);
        view.show();
        TestWait::spin(100);
        HangShim::hold(QFile::encodeName(mount).constData());
    }
    ~WindowBesideAHungMount() { HangShim::release(); }
    static Runtime& made(FaultRuntime& runtime)
    {
        QDir().mkpath(runtime.appSupport);
        return runtime.make();
    }

    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString chosen = mount + u"/웹"_s;
    FaultRuntime f{home.path()};
    Runtime& runtime = made(f);
    WindowRegistry windows;
    ContentView view{runtime, windows};
    DialogAnswers dialogs;
};

// A main thread caught in the held mount would wait for ever: the mount is let go after `ms`, so such a
// fault shows as a stall rather than a test that never ends.
struct LetGoAfter {
    explicit LetGoAfter(int ms)
        : watch([ms](std::stop_token stop) {
              std::mutex mutex;
              std::unique_lock lock(mutex);
              std::condition_variable_any().wait_for(lock, stop, std::chrono::milliseconds(ms),
                                                     [] { return false; });
              if (!stop.stop_requested())
                  HangShim::release();
          })
    {}
    std::jthread watch;
};

struct NotAnsweringAfter {
    explicit NotAnsweringAfter(int ms) : before(std::exchange(ProjectFolder::notAnsweringAfterMs(), ms)) {}
    ~NotAnsweringAfter() { ProjectFolder::notAnsweringAfterMs() = before; }
    const int before;
};

struct ShortInterval {
    ShortInterval() { ProjectFolderWatch::startingIntervalMs() = 50; }
    ~ShortInterval() { ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs; }
};

// The issue window of "web", whose folder lies on the mount "nfs", over one issue, its rules and a board.
struct IssueWindowOnAMount {
    IssueWindowOnAMount()
    {
        home.writeFile(u"nfs/web/issues/README.md"_s, "# 규칙\n");
        home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                       "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
        home.writeFile(
            u"nfs/web/issues/BOARD.md"_s,
            "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| W-001 | 처음 | `todo` |\n");
        f.writeCatalog({{u"web"_s, project, {}, {}}});
        Runtime& runtime = f.make();
        PreferencesIssuePrefsStore prefs(*f.preferences);
        IssueFolderPreference::setFolder(folder, project, prefs);
        issues.emplace(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(), u"web"_s,
                       f.preferences.get());
        issues->resize(900, 600);
        issues->show();
    }
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    const QString folder = project + u"/issues"_s;
    FaultRuntime f{home.path()};
    DialogAnswers dialogs;
    std::optional<IssueTrackerView> issues;
};

} // namespace

TEST(HungProjectFolder, AHungFolderHoldsUpNeitherTheLoopNorTheOtherFolders)
{
    TempHome home;
    const QString mount = home.path() + u"/네트워크 마운트"_s;
    const QString hung = mount + u"/웹"_s;
    const QString other = home.path() + u"/api"_s;
    QDir().mkpath(other);
    const QString aside = home.path() + u"/옮긴 api"_s;
    const ShortInterval interval;
    ProjectFolderWatch watch;
    QSignalSpy changes(&watch, &ProjectFolderWatch::changed);
    const LoopGapProbe probe;
    HeldMount held(mount);

    watch.setPaths({hung, other});
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() == 1; }));
    // The other project goes and comes back while the hung one's check is out.
    ASSERT_TRUE(QDir().rename(other, aside));
    ASSERT_TRUE(TestWait::until([&] { return watch.problem(other).has_value(); }));
    EXPECT_EQ(watch.problem(other), (ProjectFolder::Problem{Kind::missing, other}));
    ASSERT_TRUE(QDir().rename(aside, other));
    ASSERT_TRUE(TestWait::until([&] { return !watch.problem(other).has_value(); }));
    TestWait::spin(1000);
    EXPECT_TRUE(watch.checking(hung));
    EXPECT_EQ(HangShim::heldCalls(), 1) << "no second check waits behind the hung one";
    EXPECT_EQ(watch.problem(hung), std::nullopt) << "the last answer is kept until a new one comes";
    EXPECT_LT(probe.longestGapMs(), 1000);
    EXPECT_EQ(changes.count(), 2);

    // The mount answers again: the folder is not there.
    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return watch.problem(hung).has_value(); }));
    EXPECT_EQ(watch.problem(hung), (ProjectFolder::Problem{Kind::missing, hung}));
    EXPECT_EQ(changes.last().at(0).toString(), hung);
}

// A window closed while its folder's check hangs leaves nothing behind that the late answer could reach.
TEST(HungProjectFolder, AFolderThatGoesWhileItIsCheckedIsNamedByWhatIsLeftInItsPlace)
{
    struct Case {
        const char* name;
        bool fileInItsPlace;
        Kind expected;
    };
    for (const Case& c : {Case{"moved away", false, Kind::missing},
                          Case{"a file put in its place", true, Kind::notAFolder}}) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString folder = home.path() + u"/app"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        std::optional<ProjectFolder::Problem> answer;
        std::atomic<bool> answered = false;
        {
            // The folder is found, then goes before it is opened.
            HangShim::hold(QFile::encodeName(folder).constData(), HangShim::Calls::opendirOnly);
            std::thread check([&] {
                answer = ProjectFolder::problem(folder);
                answered = true;
            });
            const bool held = TestWait::until([] { return HangShim::heldCalls() == 1; });
            const bool moved = QDir().rename(folder, home.path() + u"/moved"_s);
            if (c.fileInItsPlace) {
                QFile file(folder);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            }
            HangShim::release();
            check.join();
            ASSERT_TRUE(held);
            ASSERT_TRUE(moved);
        }
        ASSERT_TRUE(answered);
        EXPECT_EQ(answer, (ProjectFolder::Problem{c.expected, folder}))
            << "not told the user has no permission";
    }
}

TEST(HungProjectFolder, AWatchGoneBeforeTheHungCheckAnswersIsLeftAlone)
{
    TempHome home;
    const QString mount = home.path() + u"/mnt"_s;
    const ShortInterval interval;
    HeldMount held(mount);
    {
        ProjectFolderWatch watch;
        watch.setPaths({mount + u"/a"_s, mount + u"/b"_s});
        ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() == 2; }));
    }
    HangShim::release();
    ASSERT_TRUE(FolderLanes::waitForDone(10000));
    TestWait::spin(100);
}

// The issue and version windows of a project on the hung mount open and keep turning; once the mount
// answers (the folder is not there) both say so.
TEST(HungProjectFolder, TheIssueAndVersionWindowsOfAHungProjectStayLive)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString hung = mount + u"/web"_s;
    FaultRuntime f(home.path());
    ASSERT_TRUE(f.writeCatalog({{u"web"_s, hung, {}, {}}}));
    const ShortInterval interval;
    HeldMount held(mount);
    Runtime& runtime = f.make();
    IssueTrackerView issues(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(),
                            u"web"_s, f.preferences.get());
    issues.resize(900, 600);
    issues.show();
    VersionPanelView version(hung, VersionRequester::none(), 0, std::nullopt, f.preferences.get());
    version.resize(720, 600);
    version.show();
    // Drawn once; from here on the loop is measured while every call into the folder waits.
    TestWait::spin(200);
    const LoopGapProbe probe;
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
    TestWait::spin(1500);
    EXPECT_LT(probe.longestGapMs(), 1000);

    HangShim::release();
    const QString missing = u"프로젝트 폴더를 찾을 수 없어요"_s;
    const auto says = [&](QWidget* content) {
        const auto* told = content ? qobject_cast<ContentUnavailableView*>(content) : nullptr;
        if (!told && content)
            told = content->findChild<ContentUnavailableView*>();
        return told && told->title() == missing;
    };
    EXPECT_TRUE(TestWait::until([&] { return says(issues.body()->currentContent()); }));
    EXPECT_TRUE(TestWait::until([&] { return says(version.currentContent()); }));
}

// The main window's sidebar with one project on the hung mount among others: the window keeps turning, the
// other project's row is marked when its folder goes, and the hung one is marked once the mount answers.
TEST(HungProjectFolder, TheSidebarStaysLiveAndMarksOnlyTheRowsWhoseFolderChanged)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString hung = mount + u"/web"_s;
    const QString api = home.path() + u"/api"_s;
    const QString docs = home.path() + u"/docs"_s;
    QDir().mkpath(api);
    QDir().mkpath(docs);
    FaultRuntime f(home.path());
    ASSERT_TRUE(
        f.writeCatalog({{u"web"_s, hung, {}, {}}, {u"api"_s, api, {}, {}}, {u"docs"_s, docs, {}, {}}}));
    const ShortInterval interval;
    HeldMount held(mount);
    Runtime& runtime = f.make();
    runtime.projectService().loadCatalog();
    const LoopGapProbe probe;
    SidebarView sidebar(runtime.projectService(), runtime.windowTracker(), {});
    sidebar.resize(260, 500);
    sidebar.show();
    ASSERT_EQ(sidebar.rows().size(), 3);
    ProjectRow* web = sidebar.row(u"web"_s);
    ProjectRow* apiRow = sidebar.row(u"api"_s);
    ProjectRow* docsRow = sidebar.row(u"docs"_s);
    ASSERT_TRUE(web && apiRow && docsRow);

    // A row draws itself again only when its answer changed: count the paints of the rows left alone.
    int docsPaints = 0;
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } counter(docsPaints);
    TestWait::spin(300);
    docsRow->installEventFilter(&counter);

    ASSERT_TRUE(QDir().rename(api, api + u".moved"_s));
    ASSERT_TRUE(TestWait::until([&] { return apiRow->folderMark()->isVisible(); }));
    EXPECT_FALSE(web->folderMark()->isVisible());
    TestWait::spin(500);
    EXPECT_EQ(docsPaints, 0) << "a check that changes nothing redraws no row";
    EXPECT_LT(probe.longestGapMs(), 1000);

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return web->folderMark()->isVisible(); }));
    EXPECT_EQ(web->folderProblem(), (ProjectFolder::Problem{Kind::missing, hung}));
    EXPECT_FALSE(docsRow->folderMark()->isVisible());
}

// "프로젝트 추가" with a folder on the hung mount: the window keeps turning while the folder is looked at,
// choosing it again meanwhile asks nothing more of the mount, and once the mount answers the folder is added
// (it is there) or refused with its reason (it is not).
TEST(HungProjectFolder, AFolderChosenToAddOnAHungMountIsAddedOrRefusedOnceTheMountAnswers)
{
    const struct {
        const char* name;
        bool there;
    } cases[] = {{"a folder that is there", true}, {"a folder that is gone", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowBesideAHungMount w(c.there);
        const QString& chosen = w.chosen;
        FaultRuntime& f = w.f;
        Runtime& runtime = w.runtime;
        ContentView& view = w.view;
        DialogAnswers& dialogs = w.dialogs;

        const LoopGapProbe probe;
        dialogs.answerFolder(chosen);
        view.addProject();
        ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
        TestWait::spin(300);
        const int calls = HangShim::heldCalls();
        dialogs.answerFolder(chosen);
        view.addProject();
        TestWait::spin(1200);
        EXPECT_LT(probe.longestGapMs(), 1000);
        EXPECT_TRUE(view.addingProject());
        EXPECT_EQ(HangShim::heldCalls(), calls) << "the folder is not looked at a second time meanwhile";
        EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty());

        HangShim::release();
        ASSERT_TRUE(TestWait::until([&] { return !view.addingProject(); }));
        const QList<ProjectCatalogEntry> entries = runtime.projectService().catalogEntries();
        if (c.there) {
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries.first().alias, u"웹"_s);
            EXPECT_EQ(entries.first().path, chosen);
            EXPECT_NE(view.sidebar()->row(u"웹"_s), nullptr);
            EXPECT_TRUE(f.alerts.isEmpty()) << f.alerts.join(u" | "_s).toStdString();
        } else {
            EXPECT_TRUE(entries.isEmpty());
            ASSERT_EQ(f.alerts.size(), 1);
            EXPECT_TRUE(
                f.alerts.first().startsWith(u"프로젝트를 추가할 수 없어요\n폴더를 찾을 수 없어요: "_s))
                << f.alerts.first().toStdString();
        }
    }
}

// A mount that does not answer for longer than the window waits: the user is told, in Korean, which folder
// does not answer, once; choosing it again says so again at once without asking the mount; when the mount
// answers at last, the project is added as chosen.
TEST(HungProjectFolder, AFolderChosenToAddThatDoesNotAnswerIsSaidSoAndAddedWhenItAnswers)
{
    WindowBesideAHungMount w;
    const QString& chosen = w.chosen;
    FaultRuntime& f = w.f;
    Runtime& runtime = w.runtime;
    ContentView& view = w.view;
    DialogAnswers& dialogs = w.dialogs;

    const QString notAnswering = u"폴더가 응답하지 않아요\n‘"_s + chosen + u"’ 폴더가 응답하지 않습니다."_s;
    dialogs.answerFolder(chosen);
    view.addProject();
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
    TestWait::spin(1000);
    EXPECT_TRUE(f.alerts.isEmpty()) << "nothing is said while the folder may still answer";
    ASSERT_TRUE(TestWait::until([&] { return !f.alerts.isEmpty(); },
                                ContentView::folderAnswerWaitMs + TestWait::defaultTimeoutMs));
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_TRUE(f.alerts.first().startsWith(notAnswering)) << f.alerts.first().toStdString();
    TestWait::spin(500);
    EXPECT_EQ(f.alerts.size(), 1) << "said once";

    const int calls = HangShim::heldCalls();
    dialogs.answerFolder(chosen);
    view.addProject();
    ASSERT_EQ(f.alerts.size(), 2) << "a second choice of the folder is answered at once";
    EXPECT_TRUE(f.alerts.last().startsWith(notAnswering));
    EXPECT_EQ(HangShim::heldCalls(), calls);
    EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty());

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return !view.addingProject(); }));
    const QList<ProjectCatalogEntry> entries = runtime.projectService().catalogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().path, chosen);
    EXPECT_NE(view.sidebar()->row(u"웹"_s), nullptr);
    EXPECT_EQ(f.alerts.size(), 2);
}

// Ctrl+V of a file copied from the hung mount: the window keeps turning and takes typing, the paste neither
// turns into the clipboard's text nor asks the mount again when pressed twice; once the mount answers, the
// file that is there is attached and named, and one that is gone is said to be unattachable.
TEST(HungProjectFolder, AFilePastedFromAHungMountIsAttachedOnceTheMountAnswers)
{
    const struct {
        const char* name;
        bool there;
        const char16_t* announced;
    } cases[] = {{"a file that is there", true, u"첨부됨: 메모.txt"},
                 {"a file that is gone", false, u"첨부할 수 없는 파일입니다"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString mount = home.path() + u"/nfs"_s;
        const QString file = mount + u"/메모.txt"_s;
        QDir().mkpath(mount);
        if (c.there)
            home.writeFile(u"nfs/메모.txt"_s, "x");
        const QString project = home.path() + u"/proj"_s;
        QDir().mkpath(project);
        ProjectChat chat(QUuid::createUuid(), u"proj"_s, project, u""_s, std::nullopt);
        QWidget window;
        auto* composer = new MessageComposer(nullptr, nullptr, &chat, true, &window);
        (new QVBoxLayout(&window))->addWidget(composer);
        window.resize(760, 220);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        SendKeyTextView* text = composer->editor()->textView();
        text->setFocus();
        auto* copied = new QMimeData;
        copied->setUrls({QUrl::fromLocalFile(file)});
        copied->setText(file);
        QApplication::clipboard()->setMimeData(copied);
        HeldMount held(mount);

        const LoopGapProbe probe;
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
        TestWait::spin(300);
        const int calls = HangShim::heldCalls();
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(text, u"hi"_s);
        TestWait::spin(1000);
        EXPECT_LT(probe.longestGapMs(), 1000);
        EXPECT_EQ(HangShim::heldCalls(), calls) << "the file is not looked at a second time meanwhile";
        EXPECT_TRUE(chat.attachments().isEmpty());
        EXPECT_EQ(text->toPlainText(), u"hi"_s) << "the paste waits for its file rather than pasting text";

        HangShim::release();
        ASSERT_TRUE(TestWait::until([&] {
            return composer->lastAnnouncement() == QString::fromUtf16(c.announced);
        })) << composer->lastAnnouncement().toStdString();
        EXPECT_EQ(chat.attachments(), c.there ? QStringList{file} : QStringList{});
        EXPECT_EQ(text->toPlainText(), u"hi"_s);
    }
}

// A folder whose check stays out is told as not answering after a while, and as what it is once it answers.
TEST(HungProjectFolder, AFolderWhoseCheckStaysOutIsToldAsNotAnsweringUntilItAnswers)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString hung = mount + u"/web"_s;
    QDir().mkpath(hung);
    const ShortInterval interval;
    const int after = std::exchange(ProjectFolder::notAnsweringAfterMs(), 300);
    HeldMount held(mount);
    ProjectFolderWatch watch;
    QSignalSpy changes(&watch, &ProjectFolderWatch::changed);
    watch.setPaths({hung});
    ASSERT_TRUE(TestWait::until([&] { return watch.problem(hung).has_value(); }));
    EXPECT_EQ(watch.problem(hung), (ProjectFolder::Problem{Kind::notAnswering, hung}));
    EXPECT_EQ(watch.problem(hung)->title(), u"프로젝트 폴더가 응답하지 않아요"_s);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(HangShim::heldCalls(), 1) << "the folder is not asked again meanwhile";

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return !watch.problem(hung).has_value(); }));
    EXPECT_EQ(changes.count(), 2);
    ProjectFolder::notAnsweringAfterMs() = after;
}

// "이슈 관리 시작하기" for a project on a mount that stopped answering: the sheet closes, the window keeps
// turning, and after a while the user is told the folder does not answer; once it answers, the issue folder
// is made and set as the project's.
TEST(HungProjectFolder, StartingIssueManagementInAHungFolderSaysSoAndFinishesWhenItAnswers)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    QDir().mkpath(project);
    FaultRuntime f(home.path());
    ASSERT_TRUE(f.writeCatalog({{u"web"_s, project, {}, {}}}));
    Runtime& runtime = f.make();
    DialogAnswers dialogs;
    IssueTrackerView issues(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(),
                            u"web"_s, f.preferences.get());
    issues.resize(900, 600);
    issues.show();
    TestWait::spin(200);
    const int after = std::exchange(ProjectFolder::notAnsweringAfterMs(), 500);
    HeldMount held(mount);

    const LoopGapProbe probe;
    issues.body()->startIssueManagement(u"WEB"_s);
    ASSERT_TRUE(TestWait::until([&] { return !dialogs.asked.empty(); }));
    EXPECT_LT(probe.longestGapMs(), 1000);
    EXPECT_EQ(dialogs.asked.front().message.title, u"폴더가 응답하지 않아요"_s);
    EXPECT_TRUE(dialogs.asked.front().message.text.contains(project));
    EXPECT_TRUE(issues.body()->issueManagementStarting());

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return !issues.body()->issueManagementStarting(); }));
    EXPECT_TRUE(QFileInfo(project + u"/issues/README.md"_s).isFile());
    ProjectFolder::notAnsweringAfterMs() = after;
}

// "새 이슈" in a project whose mount stopped answering: the sheet opens from the list last read and the
// window keeps turning while the press waits for the folder, its create buttons off; after a while the
// sheet says the folder does not answer, with what was typed still in it. Once the folder answers, the file
// is made, audited and counted once, the sheet closes and the issue opens; a sheet cancelled meanwhile makes
// nothing.
TEST(HungProjectFolder, ANewIssueInAHungFolderSaysSoAndIsMadeWhenTheFolderAnswers)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while waiting" : "waited for");
        IssueWindowOnAMount w;
        const QString& folder = w.folder;
        FaultRuntime& f = w.f;
        const RecordedUsage usage;
        IssueTrackerBody* body = w.issues->body();
        ASSERT_TRUE(TestWait::until([&] { return body->store().items().size() == 1; }));
        const QString& mount = w.mount;
        const NotAnsweringAfter shortly(500);
        HeldMount held(mount);
        const LetGoAfter failsafe(15000);

        const LoopGapProbe probe;
        QTest::mouseClick(body->header()->newIssueButton(), Qt::LeftButton);
        QPointer<IssueCreateSheet> sheet = body->createSheet();
        ASSERT_TRUE(sheet);
        QTest::keyClicks(sheet->titleField(), u"Password reset"_s);
        const QString made = folder + u'/' + sheet->fileNamePreview()->text();
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        ASSERT_TRUE(sheet && sheet->isVisible());
        EXPECT_FALSE(sheet->createButton()->isEnabled());
        EXPECT_FALSE(sheet->handoffButton()->isEnabled());
        const auto saysSo = [&] {
            if (!sheet)
                return false;
            for (const QLabel* label : sheet->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(u"폴더가 응답하지 않아요"_s))
                    return true;
            return false;
        };
        ASSERT_TRUE(TestWait::until(saysSo));
        EXPECT_LT(probe.longestGapMs(), 1000);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->titleField()->text(), u"Password reset"_s);
        EXPECT_FALSE(sheet->createButton()->isEnabled());
        EXPECT_FALSE(f.auditLines().join(u'\n').contains(u"issue created"_s));
        // Return again meanwhile asks for no second file.
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        if (cancelled)
            QTest::keyClick(sheet, Qt::Key_Escape);

        HangShim::release();
        ASSERT_TRUE(FolderLanes::waitForDone(10000));
        ASSERT_TRUE(TestWait::until([&] { return !sheet || !sheet->isVisible(); }));
        const bool there = std::async(std::launch::async, [&] { return QFileInfo::exists(made); }).get();
        const QStringList lines = f.auditLines();
        if (cancelled) {
            TestWait::spin(300);
            EXPECT_FALSE(there);
            EXPECT_FALSE(lines.join(u'\n').contains(u"issue created"_s));
            EXPECT_EQ(usage.count(u"issue_created"_s), 0);
        } else {
            EXPECT_TRUE(there);
            EXPECT_EQ(lines.count(u"info\tissue created: "_s + made.section(u'/', -1) + u" (web)"_s), 1)
                << lines.join(u'\n').toStdString();
            EXPECT_EQ(usage.count(u"issue_created"_s), 1);
            EXPECT_TRUE(TestWait::until([&] { return body->detail() == IssueDetail::issue(made); }));
            EXPECT_EQ(std::ranges::count(body->store().items(), made, &IssueItem::path), 1);
        }
        const QStringList files = std::async(std::launch::async, [&] {
                                      return QDir(folder).entryList({u"*.md"_s}, QDir::Files);
                                  }).get();
        EXPECT_EQ(files.size(), cancelled ? 3 : 4) << files.join(u", "_s).toStdString();
    }
}

// "새 이슈" in the whole application while the mount of "web" does not answer, typed and sent with Return:
// the window keeps turning, the sheet says the folder does not answer after the same while the folder
// setup waits, with the title still in it, the other project's new issue is made meanwhile, and the quit
// does not wait for the mount.
TEST(HungProjectFolder, ANewIssueInAHungFolderHoldsUpNeitherTheWindowNorTheOtherProjectNorTheQuit)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString web = mount + u"/web"_s;
    const QString api = home.path() + u"/api"_s;
    home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                   "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    home.writeFile(u"api/issues/A-001-first.md"_s,
                   "# A-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    DialogAnswers dialogs;
    auto app = std::make_unique<DrovikApp>();
    Runtime& runtime = app->delegate().runtime();
    runtime.presentAlert = [](const QString&, const QString&, const QStringList&) { return 0; };
    app->launch();
    runtime.projectService().upsertCatalogEntry({u"web"_s, web, {}, std::nullopt});
    runtime.projectService().upsertCatalogEntry({u"api"_s, api, {}, std::nullopt});
    PreferencesIssuePrefsStore prefs(runtime.preferences());
    IssueFolderPreference::setFolder(web + u"/issues"_s, web, prefs);
    IssueFolderPreference::setFolder(api + u"/issues"_s, api, prefs);
    WindowRegistry& windows = app->scenes().windows();
    const auto issueWindow = [&](const QString& alias) -> IssueTrackerBody* {
        QWidget* window = windows.window(WindowId::issues(), alias);
        return window ? window->findChild<IssueTrackerBody*>() : nullptr;
    };
    const auto listed = [&](const QString& alias, qsizetype count) {
        return TestWait::until(
            [&] { return issueWindow(alias) && issueWindow(alias)->store().items().size() == count; });
    };
    const auto newIssue = [&](IssueTrackerBody* body, const QString& title) -> QPointer<IssueCreateSheet> {
        QTest::mouseClick(body->header()->newIssueButton(), Qt::LeftButton);
        IssueCreateSheet* sheet = body->createSheet();
        if (!sheet)
            return nullptr;
        QTest::keyClicks(sheet->titleField(), title);
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        return sheet;
    };
    windows.openWindow(WindowId::issues(), u"web"_s);
    ASSERT_TRUE(listed(u"web"_s, 1));

    HeldMount held(mount);
    const LetGoAfter failsafe(20000);
    const LoopGapProbe probe;
    const QPointer<IssueCreateSheet> waiting = newIssue(issueWindow(u"web"_s), u"Login page"_s);
    ASSERT_TRUE(waiting);
    const auto saysSo = [&] {
        if (!waiting)
            return false;
        for (const QLabel* label : waiting->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(u"폴더가 응답하지 않아요"_s))
                return true;
        return false;
    };
    TestWait::spin(ProjectFolder::notAnsweringAfterMs() - 1000);
    EXPECT_FALSE(saysSo()) << "nothing is said while the folder may still answer";
    ASSERT_TRUE(TestWait::until(saysSo));
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->titleField()->text(), u"Login page"_s);
    EXPECT_FALSE(waiting->createButton()->isEnabled());

    // The other project's issue is made meanwhile, and listed.
    windows.openWindow(WindowId::issues(), u"api"_s);
    ASSERT_TRUE(listed(u"api"_s, 1));
    const QPointer<IssueCreateSheet> other = newIssue(issueWindow(u"api"_s), u"Rate limit"_s);
    ASSERT_TRUE(other);
    const QString made = api + u"/issues/"_s + other->fileNamePreview()->text();
    ASSERT_TRUE(TestWait::until([&] { return !other; }));
    EXPECT_TRUE(listed(u"api"_s, 2));
    EXPECT_TRUE(QFileInfo(made).isFile());
    EXPECT_LT(probe.longestGapMs(), 1000);
    EXPECT_TRUE(waiting && waiting->isVisible());

    // The quit neither waits for the mount nor leaves Qt's own pool with work the end of the process waits
    // for.
    QElapsedTimer quitting;
    quitting.start();
    AppLoop::quitFromTheTray(*app);
    app.reset();
    EXPECT_LT(quitting.elapsed(), 5000);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(1000));
    HangShim::release();
    EXPECT_TRUE(FolderLanes::waitForDone(10000));
}

// "보드 맞추기…" while the mount does not answer: the window keeps turning, the user is told the folder does
// not answer, and the sheet opens over the board once it does.
TEST(HungProjectFolder, TheBoardSyncOfAHungFolderSaysSoAndOpensOnceTheFolderAnswers)
{
    IssueWindowOnAMount w;
    IssueTrackerBody* body = w.issues->body();
    ASSERT_TRUE(
        TestWait::until([&] { return body->store().items().size() == 1 && !body->store().isLoading(); }));
    const NotAnsweringAfter shortly(500);
    HeldMount held(w.mount);
    const LetGoAfter failsafe(15000);

    const LoopGapProbe probe;
    QTest::mouseClick(body->header()->boardSyncButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until(
        [&] { return body->writeError().value_or(QString()).contains(u"폴더가 응답하지 않아요"_s); }));
    EXPECT_LT(probe.longestGapMs(), 1000);
    EXPECT_EQ(body->boardSyncSheet(), nullptr);
    // A second press meanwhile asks the mount nothing more.
    QTest::mouseClick(body->header()->boardSyncButton(), Qt::LeftButton);

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return body->boardSyncSheet() != nullptr; }));
    EXPECT_TRUE(body->boardSyncSheet()->isVisible());
    EXPECT_FALSE(body->writeError()) << "the word that the folder does not answer stays after it answered";
    body->boardSyncSheet()->reject();
    TestWait::spin(200);
    EXPECT_EQ(body->boardSyncSheet(), nullptr) << "one sheet for the two presses";
}

// A write held by a mount that stopped answering holds up the writes of no other file: among them one whose
// name a table of shared locks would have put under the same lock as the held file.
TEST(HungProjectFolder, AWriteHeldByAHungMountHoldsUpNoWriteOfAnotherFile)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString held = mount + u"/web/issues/W-1.md"_s;
    home.writeFile(u"nfs/web/issues/W-1.md"_s, "# W-1\n");
    QDir().mkpath(home.path() + u"/api/issues"_s);
    QStringList others;
    for (int n = 0; others.size() < 3; ++n) {
        const QString path = home.path() + u"/api/issues/A-%1.md"_s.arg(n);
        if (qHash(path) % 64 == qHash(held) % 64)
            others.append(path);
    }
    HeldMount hold(mount);
    const LetGoAfter failsafe(15000);
    std::thread stuck([&] {
        (void)MarkdownFileWriter::write(held, "# W-1 바뀜\n", MarkdownFileWriter::WriteMode::atomic);
    });
    const auto release = qScopeGuard([&] {
        HangShim::release();
        stuck.join();
    });
    // The write takes its file's lock before its first call into the folder: once that call waits on the
    // mount, the held write holds the lock.
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; })) << "the write was never held";

    for (const QString& path : std::as_const(others)) {
        auto written = std::async(std::launch::async, [&] {
            return MarkdownFileWriter::write(path, "# A\n", MarkdownFileWriter::WriteMode::atomic)
                .has_value();
        });
        ASSERT_EQ(written.wait_for(std::chrono::seconds(3)), std::future_status::ready)
            << path.toStdString() << " waited for the held write";
        EXPECT_TRUE(written.get());
    }
}
