// A project folder on a mount that stopped answering (HangShim): every file call below it waits until the
// test lets it go. The window keeps turning, the other projects are still checked, a hung folder is not
// asked again while its first check is out, and its answer comes in once the mount answers.

#include "FaultRuntime.h"
#include "support/NotAnsweringAfter.h"
#include "support/shims/HangShim.h"
#include "support/shims/LetGoAfter.h"

#include <agent/session/ProjectChat.h>
#include <app/AppDelegate.h>
#include <app/AppLoop.h>
#include <app/DrovikApp.h>
#include <core/prefs/Preferences.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/projects/ProjectFolder.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/MarkdownFileWriter.h>
#include <markdown/UnsavedEdits.h>
#include <runtime/ProjectService.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleGate.h>
#include <runtime/schedules/ScheduleStore.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetail.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/OwnFileChooser.h>
#include <ui/markdown/DocumentRescueStrip.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListModel.h>
#include <ui/schedules/ScheduleRow.h>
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

#include <support/ChooserChildren.h>
#include <support/ClockGuard.h>
#include <support/DialogAnswers.h>
#include <support/FakeClaude.h>
#include <support/FileAnswer.h>
#include <support/LoopWorkProbe.h>
#include <support/OwnFileCalls.h>
#include <support/PortalStandIn.h>
#include <support/RecordedUsage.h>
#include <support/Schedules.h>
#include <support/StoredSchedules.h>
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
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stop_token>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
        EXPECT_TRUE(TestWait::laidOut(&view));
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

struct ShortInterval {
    ShortInterval() { ProjectFolderWatch::startingIntervalMs() = 50; }
    ~ShortInterval() { ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs; }
};

// The issue window of "web", whose folder lies on the mount "nfs", over one issue, its rules and a board.
struct IssueWindowOnAMount {
    // The window opens at once, unless the test first slows or stops the mount, then calls open().
    explicit IssueWindowOnAMount(bool openLater = false)
    {
        home.writeFile(u"nfs/web/issues/README.md"_s, "# 규칙\n");
        home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                       "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
        home.writeFile(
            u"nfs/web/issues/BOARD.md"_s,
            "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| W-001 | 처음 | `todo` |\n");
        f.writeCatalog({{u"web"_s, project, {}, {}}});
        runtime = &f.make();
        PreferencesIssuePrefsStore prefs(*f.preferences);
        IssueFolderPreference::setFolder(folder, project, prefs);
        if (!openLater)
            open();
    }
    void open()
    {
        issues.emplace(runtime->projectService(), runtime->windowTracker(), runtime->auditLogger(), u"web"_s,
                       f.preferences.get());
        issues->resize(900, 600);
        issues->show();
    }
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    const QString folder = project + u"/issues"_s;
    FaultRuntime f{home.path()};
    Runtime* runtime = nullptr;
    DialogAnswers dialogs;
    std::optional<IssueTrackerView> issues;
};

// Opens the issue at `path` in `body`'s pane, in the editor once its text is read; null when it does not
// come.
QPlainTextEdit* editIssue(IssueTrackerBody* body, const QString& path, QPointer<IssueDetailView>& pane)
{
    body->setDetail(IssueDetail::issue(path));
    pane = body->detailView();
    if (!pane ||
        !TestWait::until([&] { return pane && pane->isVisible() && pane->document()->everReadFromDisk(); }))
        return nullptr;
    if (pane->body()->form() != MarkdownEditorBody::Form::editor)
        pane->modeButton()->click();
    return pane->body()->editor();
}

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
    const LoopWorkProbe probe;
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
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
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
    ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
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
    ASSERT_TRUE(TestWait::laidOut(&issues));
    ASSERT_TRUE(TestWait::laidOut(&version));
    const LoopWorkProbe probe;
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
    TestWait::spin(1500);
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();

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
    const LoopWorkProbe probe;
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
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();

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

        const LoopWorkProbe probe;
        dialogs.answerFolder(chosen);
        view.addProject();
        ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
        TestWait::spin(300);
        const int calls = HangShim::heldCalls();
        dialogs.answerFolder(chosen);
        view.addProject();
        TestWait::spin(1200);
        EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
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

    // The sheets that said the folder does not answer.
    const auto told = [&] {
        QList<MessageQuestion> sheets;
        for (const DialogAnswers::Asked& asked : dialogs.asked)
            if (asked.kind == DialogAnswers::Kind::sheet &&
                asked.message.title == u"폴더가 응답하지 않아요"_s)
                sheets.append(asked.message);
        return sheets;
    };
    const auto namesTheFolder = [&](const MessageQuestion& sheet) {
        return sheet.text.contains(u"‘"_s + chosen + u"’ 폴더가 응답하지 않습니다."_s) &&
               sheet.text.contains(u"폴더가 응답하면 그때 프로젝트로 추가됩니다."_s);
    };
    dialogs.answerFolder(chosen);
    view.addProject();
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
    TestWait::spin(1000);
    EXPECT_TRUE(told().isEmpty()) << "nothing is said while the folder may still answer";
    ASSERT_TRUE(TestWait::until([&] { return !told().isEmpty(); },
                                ProjectFolder::notAnsweringAfterMs() + TestWait::defaultTimeoutMs));
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(namesTheFolder(told().first())) << told().first().text.toStdString();
    TestWait::spin(500);
    EXPECT_EQ(told().size(), 1) << "said once";

    const int calls = HangShim::heldCalls();
    dialogs.answerFolder(chosen);
    view.addProject();
    ASSERT_EQ(told().size(), 2) << "a second choice of the folder is answered at once";
    EXPECT_TRUE(namesTheFolder(told().last()));
    EXPECT_EQ(HangShim::heldCalls(), calls);
    EXPECT_TRUE(runtime.projectService().catalogEntries().isEmpty());

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return !view.addingProject(); }));
    const QList<ProjectCatalogEntry> entries = runtime.projectService().catalogEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().path, chosen);
    EXPECT_NE(view.sidebar()->row(u"웹"_s), nullptr);
    EXPECT_EQ(told().size(), 2);
    EXPECT_TRUE(f.alerts.isEmpty()) << f.alerts.join(u" | "_s).toStdString();
}

