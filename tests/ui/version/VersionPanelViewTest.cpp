/*
 * Tests the version panel whole: how it loads a repository, draws its history, reacts to mouse,
 * wheel and keys, and reports what it cannot read. Most tests build a real repository, take a
 * panel from PanelFixture, show it, and wait with TestWait until isLoaded, because the result of a
 * load arrives later, through the event loop. From there loadCount tells whether an action caused
 * another load and pullBusy whether a run is still going, so tests compare them before and after.
 * A few tests call static functions alone, for heights, paging, wording and selection.
 */
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectFolder.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/ResizeHandle.h>
#include <ui/kit/ViewStyle.h>
#include <ui/version/GitGraphModel.h>
#include <ui/version/GitGraphView.h>
#include <ui/version/GitLogHeader.h>
#include <ui/version/HistoryScrollArea.h>
#include <ui/version/PullRefreshBanner.h>
#include <ui/version/VersionDetailPane.h>
#include <ui/version/VersionPanelView.h>
#include <ui/version/WorkingTreeChangesView.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/WithoutFileOverride.h"
#include "ui/DrawnText.h"
#include "ui/ProjectFolderFaults.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QPromise>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using GitStatusReader::RepoStatus;

namespace {

// Gives a test its own home folder and preferences, so git and the panel work apart from the
// user's. The panels get a plain pointer to the preferences and do not own them, so the fixture
// must be declared before its panels and outlive them.
struct PanelFixture {
    PanelFixture()
    {
        GitRepoBuilder::isolate(home);
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
    }
    // Returns the panel sized but not shown: a test calls show itself, once the settings it wants
    // are in place. No session is attached, so requests have nowhere to go. Two calls give two
    // windows over the same preferences.
    std::unique_ptr<VersionPanelView> panel(const QString& cwd)
    {
        auto out = std::make_unique<VersionPanelView>(cwd, VersionRequester::none(), 0, std::nullopt,
                                                      preferences.get());
        out->resize(720, 600);
        return out;
    }
    TempHome home;
    std::unique_ptr<Preferences> preferences;
};

// main with a merged feature branch, a second unmerged branch, and a dirty working tree.
GitRepoBuilder branchyRepo(const QString& path)
{
    // Makes five commits: the first, one on feature, one on main, the merge of the two, and one on
    // side. Changing a.txt on main before the merge makes the histories diverge, and the last
    // write leaves one uncommitted change, so tests count on six rows with the working tree's.
    QDir().mkpath(path);
    GitRepoBuilder repo(path);
    repo.write(u"a.txt"_s, "one\n");
    repo.commit(u"첫 커밋"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"feature"_s});
    repo.write(u"b.txt"_s, "feature\n");
    repo.commit(u"기능 추가"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.write(u"a.txt"_s, "two\n");
    repo.commit(u"main change"_s);
    repo.git({u"merge"_s, u"-q"_s, u"--no-ff"_s, u"-m"_s, u"Merge feature"_s, u"feature"_s});
    // HEAD~1 follows the merge's first parent, which is main change, so side starts there and does
    // not contain the feature commit.
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"side"_s, u"HEAD~1"_s});
    repo.write(u"c.txt"_s, "side\n");
    repo.commit(u"side work <b>not bold</b>"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.write(u"a.txt"_s, "dirty\n");
    return repo;
}

// Presses a handle, moves it `dx` points and lets go.
void drag(QWidget* handle, double dx)
{
    // Both positions move by dx. The handle itself may shift as its column resizes, so a drag read
    // from the screen position stays right where local coordinates would drift. The events are
    // sent directly and handled before this returns, and the pointer may go far outside the
    // window, as with -1000.
    const QPointF local(4, 10);
    const QPointF global = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPointF(dx, 0), global + QPointF(dx, 0), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPointF(dx, 0), global + QPointF(dx, 0),
                        Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(handle, &release);
}

// An item view takes mouse events on its viewport, not on the view, so callers pass the viewport
// and a point in its coordinates. Both events are handled before the call returns.
void click(QWidget* viewport, const QPoint& at)
{
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(viewport, &release);
}

} // namespace

TEST(VersionPanelView, FolderWithoutRepositoryShowsProgressThenNotARepository)
{
    PanelFixture f;
    auto panel = f.panel(f.home.path());
    EXPECT_FALSE(panel->isLoaded());
    panel->show();
    // Progress comes first: the message must not flash up before git has answered.
    EXPECT_FALSE(qobject_cast<ContentUnavailableView*>(panel->currentContent()));
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    auto* unavailable = qobject_cast<ContentUnavailableView*>(panel->currentContent());
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->title(), u"git 저장소가 아니에요"_s);
    EXPECT_EQ(unavailable->description(), u"이 프로젝트는 아직 형상관리(git)로 관리되지 않습니다."_s);
    EXPECT_EQ(panel->loadCount(), 1);
}

// A repository git can no longer read is not called "no repository".
TEST(VersionPanelView, ARepositoryThatBecomesUnreadableSaysSo)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    repo.write(u"extra.txt"_s, "added\n");
    auto panel = f.panel(repo.path());
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(
        TestWait::until([&] { return panel->isLoaded() && panel->status() && panel->isActiveWindow(); }));
    // The .git folder stays but its HEAD no longer parses, so git refuses the repository. The
    // panel has to tell this from a folder that has no .git at all.
    QFile head(repo.path() + u"/.git/HEAD"_s);
    ASSERT_TRUE(head.open(QIODevice::WriteOnly | QIODevice::Truncate));
    head.write("not a ref\n");
    head.close();
    const int loads = panel->loadCount();
    // Pulled down past the top and let go: a refresh.
    QWidget* viewport = panel->historyScroller()->viewport();
    // A pull is a whole gesture: begin, 80 points down, end. The release is what starts the
    // refresh, and it counts only in the active window, hence the wait for isActiveWindow above.
    for (const auto& [phase, dy] :
         {std::pair{Qt::ScrollBegin, 0}, {Qt::ScrollUpdate, 80}, {Qt::ScrollEnd, 0}}) {
        QWheelEvent event(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(0, dy),
                          QPoint(0, dy * 8), Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
    ASSERT_TRUE(TestWait::until([&] { return panel->loadCount() > loads; }));
    auto* unavailable = qobject_cast<ContentUnavailableView*>(panel->currentContent());
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->title(), u"저장소를 읽지 못했어요"_s);
}

