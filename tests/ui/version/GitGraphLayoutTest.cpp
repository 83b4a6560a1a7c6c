/*
 * Checks the arithmetic behind the commit graph and log table without building a widget. GraphRow
 * values made by hand go through the placement of the working tree row, the list of rendered rows
 * and the lookup from hash to row. The other tests cover finding a row under a point, ordering and
 * shortening refs, choosing column widths, and sharing one cell between the subject and its refs.
 */
#include <ui/version/GitGraphLayout.h>
#include <ui/version/GitLogColumns.h>
#include <ui/version/SubjectAndRefsLayout.h>

#include <gtest/gtest.h>
#include <limits>

using namespace Qt::StringLiterals;
using GitStatusReader::GraphRow;
using namespace GitGraphLayout;

namespace {

// Builds a row with just the fields the layout tests need. `parentLanes` holds the lane of each
// parent edge, so an empty list is a commit without parents.
GraphRow row(const QString& hash, int lane, QList<int> parentLanes, int laneCount, QStringList refs = {})
{
    GraphRow out;
    out.commit.hash = hash;
    out.commit.refs = refs;
    out.lane = lane;
    out.parentLanes = parentLanes;
    out.laneCount = laneCount;
    return out;
}

} // namespace

TEST(GitGraphLayout, WorkingTreeRowSitsAboveHeadInItsLaneOrInTheSpareLane)
{
    const QList<GraphRow> headFirst = {row(u"h"_s, 0, {0}, 1, {u"HEAD"_s, u"main"_s}), row(u"p"_s, 0, {}, 1)};
    // The second argument is the number of changes; with none there is no working tree row.
    EXPECT_EQ(workingTreePlacement(headFirst, 0), std::nullopt);
    // Nothing is above HEAD, so the new row takes HEAD's place at row 0 and joins it with a
    // straight line in lane 0.
    EXPECT_EQ(workingTreePlacement(headFirst, 2), (WorkingTreePlacement{0, 0, u"h"_s, true}));

    // A row above HEAD runs in HEAD's lane: the working tree moves to lane 2, a new lane.
    const QList<GraphRow> busy = {row(u"x"_s, 0, {0}, 2), row(u"h"_s, 0, {0}, 2, {u"HEAD"_s}),
                                  row(u"p"_s, 0, {}, 1)};
    EXPECT_EQ(workingTreePlacement(busy, 1), (WorkingTreePlacement{1, 2, u"h"_s, false}));
    // The graph takes 16 per lane plus 20. Lanes 0 and 1 need 52, and the spare lane 2 raises that
    // to 68.
    EXPECT_EQ(graphWidth(busy, workingTreePlacement(busy, 1)), 16 * 3 + 20);
    EXPECT_EQ(graphWidth(busy, std::nullopt), 16 * 2 + 20);

    // Only a parent edge above in HEAD's lane also counts as busy.
    const QList<GraphRow> edgeAbove = {row(u"x"_s, 1, {1, 0}, 2), row(u"h"_s, 0, {0}, 2, {u"HEAD"_s})};
    EXPECT_FALSE(workingTreePlacement(edgeAbove, 1)->straight);

    const QList<GraphRow> noHead = {row(u"a"_s, 0, {}, 1, {u"main"_s})};
    // Without a HEAD ref there is no commit to attach the changes to, so they get no row.
    EXPECT_EQ(workingTreePlacement(noHead, 3), std::nullopt);
    // An empty graph still has the width of one lane, 16 + 20.
    EXPECT_EQ(graphWidth({}, std::nullopt), 36);

    // Before the first commit the changes are the only row, in the first lane, linked to nothing.
    EXPECT_EQ(workingTreePlacement({}, 1), (WorkingTreePlacement{0, 0, QString(), true}));
    EXPECT_EQ(workingTreePlacement({}, 0), std::nullopt);
    EXPECT_EQ(graphWidth({}, workingTreePlacement({}, 1)), 36);
}

TEST(GitGraphLayout, RenderedRowsAndIndexPutTheWorkingTreeRowAtHead)
{
    const QList<GraphRow> rows = {row(u"x"_s, 0, {0}, 2), row(u"h"_s, 0, {0}, 2, {u"HEAD"_s}),
                                  row(u"p"_s, 0, {}, 1)};
    // The placement is row 1, so the new row goes in before HEAD and moves the later ones down: h
    // from 1 to 2, p from 2 to 3.
    const QList<RenderRow> rendered = renderRows(rows, workingTreePlacement(rows, 1));
    ASSERT_EQ(rendered.size(), 4);
    EXPECT_TRUE(rendered[1].isWorkingTree());
    EXPECT_EQ(rendered[1].key(), u"working-tree"_s);
    EXPECT_EQ(rendered[2].key(), u"h"_s);
    const auto where = index(rendered);
    // The working tree row is not a commit and is left out, so four rendered rows give three
    // entries.
    EXPECT_EQ(where.size(), 3);
    EXPECT_EQ(where[u"h"_s].row, 2);
    EXPECT_EQ(where[u"p"_s].row, 3);
}