// "프로젝트 추가" through the desktop's chooser, of a folder on a mount: one over a slow link that answers
// each call is added without a word however long its looks take together; one that stopped is told once a
// call into it has gone the shared measure unanswered, and the word goes by itself once the mount answers
// and the project is added. The window keeps turning throughout.
TEST(HungProjectFolder, AProjectAddedThroughTheChooserIsToldAsWaitingOnlyWhileItsMountIsSilent)
{
    const struct {
        const char* name;
        bool stopped;
    } cases[] = {{"a mount over a slow link", false}, {"a mount that stopped", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowBesideAHungMount w;
        HangShim::release();
        // The real sheets, which the window takes back itself, and the desktop's chooser.
        Dialogs::install(nullptr);
        PortalStandIn portal;
        ASSERT_EQ(portal.problem().toStdString(), "");
        portal.answerNext(QStringList{w.chosen});
        const NotAnsweringAfter measure(1000);
        if (c.stopped)
            HangShim::hold(QFile::encodeName(w.mount).constData());
        else
            HangShim::slow(QFile::encodeName(w.mount).constData(), 400);
        const LetGoAfter failsafe(20000);
        const auto sheet = [&]() -> QMessageBox* {
            for (QMessageBox* box : w.view.findChildren<QMessageBox*>())
                if (box->isVisible() && box->windowTitle() == u"폴더가 응답하지 않아요"_s)
                    return box;
            return nullptr;
        };
        bool wasTold = false;

        const LoopWorkProbe probe;
        w.view.addProject();
        ASSERT_TRUE(TestWait::until([&] { return w.view.addingProject(); }));
        ASSERT_TRUE(TestWait::until([&] {
            wasTold = wasTold || sheet() != nullptr;
            return c.stopped ? sheet() != nullptr : !w.view.addingProject();
        }));
        if (c.stopped) {
            EXPECT_TRUE(sheet()->text().contains(w.chosen)) << sheet()->text().toStdString();
            HangShim::release();
            ASSERT_TRUE(TestWait::until([&] { return !w.view.addingProject(); }));
            EXPECT_TRUE(TestWait::until([&] { return sheet() == nullptr; }))
                << "the word that the folder does not answer stays after the project was added";
        } else {
            EXPECT_GE(HangShim::heldCalls(), 4) << "the looks took longer than the measure together";
            EXPECT_FALSE(wasTold) << "a slow folder that answers was told as not answering";
        }
        EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
        const QList<ProjectCatalogEntry> entries = w.runtime.projectService().catalogEntries();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().path, w.chosen);
        EXPECT_TRUE(w.f.alerts.isEmpty()) << w.f.alerts.join(u" | "_s).toStdString();
    }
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

        const LoopWorkProbe probe;
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
        TestWait::spin(300);
        const int calls = HangShim::heldCalls();
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(text, u"hi"_s);
        TestWait::spin(1000);
        EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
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

// A file chosen through "파일 첨부", or pasted, from a folder on a mount that stopped answering: once the
// folder has been silent for the shared measure the composer names it and shows the file as waiting, and
// when the mount answers the file is attached and the waiting chip goes.
TEST(HungProjectFolder, AnAttachmentFromAStoppedFolderIsNamedUntilItAnswers)
{
    const struct {
        const char* name;
        bool pasted;
    } cases[] = {{"chosen", false}, {"pasted", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        DialogAnswers dialogs;
        const QString mount = home.path() + u"/nfs"_s;
        const QString file = mount + u"/메모.txt"_s;
        home.writeFile(u"nfs/메모.txt"_s, "x");
        const QString project = home.path() + u"/proj"_s;
        QDir().mkpath(project);
        const NotAnsweringAfter shortly(400);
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
        if (c.pasted) {
            auto* copied = new QMimeData;
            copied->setUrls({QUrl::fromLocalFile(file)});
            QApplication::clipboard()->setMimeData(copied);
        } else {
            dialogs.answerFiles({file});
        }
        HeldMount held(mount);

        if (c.pasted)
            QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        else
            QTest::mouseClick(composer->attachButton(), Qt::LeftButton);
        const QString named = MessageComposer::notAnsweringText(mount) + u": 메모.txt"_s;
        ASSERT_TRUE(TestWait::until([&] { return composer->lastAnnouncement() == named; }))
            << composer->lastAnnouncement().toStdString();
        QWidget* waiting = composer->waitingChip(file);
        ASSERT_TRUE(waiting);
        EXPECT_TRUE(TestWait::until([&] { return waiting->isVisible(); }));
        EXPECT_TRUE(waiting->toolTip().contains(MessageComposer::notAnsweringText(mount)));
        EXPECT_TRUE(chat.attachments().isEmpty());
        // The waiting chip as it is drawn, when pictures are asked for (outside the work tree).
        if (const QString gallery = qEnvironmentVariable("VORN_GALLERY_DIR");
            !gallery.isEmpty() && c.pasted) {
            QDir().mkpath(gallery);
            EXPECT_TRUE(window.grab().save(QDir(gallery).filePath(u"composer-waiting-attachment.png"_s)));
        }

        HangShim::release();
        ASSERT_TRUE(TestWait::until([&] { return composer->lastAnnouncement() == u"첨부됨: 메모.txt"_s; }))
            << composer->lastAnnouncement().toStdString();
        EXPECT_EQ(chat.attachments(), QStringList{file});
        EXPECT_FALSE(composer->waitingChip(file));
        EXPECT_TRUE(composer->chip(file));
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
    ASSERT_TRUE(TestWait::until([&] { return issues.body() && !issues.body()->store().isLoading(); }));
    ASSERT_TRUE(TestWait::laidOut(&issues));
    const int after = std::exchange(ProjectFolder::notAnsweringAfterMs(), 500);
    HeldMount held(mount);

    const LoopWorkProbe probe;
    issues.body()->startIssueManagement(u"WEB"_s);
    ASSERT_TRUE(TestWait::until([&] { return !dialogs.asked.empty(); }));
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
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

        const LoopWorkProbe probe;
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
        EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->titleField()->text(), u"Password reset"_s);
        EXPECT_FALSE(sheet->createButton()->isEnabled());
        EXPECT_FALSE(f.auditLines().join(u'\n').contains(u"issue created"_s));
        // Return again meanwhile asks for no second file.
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        if (cancelled)
            QTest::keyClick(sheet, Qt::Key_Escape);

        HangShim::release();
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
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
    // Well after the pool's deadline at the quit, however long a busy machine takes to get there.
    const LetGoAfter failsafe(60000);
    const LoopWorkProbe probe;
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
    // Well inside the while the folder may go unanswered, counted from its first held call as the window
    // counts it; a busy machine may notice that call late.
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
    TestWait::spin(ProjectFolder::notAnsweringAfterMs() - 2000);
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
    {
        const OwnFileCalls own;
        EXPECT_TRUE(QFileInfo(made).isFile());
    }
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    EXPECT_TRUE(waiting && waiting->isVisible());

    // The quit neither waits for the mount nor leaves Qt's own pool with work the end of the process waits
    // for. What the main thread waits during it is measured: a wait for the mount would last until the mount
    // is let go. The pool's deadline is only a bound for a job caught in the mount, which stays held.
    const LoopWorkProbe::Span quitting;
    AppLoop::quitFromTheTray(*app);
    app.reset();
    EXPECT_LT(quitting.waitedMs(), 5000) << "CPU " << quitting.cpuMs() << " ms";
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    HangShim::release();
    EXPECT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
}

// A quit while an issue typed into waits for its stopped mount: the edits are kept aside and asked about,
// "보관하고 닫기" ends vorn, and once the mount answers the flush that waited for it writes nothing: the
// file, and the other name it has (a hard link, which a write would change in place), stay as they were, and
// the kept copy is there to be offered.
TEST(HungProjectFolder, TheQuitsCopyOfEditsOnAStoppedMountIsKeptNotWritten)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString web = mount + u"/web"_s;
    const QString path = home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                                        "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    const QString other = mount + u"/W-001-link.md"_s;
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const QByteArray before = TempHome::readFile(path);
    DialogAnswers dialogs;
    auto app = std::make_unique<DrovikApp>();
    Runtime& runtime = app->delegate().runtime();
    runtime.presentAlert = [](const QString&, const QString&, const QStringList&) { return 0; };
    app->launch();
    runtime.projectService().upsertCatalogEntry({u"web"_s, web, {}, std::nullopt});
    {
        PreferencesIssuePrefsStore prefs(runtime.preferences());
        IssueFolderPreference::setFolder(web + u"/issues"_s, web, prefs);
    }
    WindowRegistry& windows = app->scenes().windows();
    windows.openWindow(WindowId::issues(), u"web"_s);
    QWidget* window = windows.window(WindowId::issues(), u"web"_s);
    ASSERT_TRUE(window);
    IssueTrackerBody* body = window->findChild<IssueTrackerBody*>();
    ASSERT_TRUE(body);
    ASSERT_TRUE(
        TestWait::until([&] { return body->store().items().size() == 1 && !body->store().isLoading(); }));
    QPointer<IssueDetailView> pane;
    QPlainTextEdit* editor = editIssue(body, path, pane);
    ASSERT_NE(editor, nullptr);
    const NotAnsweringAfter shortly(500);
    HeldMount held(mount);
    const LetGoAfter failsafe(30000);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, u"- kept at the quit"_s);
    ASSERT_TRUE(TestWait::until([&] { return pane->document()->isStalled(); }));

    dialogs.press(u"보관하고 닫기"_s);
    AppLoop::quitFromTheTray(*app);
    app.reset();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.first().message.title, u"저장하지 못한 편집"_s);

    HangShim::release();
    ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
    EXPECT_EQ(TempHome::readFile(path), before);
    EXPECT_EQ(TempHome::readFile(other), before);
    const QList<UnsavedEdits::Copy> kept = UnsavedEdits::find(path, UnsavedEdits::folders());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.first().text.endsWith(u"- kept at the quit"_s));
    EXPECT_EQ(kept.first().base, QString::fromUtf8(before));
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

    const LoopWorkProbe probe;
    QTest::mouseClick(body->header()->boardSyncButton(), Qt::LeftButton);
    ASSERT_TRUE(TestWait::until(
        [&] { return body->writeError().value_or(QString()).contains(u"폴더가 응답하지 않습니다"_s); }));
    ASSERT_FALSE(w.dialogs.asked.isEmpty());
    EXPECT_EQ(w.dialogs.asked.last().message.title, u"폴더가 응답하지 않아요"_s);
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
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