// A project folder moved, deleted or locked while the window is open is said as such, never as a folder
// without a repository, and the history comes back with the folder.
TEST(VersionPanelView, AProjectFolderMovedDeletedOrLockedIsToldAndTheHistoryReturnsWithIt)
{
    PanelFixture f;
    const QString path = f.home.path() + u"/내 프로젝트/web app"_s;
    const GitRepoBuilder repo = branchyRepo(path);
    const QString aside = f.home.path() + u"/옮긴 곳"_s;
    // The interval matters when the panel is built, so the 50 ms are set just around the
    // construction and panels made later keep the usual pace.
    ProjectFolderWatch::startingIntervalMs() = 50;
    auto panel = f.panel(repo.path());
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded() && panel->status(); }));
    // Root obeys the mode bits here and on the threads that check its folder.
    const WithoutFileOverride guard;
    // One panel goes through the faults in turn, so each round also depends on full recovery from
    // the one before.
    for (const ProjectFolderFault& c : projectFolderFaults(path, aside)) {
        c.go();
        ContentUnavailableView* told = nullptr;
        ASSERT_TRUE(TestWait::until([&] {
            told = qobject_cast<ContentUnavailableView*>(panel->currentContent());
            return told && told->title() == c.title;
        })) << c.name;
        EXPECT_EQ(told->description(), path + u'\n' + c.advice) << c.name;
        c.back();
        // The folder being back is not enough: the message must be replaced and a status loaded
        // again, or the check below would look at a state in between.
        ASSERT_TRUE(TestWait::until([&] { return panel->currentContent() != told && panel->status(); }))
            << c.name;
        EXPECT_FALSE(qobject_cast<ContentUnavailableView*>(panel->currentContent())) << c.name;
    }
}

TEST(VersionPanelView, LoadsTheHistoryWithTheWorkingTreeRowAndReloadsOnANewToken)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    ASSERT_TRUE(panel->status());
    GitGraphModel& model = panel->graphView()->graphModel();
    // Checks the model against Qt's rules for item models whenever it signals a change, and aborts
    // the test run on a breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // 5 commits and the working-tree row directly above HEAD (the merge, newest on main).
    ASSERT_EQ(model.rowCount(), 6);
    // headRowIndex counts in the commit rows alone, while the model has the working tree's row put
    // in just above HEAD. The same number therefore finds that row in the model, and HEAD itself
    // is one further, at head + 1. The copy test and the keyboard test use this shift too.
    const int head = *GitGraphLayout::headRowIndex(panel->status()->graphRows);
    EXPECT_TRUE(model.renderedRows()[head].isWorkingTree());
    EXPECT_EQ(model.index(head, GitGraphModel::descriptionColumn).data().toString(),
              u"1 uncommitted changes"_s);
    EXPECT_EQ(model.renderedRows()[head + 1].commit->commit.subject, u"Merge feature"_s);
    EXPECT_GE(model.graphWidth(), 16 * 2 + 20);

    // A new token starts a load at once, seen in isLoading before the event loop has run again.
    panel->setRefreshToken(5);
    EXPECT_TRUE(panel->isLoading());
    ASSERT_TRUE(TestWait::until([&] { return panel->loadCount() == 2; }));
    EXPECT_FALSE(panel->isLoading());
}

// The working tree has no hash, author or date: where its own column is too narrow for its title, the title
// runs on over those empty cells instead of being cut beside them.
TEST(VersionPanelView, TheWorkingTreeTitleRunsOnOverItsEmptyCells)
{
    const QFont original = QApplication::font();
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 15));
    // The font is set for the whole application, and an ASSERT leaves the test early, so a scope
    // guard puts it back on the way out.
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(original); });
    PanelFixture f;
    GitRepoBuilder repo(f.home.path() + u"/repo"_s);
    repo.write(u"a.txt"_s, "a\n");
    repo.commit(u"first"_s);
    repo.write(u"a.txt"_s, "changed\n");
    auto panel = f.panel(repo.path());
    panel->resize(460, 680);
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded() && panel->status(); }));
    GitGraphView* graph = panel->graphView();
    const QModelIndex title = graph->graphModel().index(0, GitGraphModel::descriptionColumn);
    ASSERT_TRUE(graph->graphModel().renderedRows()[0].isWorkingTree());
    const QString written = u"1 uncommitted changes"_s;
    ASSERT_EQ(title.data().toString(), written);
    ASSERT_TRUE(TestWait::laidOut(graph->window()));
    // The title's width plus 8 points at either side. The two checks below make sure the case is
    // the intended one: the column alone is narrower than this, while the stretch from its left
    // edge to the end of the row is wider.
    const int needed = QFontMetrics(graph->font()).horizontalAdvance(written) + 2 * 8;
    ASSERT_LT(graph->columnWidth(GitGraphModel::descriptionColumn), needed) << "its own cell is too narrow";
    ASSERT_GT(graph->horizontalHeader()->length() -
                  graph->columnViewportPosition(GitGraphModel::descriptionColumn),
              needed)
        << "the row has room";

    // DrawnText records the text that is painted instead of pixels. A title cut with an ellipsis
    // would still begin with these letters, so it is collected too and then fails the comparison
    // with the full wording.
    DrawnText drawn(graph->viewport()->size());
    graph->viewport()->render(&drawn);
    QStringList shown;
    for (const QString& run : drawn.runs())
        if (run.startsWith(u"1 uncommitte"_s))
            shown.append(run);
    ASSERT_FALSE(shown.isEmpty());
    for (const QString& run : shown)
        EXPECT_EQ(run, written);
}

// A repository without a commit: its untracked file is the one row of the history, and that row, clicked as
// a user does, lists the file below, as the orange commit button promises.
TEST(VersionPanelView, AnEmptyRepositoryListsItsUntrackedFilesInTheWorkingTreeRow)
{
    PanelFixture f;
    GitRepoBuilder repo(f.home.path() + u"/fresh"_s);
    repo.write(u"notes.txt"_s, "first words\n");
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded() && panel->status(); }));
    // The status has no commit rows, so the one row found below comes from the uncommitted file
    // alone.
    EXPECT_TRUE(panel->status()->graphRows.isEmpty());
    GitGraphModel& model = panel->graphView()->graphModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(model.renderedRows()[0].isWorkingTree());
    EXPECT_EQ(model.index(0, GitGraphModel::descriptionColumn).data().toString(), u"1 uncommitted changes"_s);
    EXPECT_TRUE(panel->graphView()->graphModel().edgesThrough(0).isEmpty()) << "no commit to link it to";

    QTableView* graph = panel->graphView();
    click(graph->viewport(), graph->visualRect(model.index(0, GitGraphModel::descriptionColumn)).center());
    EXPECT_EQ(panel->selectedCommit(), u"working-tree"_s);
    ASSERT_TRUE(panel->detailPane()->isVisible());
    WorkingTreeChangesView* changes = panel->detailPane()->workingTreeView();
    ASSERT_TRUE(changes);
    ASSERT_TRUE(TestWait::until([&] { return changes->selection() == u"notes.txt"_s; }));
}

TEST(VersionPanelView, ReloadsFinishingInReverseOrderApplyOnlyTheLastStarted)
{
    PanelFixture f;
    auto panel = f.panel(u"/nowhere"_s);
    QList<std::shared_ptr<QPromise<std::optional<RepoStatus>>>> promises;
    // Hands the panel futures that the test finishes when it likes, in place of git. Both
    // parameters are ignored; the promises are kept so that the second can be finished first.
    // QPromise cannot be copied, hence the shared pointer, and start() marks the future as running
    // before the panel gets it.
    panel->setLoader([&](const QString&, int) {
        auto promise = std::make_shared<QPromise<std::optional<RepoStatus>>>();
        promise->start();
        promises.append(promise);
        return promise->future();
    });
    panel->reload();
    panel->reload();
    ASSERT_EQ(promises.size(), 2);
    RepoStatus second;
    second.root = u"/second"_s;
    // The later reload answers first and is applied. When the older one comes in afterwards it
    // must be dropped, so the count stays 1 and the root stays /second; the 50 ms give a wrongly
    // accepted result time to show.
    promises[1]->addResult(second);
    promises[1]->finish();
    ASSERT_TRUE(TestWait::until([&] { return panel->loadCount() == 1; }));
    RepoStatus first;
    first.root = u"/first"_s;
    promises[0]->addResult(first);
    promises[0]->finish();
    TestWait::spin(50);
    EXPECT_EQ(panel->loadCount(), 1);
    EXPECT_EQ(panel->status()->root, u"/second"_s);
    EXPECT_FALSE(panel->isLoading());
}

