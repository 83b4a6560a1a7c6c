#include "IssuePrinters.h"

#include <issues/IssueBoard.h>
#include <issues/IssueBoardSync.h>
#include <issues/IssueDocument.h>
#include <issues/IssueGraph.h>
#include <issues/IssueGraphLayout.h>
#include <issues/IssueGrouping.h>
#include <issues/IssueKanban.h>
#include <issues/IssueNumbering.h>
#include <issues/IssueScaffold.h>
#include <issues/IssueSearch.h>
#include <issues/IssueTemplate.h>

#include <gtest/gtest.h>
#include <random>

// Random texts built from the characters the readers care about go through every reader and edit of the
// issue model: nothing crashes, a board sync never drops a line, changes no line it does not report, keeps
// each line's end, and has nothing left to change when run again.
TEST(IssueModelRobustness, RandomMarkdownThroughEveryReaderAndEdit)
{
    std::mt19937 rng(7);
    const QStringList atoms = {
        "|",    "`",  "# ",  "## ",  "-",    "\n",   "\r\n",        "[",         "]",      "(",     ")",
        "~~",   "**", " ",   "1",    "12",   "A",    "a-1",         "A-2",       "·",      " · ",   "—",
        " — ",  " (", "```", "상태", "선행", "후행", "마일스톤",    "ID",        "status", "count", "todo",
        "done", "\t", ":",   ",",    "/",    "---",  "[A-1](x.md)", "|---|---|", "- [ ] ", "- [x] "};
    for (int round = 0; round < 600; ++round) {
        QList<IssueGraph::Input> inputs;
        QList<IssueItem> items;
        QList<IssueBoardSync::Entry> entries;
        QString board;
        for (int d = 0; d < 6; ++d) {
            QString md;
            const int n = int(rng() % 80);
            for (int i = 0; i < n; ++i)
                md += atoms[rng() % atoms.size()];
            const IssueDocument doc = IssueDocument::parse(md, md.left(8) + ".md");
            inputs.append(IssueGraph::Input::from(doc));
            items.append({md.left(5), doc});
            entries.append({doc.id,
                            doc.title,
                            doc.status().value_or(QString()),
                            doc.value(IssueDocument::milestoneKeys()).value_or(QString()),
                            {},
                            {},
                            {},
                            "f.md"});
            (void)IssueDocument::setField(md, "상태", md.right(3), rng() % 2);
            (void)IssueDocument::appendingRef(md.left(4), md);
            (void)IssueDocument::statusCell(md).rewritten("x");
            (void)IssueTemplate::replaceHeading(md, "A-1", "t");
            (void)IssueTemplate::templateFence(md);
            (void)IssueTemplate::fileName(md, md);
            (void)IssueNumbering::idTokens(md);
            (void)IssueNumbering::parse(md);
            (void)IssueScaffold::suggestedKey(md);
            (void)IssueSearch::matches(doc, md, "a");
            board += md;
        }
        const IssueBoard::Board b = IssueBoard::parse(board);
        QList<IssueGraph::BoardRow> rows;
        for (const auto& r : b.rows)
            rows.append({r.id, r.title, r.status.value_or(QString()), r.milestone});
        const IssueGraph::Graph g = IssueGraph::build(inputs, rows, b.milestoneOrder);
        (void)IssueGraph::layout(g);
        for (const QString& m : g.milestones)
            (void)IssueGraph::layout(IssueGraph::scoped(g, m));
        (void)IssueKanban::board(g.isolatedNodes);
        (void)IssueGrouping::groups(items, b);
        for (auto scope : {IssueBoardSync::Scope::automatic, IssueBoardSync::Scope::full}) {
            const auto plan = IssueBoardSync::plan(board, entries, scope);
            // Every original line survives (rows are never deleted).
            ASSERT_GE(plan.markdown.count(u'\n'), board.count(u'\n'));
            if (scope == IssueBoardSync::Scope::automatic) {
                const QStringList a = board.split(u'\n');
                const QStringList b2 = plan.markdown.split(u'\n');
                ASSERT_EQ(a.size(), b2.size());
                int differing = 0;
                for (qsizetype i = 0; i < a.size(); ++i) {
                    if (a[i] != b2[i]) {
                        ++differing;
                        ASSERT_EQ(a[i].endsWith(u'\r'), b2[i].endsWith(u'\r'));
                    }
                }
                ASSERT_LE(differing, plan.statusChanges.size() + plan.summaryChanges.size());
                const auto again = IssueBoardSync::plan(plan.markdown, entries, scope);
                ASSERT_TRUE(again.statusChanges.isEmpty()) << plan.markdown.toStdString();
            }
        }
        (void)IssueTemplate::learn({items.value(0).doc, items.value(1).doc});
        (void)IssueGraph::refNotes("a-1", g.problems);
        for (const auto& n : g.nodes)
            (void)g.chain(n.id);
    }
}