// A project folder (a link here) that comes to be while its real path is being found: the folder's next look
// tells what was found from what is there now, and the path is resolved, not left unresolved for good.
TEST(HungProjectFolder, AFolderThatAppearsWhileItsRealPathIsFoundIsResolvedOnItsNextLook)
{
    TempHome home;
    const QString target = home.path() + u"/one"_s;
    const QString link = home.path() + u"/link"_s;
    QDir().mkpath(target);
    // Its identity is asked while the folder is not there yet, and answered once it is.
    HangShim::hold(QFile::encodeName(link).constData(), HangShim::Calls::statOnly);
    const LetGoAfter failsafe(50000);
    auto resolving = ProjectFolder::realPathLater(link);
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; })) << "the identity was never asked";
    ASSERT_TRUE(QFile::link(target, link));
    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return resolving.isFinished(); }));

    // The look the project's folder watch makes.
    (void)ProjectFolder::problem(link);
    const std::optional<ProjectFolder::KnownRealPath> known = ProjectFolder::knownResolution(link);
    EXPECT_TRUE(!known || known->resolved) << "left unresolved: " << known->real.toStdString();
    if (!known) {
        // Forgotten: the rows ask for it again.
        auto again = ProjectFolder::realPathLater(link);
        ASSERT_TRUE(TestWait::until([&] { return again.isFinished(); }));
    }
    EXPECT_EQ(ProjectFolder::knownRealPath(link).value_or(u"(none)"_s).toStdString(),
              QDir(target).canonicalPath().toStdString());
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
    // Before the shim lets a held call go by itself: a write that waited for the held one comes only once
    // the mount is let go, which the test then sees.
    const LetGoAfter failsafe(50000);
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
        ASSERT_EQ(written.wait_for(std::chrono::milliseconds(TestWait::childTimeoutMs)),
                  std::future_status::ready)
            << path.toStdString() << " waited for the held write";
        EXPECT_TRUE(written.get());
        ASSERT_TRUE(HangShim::holding())
            << path.toStdString() << " was written only once the mount was let go";
    }
}

// The issue folder on a mount over a slow link, or on one that stopped and answers later, and the user going
// back and forth between the issue window and another every moment, each return asking for the list again:
// while the first reading is out the window says it reads the folder (and, once a call into it has gone
// unanswered for a while, that it does not answer), never that no folder is chosen; the list shows once a
// reading comes back, however often the window asked meanwhile.
TEST(HungProjectFolder, TheListOfASlowFolderShowsWhileTheWindowComesAndGoes)
{
    const struct {
        const char* name;
        bool stopped;
    } cases[] = {{"a mount over a slow link", false}, {"a mount that stopped, then answers", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IssueWindowOnAMount w(true);
        const NotAnsweringAfter shortly(c.stopped ? 500 : 2000);
        if (c.stopped)
            HangShim::hold(QFile::encodeName(w.mount).constData());
        else
            HangShim::slow(QFile::encodeName(w.mount).constData(), 150);
        const auto letGo = qScopeGuard([] { HangShim::release(); });
        const LetGoAfter failsafe(20000);

        w.open();
        IssueTrackerView& issues = *w.issues;
        IssueTrackerBody* body = issues.body();
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        // What the window says instead of the list, looked at every moment.
        QStringList said;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            const auto* notice = body->currentContent()
                                     ? body->currentContent()->findChild<ContentUnavailableView*>()
                                     : nullptr;
            const QString title = notice && notice->isVisible() ? notice->title() : QString();
            if (!title.isEmpty() && said.value(said.size() - 1) != title)
                said << title;
        });
        look.start(20);
        int switches = 0;
        QTimer switching;
        QObject::connect(&switching, &QTimer::timeout, [&] {
            (++switches % 2 ? static_cast<QWidget&>(elsewhere) : static_cast<QWidget&>(issues))
                .activateWindow();
        });
        switching.start(300);

        if (c.stopped) {
            EXPECT_TRUE(TestWait::until([&] { return said.filter(u"응답하지 않아요"_s).size() > 0; }))
                << said.join(u" | "_s).toStdString();
            HangShim::release();
        }
        // A reading takes some ten calls: it comes back, however often the window asked; one started
        // again at every return would never end.
        EXPECT_TRUE(TestWait::until([&] { return body->store().items().size() == 1; }))
            << "asked " << switches << " times; said " << said.join(u" | "_s).toStdString();
        EXPECT_GE(switches, 1) << "the window was not asked again while it read";
        // The list stays while the window keeps coming back and reading the folder again.
        const int shownAt = switches;
        EXPECT_TRUE(TestWait::until([&] { return switches >= shownAt + 3; }));
        EXPECT_TRUE(body->listPane()->isVisible());
        EXPECT_EQ(body->store().items().size(), 1);
        EXPECT_FALSE(said.contains(u"이슈 폴더를 지정하세요"_s)) << said.join(u" | "_s).toStdString();
        EXPECT_TRUE(said.contains(u"이슈 폴더를 읽는 중"_s)) << said.join(u" | "_s).toStdString();
        if (!c.stopped) {
            EXPECT_TRUE(said.filter(u"응답하지 않아요"_s).isEmpty()) << "a slow folder answers";
        }
        switching.stop();
        look.stop();
    }
}