TEST(VersionPanelView, AStaleSelectionIsClearedAndTheDetailPaneCloses)
{
    PanelFixture f;
    GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    panel->setSelectedCommit(u"working-tree"_s);
    ASSERT_TRUE(panel->currentDetail());
    EXPECT_TRUE(panel->detailPane()->isVisible());

    // Undoes the one uncommitted change, so the working tree's row and its detail have nothing
    // left to show after the reload.
    repo.git({u"checkout"_s, u"-q"_s, u"--"_s, u"a.txt"_s});
    panel->reload();
    ASSERT_TRUE(TestWait::until([&] { return panel->loadCount() == 2; }));
    EXPECT_EQ(panel->selectedCommit(), std::nullopt);
    EXPECT_FALSE(panel->detailPane()->isVisible());

    const QString head = repo.head();
    panel->setSelectedCommit(head);
    EXPECT_TRUE(panel->detailPane()->isVisible());
    EXPECT_TRUE(panel->detailPane()->titleTexts().contains(u"Merge feature"_s));
    // The selected merge commit must vanish from the history altogether: the reset takes main off
    // it, and with side and feature deleted and the reflog expired neither a branch nor a reflog
    // entry leads to it.
    repo.git({u"reset"_s, u"-q"_s, u"--hard"_s, u"HEAD~1"_s});
    repo.git({u"branch"_s, u"-q"_s, u"-D"_s, u"side"_s, u"feature"_s});
    repo.git({u"reflog"_s, u"expire"_s, u"--expire=now"_s, u"--all"_s});
    panel->reload();
    ASSERT_TRUE(TestWait::until([&] { return panel->loadCount() == 3; }));
    EXPECT_EQ(panel->selectedCommit(), std::nullopt);
}

TEST(VersionPanelView, DetailSelectionMapping)
{
    // The mapping gives nothing for a selection with nothing behind it: no selection, the working
    // tree with 0 changes, or an unknown hash such as abd. The working tree with 1 change gives
    // the empty alternative, std::monostate, and abc gives its commit.
    GitStatusReader::GraphRow row;
    row.commit.hash = u"abc"_s;
    const QList<GitStatusReader::GraphRow> rows{row};
    EXPECT_EQ(VersionPanelView::detail(std::nullopt, rows, 3), std::nullopt);
    EXPECT_EQ(VersionPanelView::detail(u"working-tree"_s, rows, 0), std::nullopt);
    EXPECT_EQ(VersionPanelView::detail(u"working-tree"_s, rows, 1),
              VersionPanelView::Detail(std::monostate{}));
    EXPECT_EQ(VersionPanelView::detail(u"abc"_s, rows, 0), VersionPanelView::Detail(row.commit));
    EXPECT_EQ(VersionPanelView::detail(u"abd"_s, rows, 0), std::nullopt);
}

TEST(VersionPanelView, DetailHeightBounds)
{
    // The stored height is held between 160 and 900 and gives way so that 120 points of the
    // content stay free. With 320 stored and 400 of content, 400 - 120 = 280 is left; with 120 or
    // 100 nothing is, and the result is 0 rather than a sliver or a negative height.
    struct Case {
        double stored;
        double content;
        double expected;
    };
    const QList<Case> cases = {
        {100, 2000, 160}, {2000, 2000, 900}, {320, 400, 280}, {320, 120, 0}, {320, 100, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VersionPanelView::detailHeight(c.stored, c.content), c.expected)
            << c.stored << " " << c.content;
}

TEST(VersionPanelView, AColumnWidthChosenInOneWindowAppliesToEvery)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto one = f.panel(repo.path());
    auto two = f.panel(repo.path());
    one->show();
    two->show();
    ASSERT_TRUE(TestWait::until([&] { return one->isLoaded() && two->isLoaded(); }));
    // Emitting the signal takes the place of a finished drag in the first window. The width goes
    // to the preferences the two panels share, and the second must show it without a reload,
    // already by the time the emit returns.
    emit one->graphView()->columnResized(GitGraphModel::authorColumn, 150);
    EXPECT_EQ(f.preferences->number(u"vorn.version.log.authorWidth"_s), 150);
    EXPECT_EQ(two->graphView()->columns().author, 150);
}

TEST(VersionPanelView, HistoryPagingGrowsByPagesUpToTheCap)
{
    struct Case {
        int window;
        int expected;
    };
    // A page is 60 and growth stops at 300: 240 + 60 = 300, and 250 would reach 310 but is held at
    // 300. Zero and negative windows count as none, giving 60, and a window already past the cap,
    // 400, is left alone instead of being shrunk.
    for (const Case& c :
         QList<Case>{{60, 120}, {240, 300}, {250, 300}, {0, 60}, {-5, 60}, {300, 300}, {400, 400}})
        EXPECT_EQ(VersionPanelView::nextWindow(c.window), c.expected) << c.window;
    // Below the cap the notice points to the button that loads more; at 300 the window cannot
    // grow, so it points to the chat.
    EXPECT_EQ(VersionPanelView::headOutOfRangeNotice(240),
              u"HEAD가 이 창 밖입니다 — 더 보기로 범위를 넓혀보세요"_s);
    EXPECT_EQ(VersionPanelView::headOutOfRangeNotice(300),
              u"HEAD가 이 창 밖입니다 — 더 옛날 기록은 채팅으로 물어보세요"_s);
}

