/*
 * Checks how commits, listed newest first, are given lanes in a graph, and whether a branch's
 * newest commit is missing from that graph. Small histories are written as strings, turned into
 * commits and laid out; lanesOf then keeps only the lane numbers, so the results compare with
 * short tables. The last test reads a real repository and checks that rows agree with each other
 * instead of comparing a full table.
 */
#include <git/GitStatusReader.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GitStatusReader;

namespace {

// parentLanes holds, in parent order, the lanes where the parents are expected further down;
// laneCount is the width of the row.
struct Lanes {
    int lane;
    QList<int> parentLanes;
    int laneCount;
    bool operator==(const Lanes&) const = default;
};

// gtest finds this by argument type and prints (0, [0 1 ], 2) for a merge instead of raw bytes.
void PrintTo(const Lanes& l, std::ostream* os)
{
    *os << "(" << l.lane << ", [";
    for (int p : l.parentLanes)
        *os << p << " ";
    *os << "], " << l.laneCount << ")";
}

// Commits written "name:parent,parent".
QList<GitCommit> commits(const QStringList& written)
{
    QList<GitCommit> list;
    for (const QString& commit : written) {
        const QStringList halves = commit.split(u':');
        // A commit without a colon has one half: value(1) then gives an empty string, and skipping
        // empty parts turns that into no parents.
        list.append({halves[0], halves.value(1).split(u',', Qt::SkipEmptyParts), {}, {}, 0, {}, {}});
    }
    return list;
}

QList<Lanes> lanesOf(const QList<GraphRow>& rows)
{
    QList<Lanes> lanes;
    for (const GraphRow& row : rows)
        lanes.append({row.lane, row.parentLanes, row.laneCount});
    return lanes;
}

} // namespace

TEST(GitGraphLanes, LanesOfTypicalShapes)
{
    struct Case {
        const char* name;
        QStringList commits;
        QList<Lanes> expected;
    };
    // In the merge, M reserves lane 1 for B. B's parent A is already expected in lane 0, so lane 1
    // closes and A's row is one lane wide. In the reuse case R takes lane 1, which P2 has just
    // left, rather than a fourth lane.
    const Case cases[] = {
        {"empty", {}, {}},
        {"linear", {u"C3:C2"_s, u"C2:C1"_s, u"C1"_s}, {{0, {0}, 1}, {0, {0}, 1}, {0, {}, 1}}},
        {"merge closes its lane", {u"M:A,B"_s, u"B:A"_s, u"A"_s}, {{0, {0, 1}, 2}, {1, {0}, 2}, {0, {}, 1}}},
        {"two tips on one parent", {u"T1:P"_s, u"T2:P"_s, u"P"_s}, {{0, {0}, 1}, {1, {0}, 2}, {0, {}, 1}}},
        {"a new tip reuses a free middle lane",
         {u"M:P1,P2"_s, u"N:Q"_s, u"P2:P1"_s, u"R:P1"_s, u"Q:P1"_s, u"P1"_s},
         {{0, {0, 1}, 2}, {2, {2}, 3}, {1, {0}, 3}, {1, {0}, 3}, {2, {0}, 3}, {0, {}, 1}}},
        {"octopus", {u"O:A,B,C"_s}, {{0, {0, 1, 2}, 3}}},
        // A parent cut off by the window keeps its lane reserved to the end.
        {"missing parent",
         {u"X:GONE"_s, u"Y:Z,W"_s, u"Z"_s, u"W"_s},
         {{0, {0}, 1}, {1, {1, 2}, 3}, {1, {}, 3}, {2, {}, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lanesOf(layout(commits(c.commits))), c.expected) << c.name;
}

TEST(GitGraphLanes, HeadOutsideGraphOnlyWhenTheNewestBranchCommitIsMissing)
{
    // H is the branch's newest commit. It may sit in any graph row, and an empty list on either
    // side gives false.
    const QList<GraphRow> rows = layout(commits({u"H:G"_s, u"G"_s}));
    EXPECT_FALSE(headOutsideGraph({}, rows));
    EXPECT_FALSE(headOutsideGraph(rows, {}));
    EXPECT_FALSE(headOutsideGraph(rows, layout(commits({u"Z:H"_s, u"H:G"_s}))));
    EXPECT_TRUE(headOutsideGraph(rows, layout(commits({u"Z:Y"_s, u"Y:G"_s}))));
}

TEST(GitGraphLanes, RealHistoryWithBranchesAndMergesKeepsEveryParentLaneConsistent)
{
    TempHome home;
    GitRepoBuilder::isolate(home);
    GitRepoBuilder repo(home.path() + u"/repo"_s);
    repo.commit(u"root"_s);
    repo.git({u"branch"_s, u"feature"_s});
    repo.commit(u"main 1"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"feature"_s});
    repo.commit(u"feature 1"_s);
    repo.commit(u"feature 2"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.git({u"merge"_s, u"-q"_s, u"--no-ff"_s, u"-m"_s, u"merge feature"_s, u"feature"_s});
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"side"_s, u"HEAD~1"_s});
    repo.commit(u"side 1"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});

    const auto status = loadNow(repo.path(), 50);
    ASSERT_TRUE(status);
    // Side 1 branched off before the merge and is not reachable from main, so rows has 5 commits
    // and graphRows 6.
    ASSERT_EQ(status->rows.size(), 5);
    EXPECT_EQ(status->rows[0].commit.subject, u"merge feature"_s);
    EXPECT_EQ(status->rows[0].parentLanes, (QList<int>{0, 1}));
    ASSERT_EQ(status->graphRows.size(), 6);
    // Each parent shows up later in the lane its child expected it in.
    for (const auto* list : {&status->rows, &status->graphRows}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            const GraphRow& row = (*list)[i];
            EXPECT_LT(row.lane, row.laneCount);
            for (qsizetype p = 0; p < row.commit.parents.size(); ++p) {
                // The search starts below the row, since a parent must come after its child.
                const auto below = std::find_if(list->begin() + i + 1, list->end(), [&](const GraphRow& r) {
                    return r.commit.hash == row.commit.parents[p];
                });
                ASSERT_NE(below, list->end());
                EXPECT_EQ(below->lane, row.parentLanes[p]) << row.commit.subject.toStdString();
            }
        }
    }
}