// An issue folder on a mount over a slow link, with its rules and a big board beside its issue: the list's
// reading tells its lane after each read that the folder answered, the rules, the board and the graph after
// the issues too, so however long the whole reading takes, no stretch of it goes longer without word than
// the two calls of one look. A big board is read, not silence. The stretches are counted in calls into the
// folder, which a busy machine does not add to, not timed.
TEST(HungProjectFolder, AnIssueListReadFromASlowFolderIsHeardFromAfterEachRead)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString folder = mount + u"/web/issues"_s;
    home.writeFile(u"nfs/web/issues/README.md"_s, "# 규칙\n");
    home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                   "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    // A board too big to be listed whole: its head is read for the list, then all of it.
    home.writeFile(
        u"nfs/web/issues/BOARD.md"_s,
        "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| W-001 | 처음 | `todo` |\n\n" +
            QByteArray(MarkdownFileWriter::wholeReadLimit + 1, 'x') + "\n");
    constexpr int perCall = 300;
    HangShim::slow(QFile::encodeName(mount).constData(), perCall);
    const auto letGo = qScopeGuard([] { HangShim::release(); });

    std::atomic<bool> reading = true;
    std::atomic<int> mostCalls = 0;
    std::thread watch([&] {
        // A word from the folder shows as its silence falling: between words it only grows (the time the
        // reading spends at its own work is no silence, but takes none away either), and each slow call
        // adds hundreds of milliseconds to it.
        qint64 silence = FolderLanes::silentForMs(folder);
        int callsAtWord = HangShim::slowedCallsDone();
        while (reading) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 nowSilence = FolderLanes::silentForMs(folder);
            const int calls = HangShim::slowedCallsDone();
            if (nowSilence + 2 < silence) {
                mostCalls = std::max(mostCalls.load(), calls - callsAtWord);
                callsAtWord = calls;
            }
            silence = nowSilence;
        }
        // The last stretch, up to the reading's end.
        mostCalls = std::max(mostCalls.load(), HangShim::slowedCallsDone() - callsAtWord);
    });
    QFuture<IssueStore::Contents> read =
        FolderLanes::run(folder, [folder] { return IssueStore::load(folder); });
    read.waitForFinished();
    reading = false;
    watch.join();
    EXPECT_EQ(read.result().items.size(), 1);
    EXPECT_TRUE(read.result().boardText &&
                read.result().boardText->size() > MarkdownFileWriter::wholeReadLimit);
    EXPECT_GE(HangShim::heldCalls(), 6) << "the reading did not go through the slow mount";
    EXPECT_LE(mostCalls, 2) << "a stretch of the reading went without word from the folder";
}

// A job of many calls into a mount that takes 2 s a call, the measure being 5 s: every call that comes back
// is word from the folder, though the job says nothing of it itself, so its silence never reaches the
// measure and what waits for it is never told that the folder does not answer. Slow is not dead.
TEST(HungProjectFolder, AJobOfManySlowCallsIsNeverToldSilent)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString folder = mount + u"/web"_s;
    QDir().mkpath(folder);
    ASSERT_EQ(ProjectFolder::notAnsweringAfterMs(), 5000);
    constexpr int perCallMs = 2000;
    constexpr int calls = 4;
    HangShim::slow(QFile::encodeName(mount).constData(), perCallMs);
    const auto letGo = qScopeGuard([] { HangShim::release(); });

    std::atomic<bool> running = true;
    std::atomic<qint64> mostSilence = 0;
    std::thread watch([&] {
        while (running) {
            mostSilence = std::max(mostSilence.load(), FolderLanes::silentForMs(folder));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const QFuture<int> job = FolderLanes::run(folder, [folder] {
        const QByteArray native = QFile::encodeName(folder);
        int answered = 0;
        for (int call = 0; call < calls; ++call) {
            struct stat status {};
            answered += ::stat(native.constData(), &status) == 0 ? 1 : 0;
        }
        return answered;
    });
    QObject waiter;
    bool told = false;
    ProjectFolder::tellWhenSilent(
        &waiter, folder, ProjectFolder::notAnsweringAfterMs(), [&job] { return !job.isFinished(); },
        [&told] { told = true; });
    // The calls take their time first; the wait beyond it is only a bound for a job that never ends.
    const bool finished =
        TestWait::until([&] { return job.isFinished(); }, calls * perCallMs + TestWait::defaultTimeoutMs);
    running = false;
    watch.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(job.result(), calls);
    EXPECT_EQ(HangShim::slowedCallsDone(), calls) << "the calls did not go through the slow mount";
    EXPECT_FALSE(told) << "a job of slow calls that all came back was told as not answering";
    EXPECT_LT(mostSilence, ProjectFolder::notAnsweringAfterMs());
    EXPECT_GE(mostSilence, perCallMs / 2) << "a call that waits is silence while it waits";
}

// "지금 실행" on a schedule whose project is on a mount that stopped answering: once the folder has been
// silent for the shared measure, the row and the audit log name it. Answering within the run's grace, the
// run goes on; still silent once the grace has passed, the occasion is told as missed and nothing starts,
// whenever the mount answers.
TEST(HungProjectFolder, AScheduledRunOnAStoppedFolderIsNamedThenRunsOrIsToldMissed)
{
    const struct {
        const char* name;
        bool pastTheGrace;
    } cases[] = {{"the folder answers within the grace", false},
                 {"the folder is silent past the grace", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ClockGuard clock(QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc()));
        const QString mount = home.path() + u"/nfs"_s;
        const QString project = mount + u"/web"_s;
        QDir().mkpath(project);
        FakeClaude fake(home);
        fake.setScript({u"out Remote Control: https://claude.ai/code/session_0123456789abcdefghijKLMNOPQR"_s,
                        u"wait never"_s});
        const NotAnsweringAfter shortly(400);
        ScheduleEntry entry =
            dailySchedule({.name = u"아침 점검"_s,
                           .alias = u"web"_s,
                           .prompt = u"점검해 줘"_s,
                           .createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc())});
        entry.timeZoneID = u"UTC"_s;
        entry.usesRemoteControl = true;
        FaultRuntime f(home.path());
        ASSERT_TRUE(f.writeCatalog({{u"web"_s, project, {}, {}}}));
        ASSERT_TRUE(storeSchedules(f.statePath(u"schedules.json"_s), {entry}));
        Runtime& runtime = f.make();
        runtime.projectService().loadCatalog();
        ScheduleSupervisor& schedules = runtime.scheduleSupervisor();
        schedules.locateRemoteExecutable = [path = fake.executable()] {
            return std::optional<QString>(path);
        };
        schedules.wireScheduleRunner();
        ScheduleListBody window(schedules, runtime.projectService(), *f.preferences);
        const auto stop = qScopeGuard([&runtime] { runtime.stop(); });
        const auto statusOfTheRow = [&] {
            const ScheduleRowState* row = window.model()->rowAt(0);
            return row ? ScheduleRow::statusLine(*row, Clock::now()).text : QString();
        };
        HeldMount held(mount);

        schedules.runScheduleNow(entry.id);
        // The run asks the folder, and the call waits on the mount.
        ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
        if (c.pastTheGrace)
            clock.clock.advanceSeconds(ScheduleGate::graceSeconds + 1);
        const QString named = u"프로젝트 폴더가 응답하지 않아요: "_s + project;
        if (!c.pastTheGrace) {
            ASSERT_TRUE(TestWait::until([&] { return statusOfTheRow().startsWith(named); }))
                << statusOfTheRow().toStdString();
            EXPECT_TRUE(window.model()->rowAt(0)->isRunning);
            EXPECT_TRUE(f.auditLines().join(u'\n').contains(u"schedule: '아침 점검' "_s + named))
                << f.auditLines().join(u'\n').toStdString();
            EXPECT_EQ(fake.runCount(), 0);
            HangShim::release();
            ASSERT_TRUE(TestWait::until([&] { return fake.runCount() == 1 && !fake.cwd(1).isEmpty(); }));
            EXPECT_EQ(fake.cwd(1), project);
            EXPECT_TRUE(TestWait::until([&] { return !statusOfTheRow().startsWith(named); }));
            EXPECT_TRUE(
                f.auditLines().join(u'\n').contains(u"프로젝트 폴더가 응답해 실행합니다("_s + project));
            continue;
        }
        const QString missed =
            u"프로젝트 폴더가 응답하지 않아 3/5 오전 9:00 회차를 놓쳤습니다("_s + project + u")"_s;
        ASSERT_TRUE(TestWait::until([&] {
            const std::optional<ScheduleEntry> stored = schedules.scheduleStore().entry(entry.id);
            return stored && stored->lastOutcome && stored->lastOutcome->reason == missed;
        })) << f.auditLines().join(u'\n').toStdString();
        EXPECT_EQ(schedules.scheduleStore().entry(entry.id)->lastOutcome->kindRaw, u"skipped"_s);
        EXPECT_TRUE(TestWait::until([&] { return !window.model()->rowAt(0)->isRunning; }));
        EXPECT_TRUE(statusOfTheRow().contains(missed)) << statusOfTheRow().toStdString();
        EXPECT_TRUE(f.auditLines().join(u'\n').contains(missed));
        HangShim::release();
        TestWait::spin(1000);
        EXPECT_EQ(fake.runCount(), 0) << "a run told as missed started when the folder answered";
    }
}

// A reload asked while a load is out waits for it: the load out is published first, and what waits for the
// reload runs once the load asked after it is published, never on the list read before.
TEST(HungProjectFolder, WhatWaitsForAReloadRunsOnTheLoadAskedAfterIt)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    const QString folder = project + u"/issues"_s;
    home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                   "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    Preferences preferences(home.path() + u"/vorn.conf"_s);
    PreferencesIssuePrefsStore prefs(preferences);
    IssueFolderPreference::setFolder(folder, project, prefs);
    HeldMount held(mount);
    IssueStore store(project, prefs);
    QSignalSpy loaded(&store, &IssueStore::loaded);
    ASSERT_TRUE(TestWait::until([] { return HangShim::heldCalls() >= 1; }));
    EXPECT_EQ(store.folderState(), IssueFolderState::reading(folder));
    std::optional<qsizetype> publishedBefore;
    QObject context;
    store.reloadThen(&context, [&] { publishedBefore = loaded.count(); });
    TestWait::spin(200);
    EXPECT_EQ(HangShim::heldCalls(), 1) << "the reload waits for the load out";

    HangShim::release();
    ASSERT_TRUE(TestWait::until([&] { return publishedBefore.has_value(); }));
    EXPECT_EQ(*publishedBefore, 2) << "ran on the list read before it was asked";
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(store.items().size(), 1);
    EXPECT_FALSE(store.isLoading());
}

