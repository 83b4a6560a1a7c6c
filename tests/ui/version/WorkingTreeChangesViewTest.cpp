/*
 * Exercises the views that list changed files and show their diffs, using real git repositories in
 * a temporary home. A test edits files, reads the status synchronously and hands the list to the
 * view with a token; the view picks a file and loads its diff in the background, so tests wait on
 * diffPath or listing before checking the result. The commit view reuses the same changes view for
 * a commit and its first parent. The remaining tests check plain wording and width rules without a
 * repository.
 */
#include <core/prefs/Preferences.h>
#include <git/GitStatusReader.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/kit/MiddleCutLabel.h>
#include <ui/version/CommitChangesView.h>
#include <ui/version/VersionDetailPane.h>
#include <ui/version/WorkingTreeChangesView.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QListView>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives each test its own home, preferences and repository. The home is declared first, so it is
// destroyed after the objects that use paths inside it.
struct Fixture {
    Fixture()
    {
        GitRepoBuilder::isolate(home);
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        QDir().mkpath(home.path() + u"/repo"_s);
        repo = std::make_unique<GitRepoBuilder>(home.path() + u"/repo"_s);
    }
    // Reads the status anew on each call, so a test has to finish its file edits before calling
    // it. The repository must be readable, because the result is dereferenced directly.
    QList<GitWorkingTree::Change> changes() const
    {
        return GitStatusReader::loadNow(repo->path(), 60)->changes;
    }
    TempHome home;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<GitRepoBuilder> repo;
};

} // namespace

TEST(WorkingTreeChangesView, FirstFileIsSelectedAndTheSelectionFollowsTheList)
{
    Fixture f;
    f.repo->write(u"a.txt"_s, "1\n");
    f.repo->write(u"b.txt"_s, "1\n");
    f.repo->commit(u"start"_s);
    f.repo->write(u"a.txt"_s, "2\n");
    f.repo->write(u"b.txt"_s, "2\nmore\n");
    WorkingTreeChangesView view(f.repo->path(), std::nullopt, f.preferences.get());
    view.resize(600, 300);
    view.show();
    // The second argument is a reload token: a new value loads the selected file again even if the
    // list is the same.
    view.setChanges(f.changes(), 1);
    EXPECT_EQ(view.selection(), u"a.txt"_s);
    // The selection changes at once, but diffPath follows only when the background load has been
    // applied.
    ASSERT_TRUE(TestWait::until([&] { return view.diffPath() == u"a.txt"_s; }));
    EXPECT_EQ(view.headerCountText(), u"+1 \u22121"_s);
    EXPECT_TRUE(view.headerToolTip().endsWith(u" · HEAD와 작업트리를 비교합니다"_s));

    view.select(u"b.txt"_s);
    ASSERT_TRUE(TestWait::until([&] { return view.diffPath() == u"b.txt"_s; }));
    // A reload with b still changed keeps it selected and loads it again.
    const int loads = view.startedLoads();
    // The token goes from 1 to 2 while b.txt is still listed, so exactly one more load starts.
    view.setChanges(f.changes(), 2);
    EXPECT_EQ(view.selection(), u"b.txt"_s);
    EXPECT_EQ(view.startedLoads(), loads + 1);
    // The same list and token load nothing.
    view.setChanges(f.changes(), 2);
    EXPECT_EQ(view.startedLoads(), loads + 1);

    // Restoring b.txt takes it out of the status, so the selection falls back to the first file
    // left.
    f.repo->git({u"checkout"_s, u"-q"_s, u"--"_s, u"b.txt"_s});
    view.setChanges(f.changes(), 3);
    EXPECT_EQ(view.selection(), u"a.txt"_s);

    f.repo->git({u"checkout"_s, u"-q"_s, u"--"_s, u"a.txt"_s});
    // With both files restored the list is empty: the notice replaces the diff, and the load count
    // must not move.
    const int before = view.startedLoads();
    view.setChanges(f.changes(), 4);
    const auto* empty = qobject_cast<ContentUnavailableView*>(view.currentBody());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title(), u"저장 안 된 변경이 없습니다"_s);
    EXPECT_EQ(view.startedLoads(), before);
}