TEST(VersionPanelView, MoreHistoryLoadsTheNextPageAndGoesAwayWhenAllFits)
{
    PanelFixture f;
    const QString path = f.home.path() + u"/long"_s;
    QDir().mkpath(path);
    GitRepoBuilder repo(path);
    // 61 commits through one fast-import: one more than the first page.
    QByteArray stream;
    // One commit record per round. data needs the exact byte count of the message, so c1 with its
    // newline gives 3 and c10 gives 4. from links to the mark of the round before and is left out
    // for the first commit. The times rise by one second, so the order of the history is fixed.
    for (int i = 1; i <= 61; ++i) {
        const QByteArray message = "c" + QByteArray::number(i) + '\n';
        stream += "commit refs/heads/main\nmark :" + QByteArray::number(i) +
                  "\ncommitter T <t@example.com> " + QByteArray::number(1700000000 + i) + " +0000\ndata " +
                  QByteArray::number(message.size()) + '\n' + message +
                  (i > 1 ? "from :" + QByteArray::number(i - 1) + '\n' : QByteArray()) + '\n';
    }
    QProcess git;
    git.setWorkingDirectory(path);
    git.start(u"git"_s, {u"fast-import"_s, u"--quiet"_s});
    git.write(stream);
    // fast-import reads until its input ends; without closing the channel the wait below would run
    // into its timeout.
    git.closeWriteChannel();
    ASSERT_TRUE(git.waitForFinished(TestWait::childTimeoutMs));
    // fast-import writes only the objects and the branch. The reset brings index and working tree
    // in line with main, so no working tree row adds to the 61 counted below.
    repo.git({u"reset"_s, u"-q"_s, u"--hard"_s, u"main"_s});

    auto panel = f.panel(path);
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    ASSERT_TRUE(panel->status()->graphTruncated);
    EXPECT_TRUE(panel->moreHistoryButton()->isVisible());
    EXPECT_TRUE(panel->moreHistoryButton()->isEnabled());
    EXPECT_TRUE(panel->headNoticeText().isEmpty());
    panel->growWindow();
    // 60 grows to 120 at once, and the button is off until the new page is in, so a second click
    // cannot start another.
    EXPECT_EQ(panel->window(), 120);
    EXPECT_FALSE(panel->moreHistoryButton()->isEnabled());
    ASSERT_TRUE(TestWait::until([&] { return panel->loadCount() == 2; }));
    EXPECT_EQ(panel->graphView()->graphModel().rowCount(), 61);
    EXPECT_FALSE(panel->moreHistoryButton()->isVisible());
}

TEST(PullToRefresh, FetchOutcomeWording)
{
    using Kind = GitFetch::Outcome::Kind;
    // expected pairs the words with a flag, which is true for the outcomes where a fetch was
    // wanted but did not succeed: blocked and failed. Without a remote the refresh still happened,
    // so that notice is an ordinary one. The failure's message goes in as written, tags included.
    struct Case {
        GitFetch::Outcome outcome;
        PullToRefresh::Notice expected;
    };
    const QList<Case> cases = {
        {{Kind::fetched, u"main 갱신"_s, {}}, {u"fetch 완료 — main 갱신"_s, false}},
        {{Kind::blocked, {}, {u"core.sshcommand"_s, u"remote.origin.uploadpack"_s}},
         {u"fetch하지 않았습니다 — 이 저장소의 설정에 명령을 실행하는 항목이 있습니다(core.sshcommand, "
          u"remote.origin.uploadpack). 필요하면 세션이나 터미널에서 fetch하세요"_s,
          true}},
        {{Kind::failed, u"fatal: <b>no</b>"_s, {}}, {u"fetch 실패 — fatal: <b>no</b>"_s, true}},
        {{Kind::noRemote, {}, {}}, {u"리모트가 없어 새로고침만 했습니다"_s, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PullToRefresh::notice(c.outcome), c.expected);
}

TEST(PullRefreshBanner, ALongNoticeWrapsWhole)
{
    const QString text =
        u"fetch하지 않았습니다 — 이 저장소의 설정에 명령을 실행하는 항목이 있습니다(core.sshcommand, "
        u"remote.origin.uploadpack). 필요하면 세션이나 터미널에서 fetch하세요"_s;
    // The host is 360 wide, far less than the notice needs on one line, and the stretch below the
    // banner takes the spare height, so the banner is not pulled taller than it asks to be.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* banner = new PullRefreshBanner(&host);
    column->addWidget(banner);
    column->addStretch(1);
    banner->present(std::nullopt, PullToRefresh::Notice{text, true});
    host.resize(360, 400);
    host.show();
    QApplication::processEvents();
    QLabel* shown = nullptr;
    for (QLabel* label : banner->findChildren<QLabel*>())
        if (label->text().startsWith(u"fetch"_s))
            shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), text) << "the whole notice, not cut with an ellipsis";
    // heightForWidth is what the wrapped text needs at its present width; a label any lower would
    // cut off its last line.
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width())) << "tall enough for its lines";
    EXPECT_GT(banner->height(), 34) << "several lines";
    EXPECT_EQ(banner->text(), text);
}

TEST(VersionPanelView, AFetchRunShowsItsBannerThenItsNoticeAndOnlyOneRunAtATime)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    // The repository has no remote, so the run can only refresh and says so in its notice. The
    // busy mark and the banner are set within this call, before the run has any result.
    panel->runPull(PullToRefresh::Action::fetch);
    EXPECT_EQ(panel->pullBusy(), PullToRefresh::Action::fetch);
    EXPECT_EQ(panel->banner()->text(), u"fetch 중…"_s);
    panel->runPull(PullToRefresh::Action::refresh); // ignored: a run is under way
    EXPECT_EQ(panel->pullBusy(), PullToRefresh::Action::fetch);
    ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy(); }));
    // The first load and the one run make 2; had the ignored call started a run, there would be 3.
    EXPECT_EQ(panel->loadCount(), 2);
    EXPECT_EQ(panel->pullNotice(), (PullToRefresh::Notice{u"리모트가 없어 새로고침만 했습니다"_s, false}));
    EXPECT_EQ(panel->banner()->text(), u"리모트가 없어 새로고침만 했습니다"_s);

    // The shortcut also asks for a scroll to the top, counted by the token, and clears the old
    // notice at once. A plain refresh leaves no notice behind, so the banner ends hidden.
    panel->shortcutRun(PullToRefresh::Action::refresh);
    EXPECT_EQ(panel->scrollToTopToken(), 1);
    EXPECT_EQ(panel->pullNotice(), std::nullopt);
    ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy(); }));
    EXPECT_EQ(panel->pullNotice(), std::nullopt);
    EXPECT_TRUE(panel->banner()->isHidden());
}