// "이슈 관리 시작하기" and "보드 맞추기…" while the mount does not answer, with the real alerts: the user is
// told under the title that the folder does not answer, not that the work failed, and the alert goes by
// itself once the folder answers and the work is done.
TEST(HungProjectFolder, AWaitForTheFolderIsToldUnderItsOwnTitleAndTakenBackOnceItEnds)
{
    const struct {
        const char* name;
        bool setup;
    } cases[] = {{"이슈 관리 시작하기", true}, {"보드 맞추기…", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IssueWindowOnAMount w;
        IssueTrackerBody* body = w.issues->body();
        ASSERT_TRUE(
            TestWait::until([&] { return body->store().items().size() == 1 && !body->store().isLoading(); }));
        if (c.setup) {
            PreferencesIssuePrefsStore prefs(*w.f.preferences);
            IssueFolderPreference::setFolder(std::nullopt, w.project, prefs);
            body->reload();
            ASSERT_TRUE(TestWait::until(
                [&] { return body->store().folderState().kind == IssueFolderState::Kind::unset; }));
        }
        // The real alerts, which the window takes back itself.
        Dialogs::install(nullptr);
        const NotAnsweringAfter shortly(500);
        HeldMount held(w.mount);
        const LetGoAfter failsafe(15000);
        const auto alert = [&]() -> QMessageBox* {
            for (QMessageBox* box : body->findChildren<QMessageBox*>())
                if (box->isVisible())
                    return box;
            return nullptr;
        };

        if (c.setup)
            body->startIssueManagement(u"WEB"_s);
        else
            QTest::mouseClick(body->header()->boardSyncButton(), Qt::LeftButton);
        ASSERT_TRUE(TestWait::until([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->windowTitle(), u"폴더가 응답하지 않아요"_s);
        EXPECT_TRUE(alert()->text().contains(w.project)) << alert()->text().toStdString();

        HangShim::release();
        ASSERT_TRUE(TestWait::until(
            [&] { return c.setup ? !body->issueManagementStarting() : body->boardSyncSheet() != nullptr; }));
        EXPECT_TRUE(TestWait::until([&] { return alert() == nullptr; }))
            << "the word that the folder does not answer stays after it answered: "
            << alert()->windowTitle().toStdString();
        if (!c.setup)
            body->boardSyncSheet()->reject();
    }
}

// File questions over a stopped folder, put to vorn's own chooser where no portal is on the bus and to the
// desktop's chooser where one is. The attach question is put once while the mount answers; then, with the
// mount stopped, the composer's "파일 첨부", "폴더 지정…" from the issue window's folder menu, "다른 폴더
// 지정…" on its notice, "폴더 지정…" on the notice of a project without an issue folder, "다른 곳에 저장…"
// for the edits of an issue closed while they wait for the mount, and "프로젝트 추가" of vorn started in the
// project's folder each open in the home folder, saying which folder did not answer, and go with a cancel,
// which ends vorn's own chooser: the window keeps turning throughout, and the main thread makes no call into
// the mount.
TEST(HungProjectFolder, AFileDialogOverAStoppedFolderOpensAtHomeAndSaysWhy)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    home.writeFile(u"nfs/web/issues/W-001-first.md"_s,
                   "# W-001 · 처음\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    QDir().mkpath(mount + u"/docs"_s);
    FaultRuntime f(home.path());
    ASSERT_TRUE(f.writeCatalog({{u"web"_s, project, {}, {}}, {u"docs"_s, mount + u"/docs"_s, {}, {}}}));
    Runtime& runtime = f.make();
    PreferencesIssuePrefsStore prefs(*f.preferences);
    IssueFolderPreference::setFolder(project + u"/issues"_s, project, prefs);
    ProjectChat chat(QUuid::createUuid(), u"web"_s, project, u""_s, std::nullopt);
    QWidget window;
    auto* composer = new MessageComposer(nullptr, nullptr, &chat, true, &window);
    window.resize(600, 200);
    window.show();
    // vorn's own chooser where no portal is on the bus; the desktop's chooser, once one is.
    std::optional<PortalStandIn> bus;
    bus.emplace(PortalStandIn::Options{.present = false});
    ASSERT_EQ(bus->problem().toStdString(), "");
    // Presses a road's control, and cancels once the question reaches a chooser: where it started, what it
    // said, how long it all took and whether vorn's own chooser ended with it.
    struct Opened {
        QString startedIn;
        QString note;
        qint64 tookMs = 0;
        bool ended = true;
    };
    // A question on the way is answered with "다른 곳에 저장…".
    const auto openThenEscape = [&bus](const std::function<void()>& press) {
        Opened opened;
        bool done = false;
        QTimer escape;
        QObject::connect(&escape, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == u"다른 곳에 저장…"_s)
                        button->click();
                return;
            }
            if (bus->openQuestions() == 1) {
                escape.stop();
                opened.startedIn = QDir::cleanPath(bus->asked().last().currentFolder());
                for (QWidget* each : QApplication::allWidgets())
                    if (each->objectName() == u"chooserNote"_s && each->isVisible())
                        opened.note = static_cast<QLabel*>(each)->text();
                bus->answer(std::nullopt);
                done = true;
                return;
            }
            // vorn's own chooser, a child: where it was asked to open and what it was asked to say, then
            // 취소 in the window's sheet, which ends it.
            const QList<qint64> children = ChooserChildren::running();
            if (children.size() != 1)
                return;
            const std::optional<OwnFileChooser::Question> asked = OwnFileChooser::fromArguments(
                ChooserChildren::arguments(children.first()).value_or(QStringList()));
            if (!asked)
                return;
            escape.stop();
            opened.startedIn = QDir::cleanPath(asked->folder);
            opened.note = asked->note;
            for (QWidget* each : QApplication::allWidgets())
                if (auto* cancel = qobject_cast<QPushButton*>(each);
                    cancel && cancel->isVisible() && cancel->text() == u"취소"_s &&
                    cancel->window()->findChild<QLabel*>(u"chooserAsks"_s))
                    cancel->click();
            opened.ended = TestWait::until([&] { return ChooserChildren::ended(children.first()); });
            done = true;
        });
        escape.start(20);
        QElapsedTimer clock;
        clock.start();
        press();
        TestWait::until([&] { return done && QApplication::activeModalWidget() == nullptr; });
        opened.tookMs = clock.elapsed();
        return opened;
    };
    // While the mount answers, the attach question starts in the project, and its chooser ends with it.
    const Opened before =
        openThenEscape([&] { QTest::mouseClick(composer->attachButton(), Qt::LeftButton); });
    ASSERT_EQ(before.startedIn, project);
    EXPECT_TRUE(before.note.isEmpty());
    EXPECT_TRUE(before.ended);

    // An issue open in a window of its own, and vorn as if started in the project's folder.
    IssueTrackerView edited(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(),
                            u"web"_s, f.preferences.get());
    edited.resize(900, 600);
    edited.show();
    ASSERT_TRUE(TestWait::until([&] { return edited.body()->store().items().size() == 1; }));
    edited.body()->selectIssue(u"W-001"_s);
    QPointer<IssueDetailView> pane = edited.body()->detailView();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(TestWait::until([&] { return pane->document()->everReadFromDisk(); }));
    pane->document()->autosaveDebounce = 0.1;
    ASSERT_TRUE(QDir::setCurrent(project));
    WindowRegistry windows;
    ContentView main(runtime, windows);
    main.resize(ContentView::idealContentSize);
    main.show();

    const NotAnsweringAfter shortly(500);
    HeldMount held(mount);
    const LetGoAfter failsafe(40000);
    // Typed while the mount does not answer: its save waits for the mount, which has gone silent.
    pane->document()->setText(pane->document()->text() + u"- 기다리는 편집\n"_s);
    pane->document()->scheduleAutosave();
    ASSERT_TRUE(TestWait::until([&] { return pane->document()->isStalled(); }));
    IssueTrackerView issues(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(),
                            u"web"_s, f.preferences.get());
    IssueTrackerBody* body = issues.body();
    issues.resize(900, 600);
    issues.show();
    // A project on the same mount without an issue folder: its notice offers to choose one.
    IssueTrackerView docs(runtime.projectService(), runtime.windowTracker(), runtime.auditLogger(), u"docs"_s,
                          f.preferences.get());
    docs.resize(900, 600);
    docs.show();
    const auto button = [](IssueTrackerBody* on, const QStringList& texts) -> QPushButton* {
        for (QPushButton* each : on->currentContent()->findChildren<QPushButton*>())
            if (each->isVisible() && texts.contains(each->text()))
                return each;
        return nullptr;
    };
    const auto otherFolderButton = [&] { return button(body, {u"다른 폴더 지정…"_s}); };
    ASSERT_TRUE(TestWait::until([&] { return otherFolderButton() != nullptr; }));

    const struct {
        const char* name;
        std::function<void()> press;
    } roads[] = {
        {"파일 첨부 in the composer", [&] { QTest::mouseClick(composer->attachButton(), Qt::LeftButton); }},
        {"폴더 지정… from the folder menu",
         [&] {
             for (QAction* action : body->header()->folderMenuButton()->menu()->actions())
                 if (action->text() == u"폴더 지정…"_s)
                     action->trigger();
         }},
        {"다른 폴더 지정… on the notice", [&] { QTest::mouseClick(otherFolderButton(), Qt::LeftButton); }},
        {"폴더 지정… on the notice of a project without an issue folder",
         [&] {
             QPushButton* choose = button(docs.body(), {u"폴더 지정…"_s, u"다른 폴더 지정…"_s});
             ASSERT_NE(choose, nullptr);
             QTest::mouseClick(choose, Qt::LeftButton);
         }},
        {"다른 곳에 저장… for an issue closed with edits waiting for the mount", [&] { edited.close(); }},
        {"프로젝트 추가 of vorn started in the project's folder", [&] { main.addProject(); }},
    };
    const LoopWorkProbe probe;
    HangShim::noteCallsOfThisThread(QFile::encodeName(mount).constData());
    for (const bool portal : {false, true}) {
        SCOPED_TRACE(portal ? "the desktop's chooser" : "vorn's own chooser, no portal on the bus");
        if (portal) {
            bus.reset();
            bus.emplace();
            ASSERT_EQ(bus->problem().toStdString(), "");
        }
        for (const auto& road : roads) {
            SCOPED_TRACE(road.name);
            const Opened opened = openThenEscape(road.press);
            // A dialog that went only once the mount answered would take until it is let go; a busy runner
            // under the sanitizers takes a second or two.
            EXPECT_LT(opened.tookMs, 20000) << "the question did not go with 취소";
            EXPECT_TRUE(opened.ended) << "the chooser did not end with the question";
            EXPECT_EQ(opened.startedIn, QDir::cleanPath(QDir::homePath()));
            EXPECT_TRUE(opened.note.startsWith(u"‘"_s + mount)) << opened.note.toStdString();
            EXPECT_TRUE(opened.note.endsWith(u"폴더가 응답하지 않아 홈 폴더에서 엽니다"_s))
                << opened.note.toStdString();
        }
    }
    HangShim::stopNoting();
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    for (const std::string& call : HangShim::notedCalls())
        ADD_FAILURE() << call;
}