TEST(WorkingTreeChangesView, AClickDuringASlowLoadNeverShowsTheOldFile)
{
    Fixture f;
    f.repo->write(u"a.txt"_s, "1\n");
    f.repo->write(u"b.txt"_s, "1\n");
    f.repo->commit(u"start"_s);
    f.repo->write(u"a.txt"_s, "2\n");
    f.repo->write(u"b.txt"_s, "2\n");
    WorkingTreeChangesView view(f.repo->path(), std::nullopt, f.preferences.get());
    view.show();
    view.setChanges(f.changes(), 1);
    // No event loop pass lies between the two calls, so the load of a.txt is still pending when
    // the selection moves on.
    view.select(u"b.txt"_s); // before a.txt's load returns
    QStringList applied;
    QObject::connect(&view, &WorkingTreeChangesView::diffApplied, [&] { applied.append(*view.diffPath()); });
    ASSERT_TRUE(TestWait::until([&] { return view.diffPath() == u"b.txt"_s; }));
    // Gives a late result for a.txt time to arrive. Without this wait the check below could pass
    // before the outdated load had come back.
    TestWait::spin(200);
    EXPECT_EQ(applied, QStringList{u"b.txt"_s});
}

TEST(WorkingTreeChangesView, StagingAFileRedrawsItsRowWithTheNewStatus)
{
    Fixture f;
    f.repo->write(u"a.txt"_s, "1\n");
    f.repo->commit(u"start"_s);
    f.repo->write(u"a.txt"_s, "2\n");
    f.repo->write(u"new.txt"_s, "x\n");
    WorkingTreeChangesView view(f.repo->path(), std::nullopt, f.preferences.get());
    view.resize(600, 300);
    view.show();
    view.setChanges(f.changes(), 1);
    QAbstractItemModel* model = view.fileList()->model();
    // Asks the model on each call, so a check after setChanges sees the current row data.
    auto tipOf = [&](int row) { return model->index(row, 0).data(Qt::ToolTipRole).toString(); };
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(tipOf(0), u"a.txt — 수정됨 · unstaged"_s);
    EXPECT_EQ(tipOf(1), u"new.txt — 추적 안 하는 새 파일 · untracked"_s);
    view.select(u"new.txt"_s);

    // The same paths after staging: each row shows its new status, and the selection stays.
    f.repo->git({u"add"_s, u"--"_s, u"a.txt"_s, u"new.txt"_s});
    view.setChanges(f.changes(), 2);
    EXPECT_EQ(tipOf(0), u"a.txt — 수정됨 · staged"_s);
    EXPECT_EQ(tipOf(1), u"new.txt — 새로 추가됨 · staged"_s);
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(), u"새로 추가됨: new.txt"_s);
    EXPECT_EQ(view.selection(), u"new.txt"_s);
    // The list's own current row has to survive the model update too, not just the view's stored
    // selection.
    EXPECT_EQ(view.fileList()->currentIndex().row(), 1);
    EXPECT_TRUE(view.headerToolTip().contains(u"새로 추가됨 · staged"_s));
}