// A notice that goes by itself after four seconds would move every row up by the banner's height: while the
// pointer rests on the rows it waits, so the row under the pointer stays under it; it goes once the pointer
// leaves them. With the pointer elsewhere it goes on time.
TEST(VersionPanelView, TheFetchNoticeGoingByItselfNeverMovesTheRowsUnderThePointer)
{
    PanelFixture f;
    // The life is a static value shared by the panels, shortened from 4000 to 400 ms here and put
    // back by the guard even if an ASSERT ends the test.
    VersionPanelView::noticeLifeMs() = 400;
    const auto restoreLife = qScopeGuard([] { VersionPanelView::noticeLifeMs() = 4000; });
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->resize(900, 700);
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded() && panel->isActiveWindow(); }));
    QWidget* viewport = panel->historyScroller()->viewport();
    GitGraphView* rows = panel->graphView();
    // Screen coordinates, since the rows keep their place within their own widget while a closing
    // banner moves that widget up.
    const auto firstRowOnScreen = [&] {
        return rows->viewport()->mapToGlobal(rows->visualRect(rows->model()->index(0, 0)).topLeft());
    };

    // What the banner said last: its label keeps the words once it has gone.
    const auto bannerSaid = [&](const QString& words) {
        const QList<QLabel*> labels = panel->banner()->findChildren<QLabel*>();
        return std::any_of(labels.cbegin(), labels.cend(), [&](QLabel* one) { return one->text() == words; });
    };
    const QString notice = u"리모트가 없어 새로고침만 했습니다"_s;

    for (const bool pointerOnRows : {true, false}) {
        SCOPED_TRACE(pointerOnRows ? "pointer on the rows" : "pointer elsewhere");
        // The pointer is in place before the notice comes: on a busy machine the notice's short life can
        // pass before the test gets to move it.
        if (pointerOnRows)
            QTest::mouseMove(viewport, viewport->rect().center());
        else
            QTest::mouseMove(panel.get(), QPoint(panel->width() / 2, 2));
        ASSERT_TRUE(TestWait::until([&] { return viewport->underMouse() == pointerOnRows; }));
        panel->runPull(PullToRefresh::Action::fetch);
        if (!pointerOnRows) {
            // The notice may have come and gone between two looks, so the label's last words are
            // taken as the sign that it was there, not the banner's visibility.
            ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy() && bannerSaid(notice); }));
            EXPECT_TRUE(TestWait::until([&] { return panel->banner()->isHidden(); })) << "gone on time";
            EXPECT_EQ(panel->pullNotice(), std::nullopt);
            continue;
        }
        ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy() && panel->banner()->isVisible(); }));
        ASSERT_EQ(panel->pullNotice(), (PullToRefresh::Notice{notice, false}));
        const QPoint before = firstRowOnScreen();
        // Past the notice's life.
        TestWait::spin(1000);
        EXPECT_TRUE(panel->banner()->isVisible()) << "the rows would have jumped under the pointer";
        EXPECT_EQ(firstRowOnScreen(), before);
        // The pointer leaves the rows for the header above them: the notice goes.
        QTest::mouseMove(panel.get(), QPoint(panel->width() / 2, 2));
        ASSERT_TRUE(TestWait::until([&] { return panel->banner()->isHidden(); }));
        EXPECT_EQ(panel->pullNotice(), std::nullopt);
    }
}

TEST(VersionPanelView, PullingTheHistoryDownPastItsTopAndLettingGoRefreshes)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    repo.write(u"extra.txt"_s, "added\n");
    auto panel = f.panel(repo.path());
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded() && panel->isActiveWindow(); }));
    QWidget* viewport = panel->historyScroller()->viewport();
    // Sends one step of a touchpad gesture. The second delta is the wheel's angle in eighths of a
    // degree; the pull is measured by the first, in pixels, as the comparison with pullOffset
    // shows below.
    auto wheel = [&](Qt::ScrollPhase phase, int dy) {
        QWheelEvent event(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(0, dy),
                          QPoint(0, dy * 8), Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    struct Case {
        int pulled;
        bool refreshes;
    };
    // The threshold lies at 50 points: 49 springs back with no load, 50 starts one. The offset
    // falls to 0 on release in both cases, so the busy state is what tells them apart.
    for (const Case& c : QList<Case>{{49, false}, {50, true}}) {
        const int loads = panel->loadCount();
        wheel(Qt::ScrollBegin, 0);
        wheel(Qt::ScrollUpdate, c.pulled);
        EXPECT_EQ(panel->historyScroller()->pullOffset(), c.pulled);
        EXPECT_EQ(HistoryScrollArea::pullPrompt(c.pulled),
                  c.refreshes ? u"놓으면 새로고침"_s : u"당겨서 새로고침"_s);
        EXPECT_TRUE(panel->historyScroller()->promptShown());
        wheel(Qt::ScrollEnd, 0);
        EXPECT_EQ(panel->historyScroller()->pullOffset(), 0);
        EXPECT_EQ(panel->pullBusy().has_value(), c.refreshes) << c.pulled;
        if (c.refreshes) {
            // A second pull while the refresh runs would start nothing: no prompt promises it.
            wheel(Qt::ScrollBegin, 0);
            wheel(Qt::ScrollUpdate, 80);
            EXPECT_FALSE(panel->historyScroller()->promptShown());
            wheel(Qt::ScrollEnd, 0);
        }
        ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy(); }));
        EXPECT_EQ(panel->loadCount(), loads + (c.refreshes ? 1 : 0));
    }
}

TEST(VersionPanelView, AReleaseWhileAnotherWindowIsInFrontDoesNotRefresh)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(TestWait::until([&] { return other.isActiveWindow() && !panel->isActiveWindow(); }));
    QWidget* viewport = panel->historyScroller()->viewport();
    auto wheel = [&](Qt::ScrollPhase phase, int dy, QPointF at = QPointF(20, 20)) {
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(0, dy), QPoint(0, dy * 8), Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const int loads = panel->loadCount();
    // A full pull that fails only on the window's being behind another: 80 points are well past
    // the 50 needed.
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 80);
    wheel(Qt::ScrollEnd, 0);
    EXPECT_FALSE(panel->pullBusy());

    // In front again, but the fingers lift outside the rows.
    panel->activateWindow();
    ASSERT_TRUE(TestWait::until([&] { return panel->isActiveWindow(); }));
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 80);
    wheel(Qt::ScrollEnd, 0, QPointF(-30, 20));
    EXPECT_FALSE(panel->pullBusy());
    TestWait::spin(50);
    EXPECT_EQ(panel->loadCount(), loads);

    // The same gesture with window and position right does refresh, which shows the two refusals
    // were not due to a badly made gesture.
    wheel(Qt::ScrollBegin, 0);
    wheel(Qt::ScrollUpdate, 80);
    wheel(Qt::ScrollEnd, 0);
    EXPECT_TRUE(panel->pullBusy());
    ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy(); }));
    EXPECT_EQ(panel->loadCount(), loads + 1);
}

TEST(VersionPanelView, HeaderHandlesResizeTheirColumnsAndTheDescriptionTakesTheRest)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->resize(900, 600);
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    GitLogHeader* header = panel->logHeader();
    // Author and date are optional and count as 0 when their column is not shown, so the sum stays
    // the full width in either layout.
    auto sum = [&] {
        const GitLogColumns c = panel->graphView()->columns();
        return c.graph + c.description + c.commit + c.author.value_or(0) + c.date.value_or(0);
    };
    const double total = sum();
    struct Case {
        int column;
        double dx;
        QString key;
        double stored;
    };
    // The cases run in order on the widths the earlier ones left. The graph's handle widens to the
    // right: to its limit of 480, still 480 after 20 more, then down to 24. The others widen to
    // the left, so commit goes to 180 at -1000, to 56 at +1000, and -20 makes 76. Author ends at
    // 160 after -30, and date falls to 80 and then grows to 90.
    const QList<Case> cases = {
        {GitGraphModel::graphColumn, 1000, u"vorn.version.log.graphWidth"_s, 480},
        {GitGraphModel::graphColumn, 20, u"vorn.version.log.graphWidth"_s, 480},
        {GitGraphModel::graphColumn, -1000, u"vorn.version.log.graphWidth"_s, 24},
        {GitGraphModel::commitColumn, -1000, u"vorn.version.log.commitWidth"_s, 180},
        {GitGraphModel::commitColumn, 1000, u"vorn.version.log.commitWidth"_s, 56},
        {GitGraphModel::commitColumn, -20, u"vorn.version.log.commitWidth"_s, 76},
        {GitGraphModel::authorColumn, -30, u"vorn.version.log.authorWidth"_s, 160},
        {GitGraphModel::dateColumn, 1000, u"vorn.version.log.dateWidth"_s, 80},
        {GitGraphModel::dateColumn, -10, u"vorn.version.log.dateWidth"_s, 90},
    };
    for (const Case& c : cases) {
        ResizeHandle* handle = header->handle(c.column);
        ASSERT_TRUE(handle && handle->isVisible()) << c.column;
        drag(handle, c.dx);
        EXPECT_EQ(f.preferences->number(c.key), c.stored) << c.column << " " << c.dx;
        // Header and rows line up, and the description absorbs the change.
        EXPECT_EQ(header->columns(), panel->graphView()->columns());
        EXPECT_DOUBLE_EQ(sum(), total);
    }
    EXPECT_EQ(header->titles(), (QStringList{u"그래프"_s, u"설명"_s, u"커밋"_s, u"작성자"_s, u"날짜"_s}));
    EXPECT_EQ(header->handle(GitGraphModel::descriptionColumn), nullptr);

    // Narrow: the author column and its handle go.
    panel->resize(480, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->titles(), (QStringList{u"그래프"_s, u"설명"_s, u"커밋"_s, u"날짜"_s}));
    EXPECT_FALSE(header->handle(GitGraphModel::authorColumn)->isVisible());
    EXPECT_FALSE(panel->graphView()->columns().author);
}

