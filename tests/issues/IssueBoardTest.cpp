#include "IssuePrinters.h"

#include <issues/IssueBoard.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using IssueBoard::Row;

namespace IssueBoard {
void PrintTo(const Row& r, std::ostream* os)
{
    *os << "Row(" << r.id.toStdString() << ", " << r.title.toStdString() << ", link "
        << r.link.value_or(u"-"_s).toStdString() << ", ms " << r.milestone.toStdString() << ", area "
        << r.area.value_or(u"-"_s).toStdString() << ", p " << r.priority.value_or(u"-"_s).toStdString()
        << ", est " << r.estimate.value_or(u"-"_s).toStdString() << ", status "
        << r.status.value_or(u"-"_s).toStdString() << ")";
}
} // namespace IssueBoard

namespace {

QStringList ids(const IssueBoard::Board& board)
{
    QStringList result;
    for (const Row& r : board.rows)
        result << r.id;
    return result;
}

} // namespace

TEST(IssueBoard, ReadsTheScaffoldLayout)
{
    const QString md =
        u"# 이슈 보드\n\n"
        "## 요약\n\n| 상태 | 개수 |\n|---|---|\n| `todo` | 2 |\n\n"
        "## M1 — first cut\n\n"
        "| ID | 제목 | 영역 | 우선 | 추정 | 상태 |\n"
        "|---|---|---|---|---|---|\n"
        "| [ISS-001](ISS-001-login.md) | [Login](ISS-001-login.md) | `app` | **P0** | 3d | `doing` · half |\n"
        "| `ISS-002` |  | — | P1 |  | — |\n"
        "| total | 2 | | | | |\n"
        "## 파일이 없는 이슈\n"_s;
    const IssueBoard::Board board = IssueBoard::parse(md);
    EXPECT_EQ(board.milestoneOrder, (QStringList{u"요약"_s, u"M1 — first cut"_s, u"파일이 없는 이슈"_s}));
    ASSERT_EQ(board.rows.size(), 2);
    EXPECT_EQ(board.rows[0], (Row{u"ISS-001"_s, u"Login"_s, u"ISS-001-login.md"_s, u"M1 — first cut"_s,
                                  u"app"_s, u"P0"_s, u"3d"_s, u"doing"_s}));
    EXPECT_EQ(board.rows[1], (Row{u"ISS-002"_s, u"ISS-002"_s, std::nullopt, u"M1 — first cut"_s, std::nullopt,
                                  u"P1"_s, std::nullopt, std::nullopt}));
}

TEST(IssueBoard, TableStructureCases)
{
    struct Case {
        const char* name;
        QString markdown;
        QStringList ids;
    };
    const Case cases[] = {
        {"no separator row, no rows", u"| ID | 제목 |\n| A-1 | x |\n| A-2 | y |\n"_s, {}},
        {"second separator unsets the header",
         u"| ID | 제목 |\n|---|---|\n| A-1 | x |\n|---|---|\n| A-2 | y |\n| A-3 | z |\n|---|---|\n| A-4 | w |\n"_s,
         {u"A-1"_s, u"A-4"_s}},
        {"fence inside a table keeps it",
         u"| ID | t |\n|---|---|\n```\n| A-9 | f |\n```\n| A-1 | x |\n"_s,
         {u"A-1"_s}},
        {"blank line ends a table", u"| ID | t |\n|---|---|\n| A-1 | x |\n\n| A-2 | y |\n"_s, {u"A-1"_s}},
        {"non-id cells give no row",
         u"| ID | t |\n|---|---|\n| word | x |\n| — | y |\n| A-1 | z |\n"_s,
         {u"A-1"_s}},
        {"header without id column takes column 0",
         u"| Name | What |\n|---|---|\n| B-7 | thing |\n"_s,
         {u"B-7"_s}},
        {"summary table gives no rows", u"| 상태 | 개수 |\n|---|---|\n| `todo` | 0 |\n"_s, {}},
        {"a heading of three hashes ends the table like any text",
         u"| ID | t |\n|---|---|\n### x\n| A-1 | x |\n"_s,
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(IssueBoard::parse(c.markdown)), c.ids) << c.name;
}

TEST(IssueBoard, ColumnsAndMilestones)
{
    const QString md =
        u"| ID | t |\n|---|---|\n| A-0 | early |\n"
        "## M1\n| **Status** | `TITLE` | Points | 이슈번호 |\n|---|---|---|---|\n| done · x | T | 5 | A-1 |\n"
        "## M2\n| ID | 제목 |\n|---|---|\n| A-2 | two |\n"
        "## M1\n| ID | 제목 | 상태 |\n|---|---|---|\n| A-3 | three | `a|b` |\n"_s;
    const IssueBoard::Board board = IssueBoard::parse(md);
    EXPECT_EQ(board.milestoneOrder, (QStringList{u"M1"_s, u"M2"_s}));
    ASSERT_EQ(board.rows.size(), 4);
    EXPECT_EQ(board.rows[0].milestone, u""_s);
    // "Points" starts with "p": a priority column; "이슈번호" starts with "이슈": the id column.
    EXPECT_EQ(board.rows[1],
              (Row{u"A-1"_s, u"T"_s, std::nullopt, u"M1"_s, std::nullopt, u"5"_s, std::nullopt, u"done"_s}));
    EXPECT_EQ(board.rows[2].milestone, u"M2"_s);
    EXPECT_EQ(board.rows[3].milestone, u"M1"_s);
    // A pipe inside backticks stays in its cell.
    EXPECT_EQ(board.rows[3].status, u"a|b"_s);
}

TEST(IssueBoard, SplitLink)
{
    using L = IssueBoard::Link;
    const std::pair<QString, L> cases[] = {
        {u" [ISS-1](ISS-1-x.md) "_s, {u"ISS-1"_s, u"ISS-1-x.md"_s}},
        {u"[ a ]( b )"_s, {u"a"_s, u"b"_s}},
        {u"[a] (b)"_s, {u"[a] (b)"_s, std::nullopt}},
        {u"[a](b) tail"_s, {u"[a](b) tail"_s, std::nullopt}},
        {u"`ISS-1`"_s, {u"`ISS-1`"_s, std::nullopt}},
        {u"[a]()"_s, {u"a"_s, u""_s}},
    };
    for (const auto& [cellText, expected] : cases)
        EXPECT_EQ(IssueBoard::splitLink(cellText), expected) << cellText.toStdString();
}

TEST(IssueBoard, ManySectionsAndRowsReadInOnePass)
{
    QString md;
    for (int i = 0; i < 20000; ++i)
        md += u"## M%1\n| ID | 제목 |\n|---|---|\n| A-%1 | t |\n"_s.arg(i);
    const IssueBoard::Board board = IssueBoard::parse(md);
    EXPECT_EQ(board.milestoneOrder.size(), 20000);
    EXPECT_EQ(board.rows.size(), 20000);
    EXPECT_EQ(board.rows.last().milestone, u"M19999"_s);
}