// A session started in a project whose mount answers slowly, each call taking longer than the while after
// which a folder is told as not answering: once told, the prompt bar keeps saying the start waits for the
// folder until the agent runs, also after vorn's own looks at the folder came back, and the window keeps
// turning while the agent enters the folder.
TEST(HungProjectFolder, AStartInASlowFolderSaysItWaitsForTheFolderUntilTheAgentRuns)
{
    TempHome home;
    const QString mount = home.path() + u"/nfs"_s;
    const QString project = mount + u"/web"_s;
    QDir().mkpath(project);
    FakeClaude fake(home);
    // The agent says it runs (its first record), then waits.
    const QStringList recorded = FakeClaude::outLines(qEnvironmentVariable("VORN_TEST_DATA") +
                                                      u"/claude-cli-2.1.346/01-text-string.stdout.jsonl"_s);
    fake.setScript({recorded.value(0), u"wait never"_s});
    const NotAnsweringAfter shortly(500);
    ProjectChat chat(QUuid::createUuid(), u"web"_s, project, u""_s, std::nullopt);
    chat.locateExecutable = [executable = fake.executable()] { return std::optional<QString>(executable); };
    const QString waiting = u"프로젝트 폴더가 응답하지 않아요 — 응답하면 시작합니다"_s;
    // Each word the bar shows, with whether the agent was running by then.
    QList<std::pair<QString, bool>> shown;
    QObject::connect(&chat, &ProjectChat::currentActivityChanged, [&] {
        shown.append({chat.currentActivity().value_or(QString()), fake.runCount() > 0});
    });
    HangShim::slow(QFile::encodeName(mount).constData(), 1100);
    const auto letGo = qScopeGuard([] { HangShim::release(); });

    const LoopWorkProbe probe;
    chat.setComposerInput(u"안녕"_s);
    chat.send(u"안녕"_s);
    ASSERT_TRUE(TestWait::until([&] { return fake.runCount() > 0 && !fake.stdinLines(1).isEmpty(); }));
    ASSERT_TRUE(TestWait::until([&] { return chat.currentActivity() != waiting; }));
    EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
    const auto told = std::ranges::find(shown, waiting, &std::pair<QString, bool>::first);
    ASSERT_NE(told, shown.end()) << "the folder was not told as not answering";
    for (auto after = told + 1; after != shown.end(); ++after)
        EXPECT_TRUE(after->second) << after->first.toStdString() << " before the agent ran";
}