// With one lane (a straight history) or two (a merged branch) the graph column is wide enough for its
// caption; dragged narrower, the caption ends with an ellipsis instead of being cut in the middle of a
// letter.
TEST(VersionPanelView, TheGraphCaptionShowsWholeWithFewLanesAndEndsInAnEllipsisWhenNarrowed)
{
    for (const bool merged : {false, true}) {
        SCOPED_TRACE(merged);
        // A new fixture per round: the width of 24 that the drag stores at the end would otherwise
        // shape the second round.
        PanelFixture f;
        const QString path = f.home.path() + u"/repo"_s;
        QDir().mkpath(path);
        GitRepoBuilder repo(path);
        repo.write(u"a.txt"_s, "one\n");
        repo.commit(u"첫 커밋"_s);
        if (merged) {
            repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"feature"_s});
            repo.write(u"b.txt"_s, "feature\n");
            repo.commit(u"기능 추가"_s);
            repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
            repo.write(u"a.txt"_s, "two\n");
            repo.commit(u"main change"_s);
            repo.git({u"merge"_s, u"-q"_s, u"--no-ff"_s, u"-m"_s, u"Merge feature"_s, u"feature"_s});
        }
        auto panel = f.panel(repo.path());
        panel->show();
        ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
        GitLogHeader* header = panel->logHeader();
        const QString title = header->titles().value(0);
        ASSERT_EQ(title, u"그래프"_s);
        if (!merged) {
            EXPECT_LT(panel->graphView()->graphModel().graphWidth(), GitLogHeader::graphTitleWidth())
                << "one lane alone is narrower than the caption";
        }
        auto captionShown = [&] {
            DrawnText drawn(header->size());
            header->render(&drawn);
            return drawn.runs().value(0);
        };
        const double needed =
            QFontMetricsF(ViewStyle::font(ViewStyle::FontRole::caption)).horizontalAdvance(title);
        // 12 points of the column are not available to the caption. At the narrowest width of 24
        // that leaves 24 - 12 = 12 for letters and ellipsis together, the bound checked at the
        // end.
        EXPECT_GE(header->columns().graph - 12, needed);
        EXPECT_EQ(captionShown(), title);

        drag(header->handle(GitGraphModel::graphColumn), -1000);
        ASSERT_EQ(header->columns().graph, 24);
        const QString narrowed = captionShown();
        EXPECT_TRUE(narrowed.endsWith(u"…"_s)) << narrowed.toStdString();
        EXPECT_LE(QFontMetricsF(ViewStyle::font(ViewStyle::FontRole::caption)).horizontalAdvance(narrowed),
                  24 - 12);
    }
}

TEST(VersionPanelView, TokensCopyTheirValueAndStayCopiedFor1400Milliseconds)
{
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    GitGraphView* graph = panel->graphView();
    GitGraphModel& model = graph->graphModel();
    const int head = *GitGraphLayout::headRowIndex(panel->status()->graphRows) + 1; // below the working tree
    const QModelIndex hashCell = model.index(head, GitGraphModel::commitColumn);
    // The edit role holds the full 40 characters that get copied, while the accessible text names
    // the first 7.
    const QString hash = hashCell.data(Qt::EditRole).toString();
    ASSERT_EQ(hash.size(), 40);
    EXPECT_EQ(hashCell.data(Qt::AccessibleTextRole).toString(), u"커밋 해시 "_s + hash.left(7));
    EXPECT_EQ(hashCell.data(Qt::AccessibleDescriptionRole).toString(), u"클릭하면 클립보드에 복사합니다"_s);
    const QModelIndex description = model.index(head, GitGraphModel::descriptionColumn);
    EXPECT_TRUE(description.data(Qt::AccessibleTextRole).toString().contains(u"브랜치 main"_s));
    EXPECT_EQ(description.data(Qt::AccessibleDescriptionRole).toString(),
              u"클릭하면 클립보드에 복사합니다"_s);

    const QRect hashRect = graph->visualRect(hashCell);
    const QPoint onHash(hashRect.left() + 10, hashRect.center().y());
    // Hovering a token marks it; leaving clears it.
    QMouseEvent hover(QEvent::MouseMove, QPointF(onHash), graph->viewport()->mapToGlobal(QPointF(onHash)),
                      Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(graph->viewport(), &hover);
    EXPECT_EQ(graph->hoveredToken(), hash);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(graph->viewport(), &leave);
    EXPECT_EQ(graph->hoveredToken(), std::nullopt);
    // The particle follows how the token's end is read: a hash ends in a letter or a digit.
    for (const auto& [token, toolTip] : {std::pair{u"9c0e1d4"_s, u"클릭하면 “9c0e1d4”를 복사합니다"_s},
                                         std::pair{u"fa41f7"_s, u"클릭하면 “fa41f7”을 복사합니다"_s},
                                         std::pair{u"main"_s, u"클릭하면 “main”을 복사합니다"_s}})
        EXPECT_EQ(GitGraphView::tokenToolTip(token, false), toolTip);
    // The hash differs from run to run and may take either particle, so only the part up to the
    // closing quotation mark is compared.
    EXPECT_TRUE(GitGraphView::tokenToolTip(hash, false).startsWith(u"클릭하면 “"_s + hash + u"”"_s));
    EXPECT_EQ(GitGraphView::tokenToolTip(hash, true), u"복사되었습니다"_s);

    // Known text first, so that finding the hash afterwards proves the click put it there.
    QApplication::clipboard()->setText(u"before"_s);
    QElapsedTimer clock;
    clock.start();
    click(graph->viewport(), onHash);
    EXPECT_EQ(QApplication::clipboard()->text(), hash);
    EXPECT_EQ(graph->copiedValue(), hash);
    ASSERT_TRUE(TestWait::until([&] { return !graph->copiedValue(); }));
    // The bound is 1300 and not 1400 because Qt's ordinary timers may fire up to 5 percent early,
    // here 70 ms.
    EXPECT_GE(clock.elapsed(), 1300);

    // A second token copied within 1.4 s keeps its own full 1.4 s.
    const QRect descriptionRect = graph->visualRect(description);
    // Looks along the row's middle for the first x that lies on a token, then steps 2 further in
    // to be clear of its edge. The position depends on font and width, so it is not written as a
    // number.
    std::optional<QPoint> onRef;
    for (int x = descriptionRect.left(); x < descriptionRect.right() && !onRef; ++x)
        if (graph->tokenAt(QPoint(x, descriptionRect.center().y())))
            onRef = QPoint(x + 2, descriptionRect.center().y());
    ASSERT_TRUE(onRef);
    const QString ref = *graph->tokenAt(*onRef);
    click(graph->viewport(), onHash);
    // After 400 ms the first copy has 1000 ms left. Were its timer to clear the second value, that
    // would happen about 1000 ms after the second click, below the 1300 demanded.
    TestWait::spin(400);
    clock.restart();
    click(graph->viewport(), *onRef);
    EXPECT_EQ(graph->copiedValue(), ref);
    EXPECT_EQ(QApplication::clipboard()->text(), ref);
    ASSERT_TRUE(TestWait::until([&] { return !graph->copiedValue(); }));
    EXPECT_GE(clock.elapsed(), 1300);
}

TEST(VersionPanelView, SubjectsHoldingMarkupShowAsWrittenInTheirToolTips)
{
    PanelFixture f;
    GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    repo.commit(u"<a href=\"x\">fix</a>"_s);
    auto panel = f.panel(repo.path());
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    // Reduces a tip to what a user reads: markup that Qt would interpret is run through a
    // document, plain text is returned as it is. An unescaped <b> would lose its tags here and
    // differ from the subject.
    auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    GitGraphModel& model = panel->graphView()->graphModel();
    QStringList subjects;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex description = model.index(row, GitGraphModel::descriptionColumn);
        if (description.data(GitGraphModel::isWorkingTreeRole).toBool())
            continue;
        EXPECT_EQ(shown(description.data(Qt::ToolTipRole).toString()), description.data().toString());
        subjects.append(description.data().toString());
    }
    // Guards against the loop passing on no rows: both subjects with tags must have been among
    // those compared.
    EXPECT_TRUE(subjects.contains(u"<a href=\"x\">fix</a>"_s));
    EXPECT_TRUE(subjects.contains(u"side work <b>not bold</b>"_s));
}

