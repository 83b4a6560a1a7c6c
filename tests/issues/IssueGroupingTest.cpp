#include "IssuePrinters.h"

#include <issues/IssueGrouping.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

IssueItem item(const QString& id, const QString& milestone)
{
    QString md = u"# "_s + id + u"\n\n| 키 | 값 |\n|---|---|\n"_s;
    if (!milestone.isNull())
        md += u"| 마일스톤 | "_s + milestone + u" |\n"_s;
    return {u"/i/"_s + id + u".md"_s, IssueDocument::parse(md, id + u".md"_s)};
}

IssueBoard::Row row(const QString& id, const QString& milestone)
{
    IssueBoard::Row r;
    r.id = id;
    r.title = id;
    r.milestone = milestone;
    return r;
}

// "key: title [item ids] [row ids]" per group.
QStringList shape(const QList<IssueGroup>& groups)
{
    QStringList out;
    for (const IssueGroup& g : groups) {
        QStringList items;
        for (const IssueItem& i : g.items)
            items << i.doc.id;
        QStringList rows;
        for (const IssueBoard::Row& r : g.boardOnly)
            rows << r.id;
        out << g.key + u": "_s + g.title + u" ["_s + items.join(u',') + u"] ["_s + rows.join(u',') + u']';
    }
    return out;
}

} // namespace

TEST(IssueGrouping, BoardMilestonesThenIssueMilestonesThenNoMilestone)
{
    IssueBoard::Board board;
    board.milestoneOrder = {u"M2 — 둘"_s, u"요약"_s, u"M1 · 하나"_s, u"M1 (again)"_s, u"M3"_s};
    board.rows = {row(u"B-2"_s, QString()), row(u"A-1"_s, u"M1 · 하나"_s), row(u"B-10"_s, u"M2 — 둘"_s),
                  row(u"B-9"_s, u"M2 — 둘"_s), row(u"a-5"_s, u"M3"_s)};
    const QList<IssueItem> items = {
        item(u"A-10"_s, u"M1 · 이름"_s), item(u"A-1"_s, u"M1 (note)"_s), item(u"A-2"_s, u"M1"_s),
        item(u"A-3"_s, u"—"_s),          item(u"A-4"_s, QString()),      item(u"A-6"_s, u"z9"_s),
        item(u"A-7"_s, u"Beta"_s),       item(u"A-5"_s, u"M3"_s),        item(u"A-8"_s, u"alpha"_s)};
    // "요약" has no rows and no issue names it; M3's row has a file, whose issue keeps the group.
    EXPECT_EQ(shape(IssueGrouping::groups(items, board)),
              (QStringList{u"M2: M2 — 둘 [] [B-9,B-10]"_s, u"M1: M1 · 하나 [A-1,A-2,A-10] []"_s,
                           u"M3: M3 [A-5] []"_s, u"alpha: alpha [A-8] []"_s, u"Beta: Beta [A-7] []"_s,
                           u"z9: z9 [A-6] []"_s, u": 마일스톤 없음 [A-3,A-4] [B-2]"_s}));
}

TEST(IssueGrouping, SectionsWhoseRowsAllHaveFilesAndNoIssueGiveNoGroup)
{
    IssueBoard::Board board;
    board.milestoneOrder = {u"M1"_s, u"M2"_s};
    board.rows = {row(u"A-1"_s, u"M1"_s)};
    const QList<IssueItem> items = {item(u"a-1"_s, u"M2"_s)};
    EXPECT_EQ(shape(IssueGrouping::groups(items, board)), QStringList{u"M2: M2 [a-1] []"_s});
    EXPECT_TRUE(IssueGrouping::groups({}, {}).isEmpty());
}

TEST(IssueGrouping, EmptyBoardGivesIssueMilestonesInNaturalOrder)
{
    const QList<IssueItem> items = {item(u"A-1"_s, QString()), item(u"A-2"_s, u"M10"_s),
                                    item(u"A-3"_s, u"m2"_s)};
    EXPECT_EQ(shape(IssueGrouping::groups(items, {})),
              (QStringList{u"m2: m2 [A-3] []"_s, u"M10: M10 [A-2] []"_s, u": 마일스톤 없음 [A-1] []"_s}));
}