// An issue typed into while its mount does not answer, its window then closed: the close waits for its
// flush until the folder has gone silent by the shared measure, keeps the edits in the application's own
// folder and asks. Discarded, saved elsewhere or kept, the edits are not written into the issue when the
// mount answers at last, though the flush that holds them was waiting for it; kept, the copy is offered
// when the issue is opened again.
TEST(HungProjectFolder, EditsLetGoWhileTheirWriteWaitsForTheMountAreNotWrittenWhenItAnswers)
{
    const struct {
        const char* name;
        QString answer;
        int kept; // copies left in the application's folder
    } cases[] = {
        {"discarded", u"버리고 닫기"_s, 0},
        {"saved elsewhere", u"다른 곳에 저장…"_s, 0},
        {"kept", u"보관하고 닫기"_s, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NotAnsweringAfter shortly(500);
        IssueWindowOnAMount w;
        IssueTrackerBody* body = w.issues->body();
        ASSERT_TRUE(
            TestWait::until([&] { return body->store().items().size() == 1 && !body->store().isLoading(); }));
        const QString path = w.folder + u"/W-001-first.md"_s;
        const QByteArray before = TempHome::readFile(path);
        QPointer<IssueDetailView> pane;
        QPlainTextEdit* editor = editIssue(body, path, pane);
        ASSERT_NE(editor, nullptr);

        // Closed before the autosave's quiet time is over: the close's own flush goes out with the edits.
        pane->document()->autosaveDebounce = 60;
        pane->document()->maxSaveLatency = 60;

        HeldMount held(w.mount);
        const LetGoAfter failsafe(30000);
        HangShim::noteCallsOfThisThread(QFile::encodeName(w.mount).constData());
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u"- dropped edit"_s);

        const QString elsewhere = w.home.path() + u"/elsewhere.md"_s;
        if (c.answer == u"다른 곳에 저장…"_s)
            w.dialogs.answerSaveFile(elsewhere);
        w.dialogs.press(c.answer);
        w.issues->close();
        ASSERT_TRUE(TestWait::until([&] { return !w.issues->isVisible(); }));
        ASSERT_EQ(w.dialogs.asked.size(), c.answer == u"다른 곳에 저장…"_s ? 2 : 1);
        EXPECT_EQ(w.dialogs.asked.first().message.title, u"저장하지 못한 편집"_s);
        w.issues.reset();
        // The flush waits for the mount on the folder's lane; the window asked the mount nothing itself.
        EXPECT_GE(HangShim::heldCalls(), 1);
        for (const std::string& call : HangShim::notedCalls())
            ADD_FAILURE() << call;
        HangShim::stopNoting();

        HangShim::release();
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        ASSERT_TRUE(TestWait::lanesIdle());
        EXPECT_EQ(TempHome::readFile(path), before);
        EXPECT_EQ(QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).size(),
                  c.kept);
        if (c.answer == u"다른 곳에 저장…"_s) {
            EXPECT_TRUE(TempHome::readFile(elsewhere).contains("- dropped edit"));
        }
        const QStringList withdrawn = w.f.auditLines().filter(u"md save withdrawn: "_s + path);
        EXPECT_EQ(withdrawn.size(), 1) << w.f.auditLines().join(u'\n').toStdString();

        // Opened again, the issue offers the kept copy.
        w.open();
        body = w.issues->body();
        ASSERT_TRUE(
            TestWait::until([&] { return body->store().items().size() == 1 && !body->store().isLoading(); }));
        body->setDetail(IssueDetail::issue(path));
        pane = body->detailView();
        ASSERT_TRUE(pane);
        DocumentRescueStrip* strip = pane->rescueStrip();
        ASSERT_TRUE(
            TestWait::until([&] { return !pane->document()->isLoading() && !pane->document()->isBusy(); }));
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        // The offer comes back through the loop: waited for where one is kept, else looked at once all
        // settled.
        if (c.kept > 0)
            TestWait::until([&] { return strip->offered().has_value(); });
        else
            TestWait::poolIdle();
        EXPECT_EQ(strip->offered().has_value(), c.kept > 0);
        if (c.kept > 0) {
            EXPECT_TRUE(strip->offered()->text.endsWith(u"- dropped edit"_s));
            EXPECT_TRUE(strip->offer()->isVisible());
        }
    }
}