TEST(WorkingTreeChangesView, FileNamesHoldingMarkupShowAsWritten)
{
    Fixture f;
    f.repo->write(u"a.txt"_s, "1\n");
    f.repo->commit(u"start"_s);
    f.repo->write(u"<i>bold.txt"_s, "x\n");
    WorkingTreeChangesView view(f.repo->path(), std::nullopt, f.preferences.get());
    view.resize(600, 300);
    view.show();
    view.setChanges(f.changes(), 1);
    // Mimics how Qt shows a tooltip: text that looks like rich text is rendered as HTML, the rest
    // is shown as it is. The checks thus compare what a user would read, whether or not the view
    // escapes the name.
    auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    const QModelIndex row = view.fileList()->model()->index(0, 0);
    EXPECT_EQ(shown(row.data(Qt::ToolTipRole).toString()),
              u"<i>bold.txt — 추적 안 하는 새 파일 · untracked"_s);
    EXPECT_EQ(shown(view.headerToolTip()),
              u"<i>bold.txt — 추적 안 하는 새 파일 · untracked · HEAD와 작업트리를 비교합니다"_s);
}

TEST(WorkingTreeChangesView, ListWidthBounds)
{
    struct Case {
        double stored;
        double width;
        double expected;
    };
    // A stored 100 is raised to 160 and a stored 900 is cut to 420. In a pane 300 wide, 240
    // becomes 150, which is below 160, so a narrow pane overrides the lower bound. A negative
    // width gives 0.
    for (const Case& c : QList<Case>{{100, 1000, 160}, {900, 1000, 420}, {240, 300, 150}, {240, -10, 0}})
        EXPECT_EQ(WorkingTreeChangesView::listWidth(c.stored, c.width), c.expected)
            << c.stored << " " << c.width;
}

TEST(CommitChangesView, ListsACommitAgainstItsFirstParentOrSaysWhyNot)
{
    Fixture f;
    f.repo->write(u"a.txt"_s, "1\n");
    const QString root = f.repo->commit(u"root"_s);
    f.repo->git({u"mv"_s, u"a.txt"_s, u"renamed.txt"_s});
    f.repo->write(u"c.txt"_s, "new\n");
    const QString second = f.repo->commit(u"second"_s);

    // The pair is the commit and its first parent. A root commit has no parent, so its one file is
    // listed as added.
    CommitChangesView rootView(f.repo->path(), {root, std::nullopt}, f.preferences.get());
    rootView.show();
    ASSERT_TRUE(TestWait::until([&] { return rootView.listing().has_value(); }));
    ASSERT_EQ(rootView.listing()->changes.size(), 1);
    EXPECT_EQ(rootView.listing()->changes.first().kind(), GitWorkingTree::Change::Kind::added);
    EXPECT_FALSE(rootView.showsClipNotice());

    CommitChangesView view(f.repo->path(), {second, root}, f.preferences.get());
    view.show();
    // This waits for two steps: the commit's listing has to fill the nested view before that view
    // can load a diff.
    ASSERT_TRUE(TestWait::until([&] { return view.changesView()->diff().has_value(); }));
    EXPECT_EQ(view.currentContent()->findChild<WorkingTreeChangesView*>(), view.changesView());
    EXPECT_TRUE(view.changesView()->headerToolTip().endsWith(u" · 이 커밋과 첫 부모를 비교합니다"_s));

    // No commit in this repository has this id, so reading fails. The listing still gets a value
    // on failure, which ends the wait, and the content becomes a notice with a reason.
    CommitChangesView broken(f.repo->path(), {QString(40, u'0'), std::nullopt}, f.preferences.get());
    broken.show();
    ASSERT_TRUE(TestWait::until([&] { return broken.listing().has_value(); }));
    const auto* failure = qobject_cast<ContentUnavailableView*>(broken.currentContent());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->title(), u"변경 목록을 읽지 못했습니다"_s);
    EXPECT_FALSE(failure->description().isEmpty());
}

