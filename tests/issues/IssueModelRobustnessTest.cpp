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
            // An edit reads back as the value given, or is refused only for a file without a table or a
            // value the table cannot hold.
            const QString value = md.right(int(rng() % 6));
            const std::optional<QString> edited = IssueDocument::setField(md, "상태", value, rng() % 2);
            if (edited) {
                const IssueDocument after = IssueDocument::parse(*edited, "x.md");
                ASSERT_EQ(after.rawValue({"상태"}).has_value(), true) << edited->toStdString();
                ASSERT_EQ(IssueDocument::normalizeValue(*after.rawValue({"상태"})),
                          IssueDocument::normalizeValue(value))
                    << edited->toStdString();
            } else {
                ASSERT_TRUE(!doc.hasMetaTable || value.contains(u'|') || value.contains(u'\n'))
                    << md.toStdString() << " <- " << value.toStdString();
            }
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
        const auto automatic = IssueBoardSync::plan(board, entries, IssueBoardSync::Scope::automatic);
        const auto full = IssueBoardSync::plan(board, entries, IssueBoardSync::Scope::full);
        {
            // The automatic sync changes no line it does not report and keeps each line's end.
            const QStringList a = board.split(u'\n');
            const QStringList b2 = automatic.markdown.split(u'\n');
            ASSERT_EQ(a.size(), b2.size());
            int differing = 0;
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i] != b2[i]) {
                    ++differing;
                    ASSERT_EQ(a[i].endsWith(u'\r'), b2[i].endsWith(u'\r'));
                }
            }
            ASSERT_LE(differing, automatic.statusChanges.size() + automatic.summaryChanges.size());
            // The full sync only adds lines to that: every line survives, in order.
            const QStringList f = full.markdown.split(u'\n');
            ASSERT_EQ(f.size(), b2.size() + full.added.size());
            qsizetype j = 0;
            for (const QString& line : b2) {
                while (j < f.size() && f[j] != line)
                    ++j;
                ASSERT_LT(j, f.size()) << full.markdown.toStdString();
                ++j;
            }
            ASSERT_EQ(full.statusChanges, automatic.statusChanges);
        }
        // A synced board has nothing left to change, in either scope.
        for (const auto& [scope, plan] : {std::pair{IssueBoardSync::Scope::automatic, automatic},
                                          std::pair{IssueBoardSync::Scope::full, full}}) {
            const auto again = IssueBoardSync::plan(plan.markdown, entries, scope);
            ASSERT_TRUE(again.statusChanges.isEmpty()) << plan.markdown.toStdString();
            ASSERT_TRUE(again.summaryChanges.isEmpty()) << plan.markdown.toStdString();
            ASSERT_TRUE(again.added.isEmpty()) << plan.markdown.toStdString();
            ASSERT_EQ(again.markdown, plan.markdown);
        }
        (void)IssueTemplate::learn({items.value(0).doc, items.value(1).doc});
        (void)IssueGraph::refNotes("a-1", g.problems);
        for (const auto& n : g.nodes)
            (void)g.chain(n.id);
    }
}