// An issue typed into on a mount that answers slowly, each file call taking 1.2 s, and its window closed at
// once: the close waits for the save without holding up the loop, says that it saves, and the line lands
// in the file. Where a question comes (the folder told as not answering sooner than a call answers), the
// save that lands takes it back and the window goes; "버리고 닫기" pressed before the save began to land
// leaves the file as it was. The window asks the mount nothing itself.
TEST(HungProjectFolder, AnIssueClosedOverASlowMountIsSavedOrAskedAboutButNeverBoth)
{
    enum class Answer { waitForTheSave, discardAtOnce };
    const struct {
        const char* name;
        std::optional<int> notAnsweringMs; // the shared measure, shortened
        Answer answer;
        bool asked; // a question certainly comes
    } cases[] = {
        {"measured as every road measures", std::nullopt, Answer::waitForTheSave, false},
        {"told silent sooner: the landing save takes the question back", 1000, Answer::waitForTheSave, true},
        {"told silent sooner: discarded before the save began", 1000, Answer::discardAtOnce, true},
    };
    const QString line = u"- typed on a slow mount"_s;
    // The save makes about ten calls before it lands: a wait for it is their time and the measure beyond.
    constexpr int kSlowCallMs = 1200;
    constexpr int kSaveLandsWithinMs = 10 * kSlowCallMs + TestWait::defaultTimeoutMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NotAnsweringAfter> measure;
        if (c.notAnsweringMs)
            measure.emplace(*c.notAnsweringMs);
        IssueWindowOnAMount w;
        IssueTrackerBody* body = w.issues->body();
        ASSERT_TRUE(
            TestWait::until([&] { return body->store().items().size() == 1 && !body->store().isLoading(); }));
        const QString path = w.folder + u"/W-001-first.md"_s;
        const QByteArray before = TempHome::readFile(path);
        QPointer<IssueDetailView> pane;
        QPlainTextEdit* editor = editIssue(body, path, pane);
        ASSERT_NE(editor, nullptr);
        // Closed at once: the close's own flush carries the line.
        pane->document()->autosaveDebounce = 60;
        pane->document()->maxSaveLatency = 60;
        bool withdrawnSeen = false;
        w.dialogs.standingPress = [&](const MessageQuestion& question) {
            if (c.answer == Answer::waitForTheSave) {
                // Up until the save takes it back; a wall-clock bound only so a fault ends the test.
                withdrawnSeen =
                    TestWait::until([&] { return question.withdrawal && question.withdrawal->isWithdrawn(); },
                                    kSaveLandsWithinMs);
                EXPECT_TRUE(withdrawnSeen) << "the landing save did not take the question back";
            }
            return question.indexOf(u"버리고 닫기"_s);
        };

        HangShim::slow(QFile::encodeName(w.mount).constData(), kSlowCallMs);
        const auto letGo = qScopeGuard([] { HangShim::release(); });
        HangShim::noteCallsOfThisThread(QFile::encodeName(w.mount).constData());
        const LoopWorkProbe probe;
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, line);
        w.issues->close();
        if (!c.asked) {
            EXPECT_TRUE(w.issues->isVisible()) << "the window went before its save";
            EXPECT_TRUE(pane->rescueStrip()->savingLabel()->isVisible());
        }
        ASSERT_TRUE(TestWait::until([&] { return !w.issues->isVisible(); }, kSaveLandsWithinMs));
        EXPECT_LT(probe.longestWaitMs(), 1000) << probe.describe().toStdString();
        if (c.asked) {
            ASSERT_EQ(w.dialogs.asked.size(), 1);
            EXPECT_EQ(w.dialogs.asked.first().message.title, u"저장하지 못한 편집"_s);
        }
        w.issues.reset();
        HangShim::stopNoting();
        for (const std::string& call : HangShim::notedCalls())
            ADD_FAILURE() << call;
        HangShim::release();
        ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
        ASSERT_TRUE(TestWait::lanesIdle());
        const QByteArray after = TempHome::readFile(path);
        if (c.answer == Answer::discardAtOnce) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_TRUE(after.contains(line.toUtf8())) << after.toStdString();
        }
        EXPECT_TRUE(QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());
    }
}

// An issue edited while its folder's lane is busy reading a long list on a mount over a slow link, each call
// answered: the autosave waits in the lane's queue behind the reading for longer than a folder may go
// unanswered, and is not told as waiting for a folder that does not answer; the window closed meanwhile asks
// nothing, keeps no copy aside, and the edit lands once its turn comes.
TEST(HungProjectFolder, AnEditBehindWorkThatAnswersIsNotToldAsWaitingForASilentFolder)
{
    IssueWindowOnAMount w;
    for (int n = 2; n <= 80; ++n)
        w.home.writeFile(u"nfs/web/issues/W-%1-more.md"_s.arg(n, 3, 10, QChar(u'0')),
                         "# W · 더\n\n| 항목 | 값 |\n|---|---|\n| 상태 | todo |\n");
    IssueTrackerBody* body = w.issues->body();
    body->reload();
    ASSERT_TRUE(
        TestWait::until([&] { return body->store().items().size() == 80 && !body->store().isLoading(); }));
    const QString path = w.folder + u"/W-001-first.md"_s;
    QPointer<IssueDetailView> pane;
    QPlainTextEdit* editor = editIssue(body, path, pane);
    ASSERT_NE(editor, nullptr);
    MarkdownDocumentModel* doc = pane->document();
    doc->autosaveDebounce = 0.1;

    const NotAnsweringAfter shortly(500);
    HangShim::slow(QFile::encodeName(w.mount).constData(), 60);
    const auto letGo = qScopeGuard([] { HangShim::release(); });
    body->reload();
    ASSERT_TRUE(body->store().isLoading());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, u"- typed while the list is read"_s);
    ASSERT_TRUE(TestWait::until([&] { return doc->isBusy(); }));

    // Out for several times the while after which a silent folder is told, the list still being read.
    bool stalled = false;
    const auto noteStall = QObject::connect(doc, &MarkdownDocumentModel::stalledChanged,
                                            [&] { stalled = stalled || doc->isStalled(); });
    TestWait::spin(2500);
    QObject::disconnect(noteStall);
    ASSERT_TRUE(body->store().isLoading()) << "the list was read before the edit had waited long";
    EXPECT_TRUE(doc->isDirty());
    EXPECT_FALSE(stalled) << "told as waiting for a folder that does not answer";
    EXPECT_FALSE(pane->rescueStrip()->failureLabel()->isVisible())
        << pane->rescueStrip()->failureLabel()->text().toStdString();

    w.issues->close();
    EXPECT_TRUE(TestWait::until([&] { return !w.issues->isVisible(); }));
    EXPECT_TRUE(w.dialogs.asked.isEmpty()) << w.dialogs.asked.first().message.informativeText.toStdString();
    w.issues.reset();
    EXPECT_TRUE(
        TestWait::until([&] { return TempHome::readFile(path).contains("- typed while the list is read"); }));
    HangShim::release();
    ASSERT_TRUE(FolderLanes::waitForDone(TestWait::defaultTimeoutMs));
    EXPECT_TRUE(QDir(UnsavedEdits::folders().first()).entryList({u"*.unsaved"_s}, QDir::Files).isEmpty());
}