TEST(VersionPanelView, BannerNoticeHeaderRowsAndFooterScrollTogetherWithTheHeaderPinned)
{
    PanelFixture f;
    QDir().mkpath(f.home.path() + u"/long"_s);
    GitRepoBuilder repo(f.home.path() + u"/long"_s);
    for (int i = 0; i < 62; ++i) {
        repo.write(u"a.txt"_s, QByteArray::number(i));
        repo.commit(u"커밋 "_s + QString::number(i));
    }
    auto panel = f.panel(repo.path());
    panel->resize(720, 400);
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    HistoryScrollArea* scroller = panel->historyScroller();
    QWidget* content = scroller->widget();
    for (QWidget* part : QList<QWidget*>{panel->banner(), panel->headNotice(), panel->graphView(),
                                         panel->moreHistoryButton()})
        EXPECT_TRUE(content->isAncestorOf(part));
    // 60 of 62 commits: the footer offers more, below the last row.
    ASSERT_TRUE(panel->moreHistoryButton()->isVisible());
    QWidget* viewport = scroller->viewport();
    // Distance from the top edge of what is visible; a negative value means the part has been
    // scrolled out above it.
    auto top = [&](QWidget* w) { return w->mapTo(viewport, QPoint(0, 0)).y(); };
    const int headerAtRest = top(scroller->pinnedHeader());
    EXPECT_GE(headerAtRest, 0);
    EXPECT_EQ(top(panel->graphView()), headerAtRest + scroller->pinnedHeader()->height());

    scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Scrolled to the end, the header stops at 0 instead of leaving with the rows, whose top is
    // now negative, and the footer button ends within the view.
    EXPECT_EQ(top(scroller->pinnedHeader()), 0);
    EXPECT_LT(top(panel->graphView()), 0);
    EXPECT_LE(top(panel->moreHistoryButton()) + panel->moreHistoryButton()->height(), viewport->height());

    // Ctrl+R scrolls to the top: the busy banner shows first, then the header in its place above the rows.
    panel->shortcutRun(PullToRefresh::Action::refresh);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroller->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(panel->banner()->isVisible());
    EXPECT_EQ(top(panel->banner()), 0);
    EXPECT_EQ(top(scroller->pinnedHeader()), panel->banner()->height());
    EXPECT_EQ(top(panel->graphView()), top(scroller->pinnedHeader()) + scroller->pinnedHeader()->height());
    ASSERT_TRUE(TestWait::until([&] { return !panel->pullBusy(); }));
}