TEST(GitGraphLayout, RowUnderAPoint)
{
    struct Case {
        double y;
        std::optional<int> expected;
    };
    // Rows are 24 high and the lower edge belongs to the next row, so three rows cover 0 up to but
    // not including 72. NaN and 1e300 must be turned away before any conversion to int, which is
    // undefined for them.
    const QList<Case> cases = {{-1, std::nullopt},
                               {-0.0, 0},
                               {0, 0},
                               {23.9, 0},
                               {24, 1},
                               {71.9, 2},
                               {72, std::nullopt},
                               {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                               {1e300, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(rowIndex(c.y, 3), c.expected) << c.y;
}

TEST(GitGraphLayout, RefTokensOrderAndShortening)
{
    // HEAD comes first, then the tag, the local branch and the remote one; origin/HEAD is dropped.
    EXPECT_EQ(orderedRefs({u"origin/main"_s, u"origin/HEAD"_s, u"v1.0"_s, u"HEAD"_s, u"main"_s}),
              (QStringList{u"HEAD"_s, u"v1.0"_s, u"main"_s, u"origin/main"_s}));
    const QString twentyEight(28, u'a');
    EXPECT_EQ(refDisplay(twentyEight), twentyEight);
    const QString name = u"feature/abcdefghijklmnopqrstu"_s; // 29 characters
    ASSERT_EQ(name.size(), 29);
    // From 29 characters on the middle is cut: the first 14, an ellipsis and the last 11 make 26.
    EXPECT_EQ(refDisplay(name), u"feature/abcdef…klmnopqrstu"_s);
    EXPECT_EQ(refDisplay(name).size(), 26);
}

TEST(GitLogColumns, HidesAuthorThenDateAsTheTableNarrows)
{
    const GitLogColumns::Stored defaults;
    const GitLogColumns wide = GitLogColumns::compute(720, 52, defaults);
    // The columns add up to 704, and the remaining 16 of the 720 are kept free. The description
    // takes whatever the others leave.
    EXPECT_EQ(wide, (GitLogColumns{52, 330, 76, 130, 116}));
    EXPECT_EQ(GitLogColumns::compute(530, 52, defaults).author, 130);
    const GitLogColumns middle = GitLogColumns::compute(529, 52, defaults);
    EXPECT_EQ(middle.author, std::nullopt);
    EXPECT_EQ(middle.date, 116);
    const GitLogColumns narrow = GitLogColumns::compute(399, 52, defaults);
    EXPECT_EQ(narrow, (GitLogColumns{52, 399 - 16 - 52 - 76, 76, std::nullopt, std::nullopt}));
    // The fixed columns alone need more than 10, so the description stops at 0 instead of turning
    // negative.
    EXPECT_EQ(GitLogColumns::compute(10, 52, defaults).description, 0);

    // Stored widths can be out of range or not finite. Each is brought within its own limits, and
    // the infinite one becomes 56; a table 4000 wide makes sure that no column is hidden.
    GitLogColumns::Stored odd{1000, std::numeric_limits<double>::infinity(), 10, 500};
    const GitLogColumns clamped = GitLogColumns::compute(4000, 52, odd);
    EXPECT_EQ(clamped.graph, 480);
    EXPECT_EQ(clamped.commit, 56);
    EXPECT_EQ(clamped.author, 60);
    EXPECT_EQ(clamped.date, 220);
}

TEST(GitLogColumns, AuthorAndDateWording)
{
    // A name of blanks counts as missing, so the trimmed mail address takes its place.
    EXPECT_EQ(GitLogColumns::authorDisplay(u"  \t"_s, u" kim@example.com "_s), u"kim@example.com"_s);
    EXPECT_EQ(GitLogColumns::authorDisplay(u""_s, u""_s), u"—"_s);
    EXPECT_EQ(GitLogColumns::authorHelp(u""_s, u"kim@example.com"_s), u"— <kim@example.com>"_s);
    EXPECT_EQ(GitLogColumns::authorHelp(u" 김철수 "_s, u"  "_s), u"김철수"_s);
    EXPECT_EQ(GitLogColumns::authorHelp(u"김철수"_s, u"kim@example.com"_s), u"김철수 <kim@example.com>"_s);
    const QTimeZone utc = QTimeZone::utc();
    // Zero and negative times mean that no date is known; 1 is the first second that is shown.
    EXPECT_EQ(GitLogColumns::dateDisplay(0, utc), u"—"_s);
    EXPECT_EQ(GitLogColumns::dateDisplay(-5, utc), u"—"_s);
    EXPECT_EQ(GitLogColumns::dateDisplay(1, utc), u"1970-01-01 00:00"_s);
    EXPECT_EQ(GitLogColumns::dateDisplay(1'700'000'000, utc), u"2023-11-14 22:13"_s);
    // The same instant nine hours further east falls on the next day.
    EXPECT_EQ(GitLogColumns::dateDisplay(1'700'000'000, QTimeZone(9 * 3600)), u"2023-11-15 07:13"_s);
}

TEST(SubjectAndRefsLayout, SharesTheCellBetweenSubjectAndTokens)
{
    const SubjectAndRefsLayout layout{6, 0.5};
    using P = SubjectAndRefsLayout::Placement;
    // Tokens that want 120 stay below half of the 300, so they get it all, and the subject keeps
    // 300 - 6 - 120 = 174.
    EXPECT_EQ(layout.place(300, 250, 120), (P{174, 180, 120}));
    // A short subject leaves its spare room to the tokens: 300 - 100 - 6 = 194, more than half.
    EXPECT_EQ(layout.place(300, 100, 400), (P{100, 106, 194}));
    // When both want too much, the tokens are held to half, 150, and the subject gets 144 after
    // the gap of 6.
    EXPECT_EQ(layout.place(300, 280, 400), (P{144, 150, 150}));
    // Without tokens there is no gap, and the subject may fill the cell.
    EXPECT_EQ(layout.place(300, 400, 0), (P{300, 0, 0}));
    // A negative width counts as 0, so no part gets a negative size.
    EXPECT_EQ(layout.place(-5, 100, 50), (P{0, 6, 0}));
    EXPECT_EQ(layout.fittingWidth(100, 50, true), 156);
}