TEST(VersionDetailPane, BylineAndSummaryWording)
{
    GitStatusReader::GitCommit commit;
    commit.author = u"김철수"_s;
    // A zero timestamp is shown as a dash instead of a date in 1970.
    commit.timestamp = 0;
    commit.parents = {u"p"_s};
    EXPECT_EQ(VersionDetailPane::commitByline(commit), u"김철수 · —"_s);
    commit.parents = {u"p"_s, u"q"_s};
    EXPECT_EQ(VersionDetailPane::commitByline(commit), u"김철수 · — · 머지 · 첫 부모와 비교"_s);
    // Parent count selects the ending: none marks the first commit, one adds nothing, two mark a
    // merge. With author and time both missing, the byline has a single dash, not two.
    commit.parents = {};
    commit.author.clear();
    EXPECT_EQ(VersionDetailPane::commitByline(commit), u"— · 첫 커밋"_s);

    // The two characters follow git's short status: the index first, then the working tree.
    auto change = [](QChar index, QChar worktree) {
        return GitWorkingTree::Change{u"f"_s, std::nullopt, index, worktree};
    };
    // Staged counts entries with a change in the index: M, A and the file changed on both sides
    // make 3. That last file still counts once in the total of 5.
    EXPECT_EQ(VersionDetailPane::changesSummary({change(u'M', u' '), change(u'A', u' '), change(u' ', u'M'),
                                                 change(u'?', u'?'), change(u'M', u'M')}),
              u"저장 안 된 변경 5개 · staged 3"_s);
    // Untracked and unmerged files do not count as staged, and a staged count of zero is left out
    // of the text.
    EXPECT_EQ(VersionDetailPane::changesSummary({change(u'?', u'?'), change(u'U', u'U'), change(u' ', u'M')}),
              u"저장 안 된 변경 3개"_s);
}

// The diff header names the file on one line at every width the pane takes, narrowed and widened again:
// whole when it fits, else cut in the middle with the file's name kept to its last letter, never clipped.
TEST(WorkingTreeChangesView, TheDiffHeaderCutsItsPathAnewAtEveryWidth)
{
    Fixture f;
    const QString path = u"issues/BG-0142-the-board-sync-drops-a-moved-card-on-merge.md"_s;
    f.repo->write(path, "1\n");
    f.repo->commit(u"start"_s);
    f.repo->write(path, "2\n");
    WorkingTreeChangesView view(f.repo->path(), std::nullopt, f.preferences.get());
    view.resize(1000, 300);
    view.show();
    view.setChanges(f.changes(), 1);
    ASSERT_TRUE(TestWait::until([&] { return view.diffPath() == path; }));
    MiddleCutLabel* label = nullptr;
    // Matched by the full text, which keeps the whole path even while the displayed text is cut.
    for (MiddleCutLabel* candidate : view.findChildren<MiddleCutLabel*>())
        if (candidate->fullText() == path)
            label = candidate;
    ASSERT_NE(label, nullptr);
    // The widths shrink and then grow to 760, so each cut has to start from the full path and not
    // from the text shortened before.
    for (const int width : {1000, 640, 560, 760}) {
        SCOPED_TRACE(width);
        view.resize(width, 300);
        // The new size and the layout of the children may settle only after further events, so
        // measuring right after resize could read old geometry.
        ASSERT_TRUE(TestWait::until([&] { return view.width() == width; }));
        ASSERT_TRUE(TestWait::laidOut(&view));
        const QString shown = label->text();
        // Compares the measured width of the displayed text with the room inside the label, which
        // shows that nothing is clipped.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
            << shown.toStdString();
        // QRect's right() is x + width - 1, so a value below the parent's width keeps the last
        // pixel column inside.
        EXPECT_TRUE(label->geometry().right() < label->parentWidget()->width())
            << "the label stays in its header";
        // Whether the path fits depends on the font in use, so the rules for a cut path apply only
        // when it was shortened.
        if (shown != path) {
            EXPECT_TRUE(shown.contains(u"…"_s)) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(u".md"_s)) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(u"issues/"_s)) << shown.toStdString();
        }
    }
    // Back at the first width the whole path has to return, so an earlier cut leaves no trace.
    view.resize(1000, 300);
    ASSERT_TRUE(TestWait::until([&] { return label->text() == path; }));
}