// The history without a pointer: the rows take the keyboard, the arrows select as they move, Return,
// Enter and Space select the row the keyboard is on, Tab goes on into the selection's files and diff, and a
// screen reader presses a row as a click.
TEST(VersionPanelView, TheHistoryIsWorkedByKeysAndItsRowsPressAsAClick)
{
    AccessibleWindows::install();
    // Accessibility is switched on for the whole process, so the guard switches it off again
    // however the test ends.
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    PanelFixture f;
    const GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    repo.write(u"extra.txt"_s, "added\n");
    auto panel = f.panel(repo.path());
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded() && panel->status(); }));
    GitGraphView* graph = panel->graphView();
    GitGraphModel& model = graph->graphModel();
    // Gives what selectedCommit is compared with: the hash for a commit's row, working-tree for
    // the other.
    const auto keyOf = [&](int row) { return model.renderedRows()[row].key(); };
    const int workingTree = *GitGraphLayout::headRowIndex(panel->status()->graphRows);
    ASSERT_TRUE(model.renderedRows()[workingTree].isWorkingTree());

    // Tab reaches the rows themselves (the scroll view around them takes no stop) and puts the keyboard on
    // the first row without selecting it.
    EXPECT_EQ(panel->historyScroller()->focusPolicy(), Qt::NoFocus);
    graph->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(graph->hasFocus());
    EXPECT_EQ(graph->currentIndex().row(), 0);
    EXPECT_EQ(panel->selectedCommit(), std::nullopt);

    // Down selects each row it reaches, and stops at the last; Home goes back to the first.
    const int rows = model.rowCount();
    // Starts at 1, as the keyboard already rests on row 0 without having selected it.
    for (int row = 1; row < rows; ++row) {
        QTest::keyClick(graph, Qt::Key_Down);
        EXPECT_EQ(panel->selectedCommit(), keyOf(row)) << row;
    }
    QTest::keyClick(graph, Qt::Key_Down);
    EXPECT_EQ(graph->currentIndex().row(), rows - 1);
    QTest::keyClick(graph, Qt::Key_Home);
    EXPECT_EQ(panel->selectedCommit(), keyOf(0));
    // The working tree's row lists the changes in the pane below.
    for (int row = 0; row < workingTree; ++row)
        QTest::keyClick(graph, Qt::Key_Down);
    ASSERT_EQ(panel->selectedCommit(), keyOf(workingTree));
    ASSERT_TRUE(panel->detailPane()->isVisible());
    WorkingTreeChangesView* changes = panel->detailPane()->workingTreeView();
    ASSERT_TRUE(changes);
    ASSERT_TRUE(TestWait::until([&] { return changes->isVisible(); }));
    EXPECT_TRUE(graph->hasFocus()) << "selecting leaves the keyboard on the rows";

    // Tab goes on from the rows into the changed files; Down there shows a file's diff.
    QWidget* focused = graph;
    // Each Tab goes to the widget that has the focus then. The limit of 12 ends the loop if the
    // focus circles without reaching the list, and the assertion after it reports that.
    for (int step = 0; step < 12 && focused != changes->fileList(); ++step) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
    }
    ASSERT_EQ(focused, changes->fileList()) << "Tab never reached the changed files";
    EXPECT_EQ(changes->selection(), u"a.txt"_s);
    QTest::keyClick(changes->fileList(), Qt::Key_Down);
    EXPECT_EQ(changes->selection(), u"extra.txt"_s);
    EXPECT_TRUE(TestWait::until([&] { return changes->diffPath() == u"extra.txt"_s; }));
    // A screen reader presses a file to show its diff.
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(changes->fileList());
    QAccessibleInterface* modified = nullptr;
    // Files are found by the name a screen reader hears, the state and the path. files is checked
    // in the condition, so a missing interface ends in the failed assertion below and not in a
    // crash.
    for (int i = 0; files && i < files->childCount(); ++i)
        if (files->child(i)->text(QAccessible::Name) == u"수정됨: a.txt"_s)
            modified = files->child(i);
    ASSERT_TRUE(modified && modified->actionInterface());
    modified->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until([&] { return changes->diffPath() == u"a.txt"_s; }));

    // Back on the rows: Escape closes the detail, and each of Return, Enter and Space selects the row the
    // keyboard is on again; a commit's row shows that commit.
    graph->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(graph, Qt::Key_Down);
    const QString commit = keyOf(workingTree + 1);
    ASSERT_EQ(panel->selectedCommit(), commit);
    ASSERT_TRUE(panel->detailPane()->commitView());
    EXPECT_TRUE(panel->detailPane()->titleTexts().contains(u"Merge feature"_s));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } selects[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, {}}};
    for (const auto& select : selects) {
        SCOPED_TRACE(QKeySequence(select.key).toString().toStdString());
        // The close button's Escape presses it as a click, shown for a moment.
        QTest::keyClick(graph, Qt::Key_Escape);
        // The button is released a moment after Escape, so the cleared selection is waited for;
        // the keys below act at once.
        EXPECT_TRUE(TestWait::until([&] { return panel->selectedCommit() == std::nullopt; }));
        EXPECT_FALSE(panel->detailPane()->isVisible());
        QTest::keyClick(graph, select.key, select.modifiers);
        EXPECT_EQ(panel->selectedCommit(), commit);
        EXPECT_TRUE(panel->detailPane()->isVisible());
    }

    // A screen reader reads the history as a table of cells named by what they show; pressing a subject
    // selects its commit, and the keyboard's row is the one read as focused.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(graph);
    ASSERT_TRUE(table && table->tableInterface());
    QAccessibleInterface* mainChange = nullptr;
    for (int i = 0; i < table->childCount() && !mainChange; ++i)
        if (QAccessibleInterface* cell = table->child(i);
            cell && cell->text(QAccessible::Name) == u"main change"_s)
            mainChange = cell;
    ASSERT_TRUE(mainChange);
    ASSERT_TRUE(mainChange->actionInterface());
    EXPECT_EQ(mainChange->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::pressAction()});
    mainChange->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The row is not known beforehand, so the test waits for the selection to leave the earlier
    // commit and then asks the model where the new one lies.
    ASSERT_TRUE(TestWait::until([&] { return panel->selectedCommit() != commit; }));
    const int chosen = *model.rowOfKey(*panel->selectedCommit());
    EXPECT_EQ(model.renderedRows()[chosen].commit->commit.subject, u"main change"_s);
    EXPECT_TRUE(panel->detailPane()->titleTexts().contains(u"main change"_s));
    EXPECT_EQ(graph->currentIndex().row(), chosen);
    QAccessibleInterface* focusedCell = table->focusChild();
    ASSERT_TRUE(focusedCell);
    EXPECT_EQ(focusedCell->text(QAccessible::Name), u"main change"_s);
    EXPECT_TRUE(focusedCell->state().selected);
}

// A panel as short as a version window at 200 % on a 1080p screen: before the user has chosen a height, an
// open commit takes no more than half of it, so the history keeps as much room; a tall panel gives the
// detail its usual 320 points; a height the user chose is kept, within the room there is.
TEST(VersionPanelView, AShortPanelKeepsHalfItsHeightForTheHistoryUntilTheUserChoosesOne)
{
    PanelFixture f;
    GitRepoBuilder repo = branchyRepo(f.home.path() + u"/repo"_s);
    auto panel = f.panel(repo.path());
    panel->resize(720, 480);
    panel->show();
    ASSERT_TRUE(TestWait::until([&] { return panel->isLoaded(); }));
    panel->setSelectedCommit(repo.head());
    QWidget* detail = panel->detailPane();
    // The limit is measured on the widget holding the detail, not on the panel, which may have
    // other parts besides it.
    QWidget* content = detail->parentWidget();
    ASSERT_TRUE(detail->isVisible());
    struct Case {
        int panelHeight;
        std::optional<double> chosen;
        bool halfAtMost;
        std::optional<int> expected;
    };
    // 480 without a choice must give half or less, with no exact figure. 1200 gives the usual 320,
    // as half of it is far more. The chosen 200 and 600 both fit and are taken as they are; 600 is
    // no less than half of the content, so the limit of one half binds only until a choice is
    // made.
    const QList<Case> cases = {
        {480, std::nullopt, true, std::nullopt},
        {1200, std::nullopt, false, 320},
        {480, 200.0, false, 200},
        {1200, 600.0, false, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panelHeight);
        // The cases share one preferences object, so a height left by an earlier case has to be
        // removed for the default to apply.
        if (c.chosen)
            f.preferences->setNumber(u"vorn.version.detailHeight"_s, *c.chosen);
        else
            f.preferences->remove(u"vorn.version.detailHeight"_s);
        panel->resize(720, c.panelHeight);
        ASSERT_TRUE(TestWait::until([&] { return panel->height() == c.panelHeight; }));
        ASSERT_TRUE(TestWait::laidOut(panel.get()));
        ASSERT_TRUE(detail->isVisible());
        if (c.halfAtMost) {
            EXPECT_LE(detail->height(), content->height() / 2 + 1) << content->height();
        }
        if (c.expected) {
            EXPECT_EQ(detail->height(), *c.expected);
        }
    }
}
