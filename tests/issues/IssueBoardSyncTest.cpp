/*
 * Checks how IssueBoardSync::plan brings a Markdown board in line with the issues' own entries: it
 * rewrites status cells, recounts the summary table and, in full scope, adds rows for missing
 * issues. A plan holds the new text together with lists of what changed and what could not be
 * placed, and the tests compare both. Two tests go through files and fixtures; the others pass the
 * board as a string. Many plan the result a second time with the same entries, because a sync must
 * find nothing left to do in its own output.
 */
#include "IssuePrinters.h"

#include <issues/IssueBoardSync.h>
#include <issues/IssueDocument.h>
#include <issues/IssueScaffold.h>
#include <issues/IssueWrite.h>

#include <support/TempHome.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using IssueBoardSync::Entry;
using IssueBoardSync::Plan;
using IssueBoardSync::Scope;

namespace IssueBoardSync {
// Has to stand in the namespace of StatusChange, where GoogleTest looks it up for failure
// messages.
void PrintTo(const StatusChange& c, std::ostream* os)
{
    *os << "StatusChange(" << c.id.toStdString() << ", " << c.from.toStdString() << " -> "
        << c.to.toStdString() << ")";
}
void PrintTo(const SummaryChange& c, std::ostream* os)
{
    *os << "SummaryChange(" << c.status.toStdString() << ", " << c.from.toStdString() << " -> "
        << c.to.toStdString() << ")";
}
} // namespace IssueBoardSync

namespace {

// Fills the fields in the order Entry declares them. The optional ones stay empty and the file
// name is the id with ".md", which is what the links in added rows show; tests that need other
// values assign them afterwards.
Entry entry(const QString& id, const QString& status, const QString& milestone = {},
            const QString& title = u"t"_s)
{
    return Entry{id, title, status, milestone, std::nullopt, std::nullopt, std::nullopt, id + u".md"_s};
}

// The entries for the carriage-return board. ISS-003 has no row there and belongs to M1, ISS-004
// has none either and its milestone M9 has no place on the board. The lower-case iss-002 must
// still find its row.
QList<Entry> crlfEntries()
{
    Entry signup = entry(u"ISS-003"_s, u"todo"_s, u"M1"_s, u"가입"_s);
    signup.fileName = u"ISS-003-signup.md"_s;
    return {entry(u"ISS-001"_s, u"doing"_s, u"M1"_s), entry(u"iss-002"_s, u"done"_s, u"M1 · 두 번째"_s),
            signup, entry(u"ISS-004"_s, u"todo"_s, u"M9"_s)};
}

// X-5 writes its milestone as "M2 — x" and X-4 as plain "M2", and both must reach the same table:
// the text after the milestone's id does not take part in the match. X-5 also has no status, and
// X-7 no milestone.
QList<Entry> indentedEntries()
{
    Entry five = entry(u"X-5"_s, QString(), u"M2 — x"_s, u"five"_s);
    five.priority = u"P0"_s;
    five.fileName = u"X-5-five.md"_s;
    Entry four = entry(u"X-4"_s, u"todo"_s, u"M2"_s, u"four"_s);
    four.fileName = u"X-4-four.md"_s;
    Entry seven = entry(u"X-7"_s, u"todo"_s, QString(), u"seven"_s);
    seven.fileName = u"X-7-seven.md"_s;
    return {entry(u"X-1"_s, u"done"_s),
            entry(u"X-2"_s, u"doing"_s, u"M2"_s),
            entry(u"X-3"_s, u"todo"_s, u"M2 · y"_s),
            four,
            five,
            seven};
}

// Reads the board through the issue write seam, plans, writes it back the same way; returns the plan.
Plan syncOnDisk(const QString& path, const QList<Entry>& entries, Scope scope, QStringList& flushed)
{
    // The callback records each path the live writer reports, so a caller can check that the board
    // was written once and under which path.
    const IssueWrite::IO io = IssueWrite::live([&](const QString& p) { flushed << p; });
    const auto text = io.read(path);
    // An ASSERT would not compile here, as it returns without a value and this function returns a
    // Plan. A failed read therefore goes on with an empty text.
    EXPECT_TRUE(text.has_value());
    const Plan plan = IssueBoardSync::plan(text.value_or(QString()), entries, scope);
    // The writer returns an error or nothing; nothing means the text is on disk.
    EXPECT_EQ(io.write(path, plan.markdown), std::nullopt);
    return plan;
}

} // namespace

TEST(IssueBoardSync, FullSyncOfACarriageReturnBoardChangesOnlyTheLinesItNames)
{
    TempHome home;
    const QString path = home.writeFile(u"issues/BOARD.md"_s, issueFixture(u"board-crlf-stale.md"_s));
    QStringList flushed;
    const Plan plan = syncOnDisk(path, crlfEntries(), Scope::full, flushed);

    // Compares the whole file, so a lost carriage return or a touched neighbouring line fails as
    // much as a wrong status.
    EXPECT_EQ(TempHome::readFile(path), issueFixture(u"board-crlf-stale.full.md"_s));
    EXPECT_EQ(flushed, QStringList{path});
    // A cell differing only in letter case ("Done") is left; the fenced table is not read.
    EXPECT_EQ(plan.statusChanges,
              (QList<IssueBoardSync::StatusChange>{{u"ISS-001"_s, u"todo"_s, u"doing"_s}}));
    // The total row names no status: it keeps its figure.
    EXPECT_EQ(plan.summaryChanges, (QList<IssueBoardSync::SummaryChange>{{u"doing"_s, u"0"_s, u"1"_s}}));
    EXPECT_EQ(plan.added, QStringList{u"ISS-003"_s});
    EXPECT_EQ(plan.unplaced, QStringList{u"ISS-004"_s});
    // ISS-009 is on the board but not among the entries. Such a row is reported and not removed.
    EXPECT_EQ(plan.untouchedBacklog, QStringList{u"ISS-009"_s});
    EXPECT_TRUE(plan.deferredRows.isEmpty());
}

TEST(IssueBoardSync, IndentedTablesWithoutFinalNewlineGetRowsInEntryOrder)
{
    TempHome home;
    const QString path =
        home.writeFile(u"issues/BOARD.md"_s, issueFixture(u"board-indented-no-final-newline.md"_s));
    QStringList flushed;
    // The board ends without a newline, so a row added at the end first has to finish the line
    // before it.
    const Plan plan = syncOnDisk(path, indentedEntries(), Scope::full, flushed);

    EXPECT_EQ(TempHome::readFile(path), issueFixture(u"board-indented-no-final-newline.full.md"_s));
    // share the M2 table and follow its last row in entry order; X-7 has no milestone and
    // joins the table before the first section. The list reads as the board does.
    EXPECT_EQ(plan.added, (QStringList{u"X-7"_s, u"X-4"_s, u"X-5"_s}));
    EXPECT_TRUE(plan.unplaced.isEmpty());
    EXPECT_EQ(plan.statusChanges, (QList<IssueBoardSync::StatusChange>{{u"X-1"_s, u"todo"_s, u"done"_s},
                                                                       {u"X-2"_s, u"review"_s, u"doing"_s}}));
}

// Rows are grouped by table and keep the entries' order inside each one. The entries come as A-9,
// A-3, A-5, A-4; M1 receives A-3 and A-4, M2 receives A-9 and A-5. The added list follows the
// board from top to bottom, so it reads A-3, A-4, A-9, A-5. The text after the second table shows
// that rows go in behind the last row and not at the end of the file.
TEST(IssueBoardSync, NewRowsOfSeveralTablesFollowTheirIssuesOrder)
{
    const QString board = u"## M1\n\n| ID | 상태 |\n|---|---|\n| A-1 | `todo` |\n\n"
                          u"## M2\n\n| ID | 상태 |\n|---|---|\n| A-2 | `todo` |\n\n끝\n"_s;
    // Entries of the two milestones interleaved, the later table's first.
    const QList<Entry> entries = {entry(u"A-1"_s, u"todo"_s, u"M1"_s),  entry(u"A-2"_s, u"todo"_s, u"M2"_s),
                                  entry(u"A-9"_s, u"todo"_s, u"M2"_s),  entry(u"A-3"_s, u"todo"_s, u"M1"_s),
                                  entry(u"A-5"_s, u"doing"_s, u"M2"_s), entry(u"A-4"_s, u"todo"_s, u"M1"_s)};
    const Plan plan = IssueBoardSync::plan(board, entries, Scope::full);
    EXPECT_EQ(plan.markdown,
              u"## M1\n\n| ID | 상태 |\n|---|---|\n| A-1 | `todo` |\n| [A-3](A-3.md) | `todo` |\n"
              u"| [A-4](A-4.md) | `todo` |\n\n## M2\n\n| ID | 상태 |\n|---|---|\n| A-2 | `todo` |\n"
              u"| [A-9](A-9.md) | `todo` |\n| [A-5](A-5.md) | `doing` |\n\n끝\n"_s);
    EXPECT_EQ(plan.added, (QStringList{u"A-3"_s, u"A-4"_s, u"A-9"_s, u"A-5"_s}));
}

// Automatic scope still corrects cells and counts but leaves the rows to a full sync. Its result
// must equal the full one without the added line.
TEST(IssueBoardSync, AutomaticScopeDefersMissingRowsAndInsertsNothing)
{
    const QString board = QString::fromUtf8(issueFixture(u"board-crlf-stale.md"_s));
    const Plan automatic = IssueBoardSync::plan(board, crlfEntries(), Scope::automatic);
    // Splitting at the line feed leaves each carriage return at the end of its line, so the join
    // below gives back the same line endings.
    QStringList expected = QString::fromUtf8(issueFixture(u"board-crlf-stale.full.md"_s)).split(u'\n');
    // Has to stop the test and not merely record a failure: removeAt needs index 17 to exist.
    ASSERT_GT(expected.size(), 17) << "fixture missing: is VORN_TEST_DATA set?";
    expected.removeAt(17); // the row the full scope adds
    EXPECT_EQ(automatic.markdown, expected.join(u'\n'));
    // ISS-004 is listed here as well, although a full sync finds no place for it. In this scope
    // nothing is looked up for missing rows, so unplaced stays empty.
    EXPECT_EQ(automatic.deferredRows, (QStringList{u"ISS-003"_s, u"ISS-004"_s}));
    EXPECT_TRUE(automatic.added.isEmpty());
    EXPECT_TRUE(automatic.unplaced.isEmpty());
    EXPECT_EQ(automatic.statusChanges.size(), 1);
}

// The board differs from the entries in form alone: letter case of id and status, padding,
// backticks, a note after the status, a bold figure, and a section titled "M1 · a" for milestone
// M1. Rewriting any of these would change the user's file at each sync although nothing is out of
// date.
TEST(IssueBoardSync, BoardsThatAgreeComeBackUnchanged)
{
    const QString board = u"# B\n\n| 상태 | 개수 |\n|---|---|\n|  `todo`  |  1 |\n| done | **0** |\n\n"
                          "## M1 · a\n|ID|상태|\n|-|-|\n|A-1|  `todo`  · soon|\n"_s;
    const QList<Entry> entries = {entry(u"a-1"_s, u"TODO"_s, u"M1"_s)};
    for (Scope scope : {Scope::automatic, Scope::full}) {
        const Plan plan = IssueBoardSync::plan(board, entries, scope);
        // Apart from its text this plan is empty, so the comparison also proves that no change,
        // addition or leftover is reported.
        Plan unchanged;
        unchanged.markdown = board;
        EXPECT_EQ(plan, unchanged);
        // With nothing to report the id is three zeros followed by the length of the text in
        // UTF-16 units.
        EXPECT_EQ(plan.sheetID(), u"0-0-0-"_s + QString::number(board.size()));
    }
}

// A table is recounted when it has exactly two columns and both header names match in full, with
// case and bold marks ignored. "개수(전체)" merely begins like a count name and is left alone, as is a
// table with a third column.
TEST(IssueBoardSync, SummaryTablesAreKnownByExactHeaderNames)
{
    struct Case {
        const char* name;
        QString header;
        bool recounted;
    };
    const QList<Case> cases = {
        {"korean", u"| 상태 | 개수 |"_s, true},
        {"english in capitals", u"| STATUS | Count |"_s, true},
        {"state and 건수", u"| **state** | 건수 |"_s, true},
        {"count name only as a prefix", u"| 상태 | 개수(전체) |"_s, false},
        {"three columns", u"| 상태 | 개수 | 비고 |"_s, false},
    };
    // "진행" is another word for "doing", so both entries count towards the same row and 7 becomes
    // 2.
    const QList<Entry> entries = {entry(u"A-1"_s, u"진행"_s), entry(u"A-2"_s, u"doing"_s)};
    for (const Case& c : cases) {
        // The row with an empty status and the one with a single cell have nothing that can be
        // counted; they must come through as written even in a table that is recounted.
        const QString board = c.header + u"\n|---|---|\n| doing | 7 |\n| | 3 |\n| x |\n"_s;
        const Plan plan = IssueBoardSync::plan(board, entries, Scope::automatic);
        if (c.recounted) {
            EXPECT_EQ(plan.markdown, c.header + u"\n|---|---|\n| doing | 2 |\n| | 3 |\n| x |\n"_s) << c.name;
            EXPECT_EQ(plan.summaryChanges,
                      (QList<IssueBoardSync::SummaryChange>{{u"doing"_s, u"7"_s, u"2"_s}}))
                << c.name;
        } else {
            EXPECT_EQ(plan.markdown, board) << c.name;
            EXPECT_TRUE(plan.summaryChanges.isEmpty()) << c.name;
        }
    }
}

// A missing issue needs a table that is known to hold issues of its milestone. Without one it is
// reported as unplaced and the board stays as it is, rather than getting a row in some other
// table.
TEST(IssueBoardSync, MissingIssuesWithoutAnIssueRowOfTheirMilestoneAreUnplaced)
{
    struct Case {
        const char* name;
        QString board;
    };
    // An empty table that does not name an id column, a section with no table, and rows only in a fence
    // do not anchor; nor does a no-milestone table standing after the first section.
    const QList<Case> cases = {
        {"empty table of other things", u"## M1 — a\n| 대역 | 마일스톤 |\n|---|---|\n"_s},
        {"section without table", u"## M1\n\ntext\n"_s},
        {"fenced rows", u"## M1\n```\n| ID | 상태 |\n|---|---|\n| B-1 | todo |\n```\n"_s},
        {"no-milestone issue after a section", u"## M2\n| ID |\n|---|\n| B-1 |\n"_s},
    };
    for (const Case& c : cases) {
        // The case name decides the input: names starting with "no-" give an issue without a
        // milestone, the others one of M1. Renaming a case can therefore change what it tests.
        const Entry issue =
            entry(u"A-1"_s, u"todo"_s, QString::fromLatin1(c.name).startsWith(u"no-") ? QString() : u"M1"_s);
        const Plan plan = IssueBoardSync::plan(c.board, {issue}, Scope::full);
        EXPECT_EQ(plan.markdown, c.board) << c.name;
        EXPECT_EQ(plan.unplaced, QStringList{u"A-1"_s}) << c.name;
        EXPECT_TRUE(plan.added.isEmpty()) << c.name;
    }
}

// An empty table is accepted when its header names an id column. The new row takes over the
// table's indentation and line ending, as the case with carriage returns shows. If the same
// section has a later table with rows, the row goes there. Issues without a milestone may use the
// section "마일스톤 미배정" even though it comes after another section.
TEST(IssueBoardSync, AnEmptyIssueTableOfTheMilestoneGetsItsFirstRow)
{
    struct Case {
        const char* name;
        QString board;
        QString milestone;
        QString expected;
    };
    const QList<Case> cases = {
        {"empty table", u"## M1 — a\n| ID | 상태 |\n|---|---|\n"_s, u"M1"_s,
         u"## M1 — a\n| ID | 상태 |\n|---|---|\n| [A-1](A-1.md) | `todo` |\n"_s},
        {"indented, carriage returns", u"## M1\r\n  | ID | 상태 |\r\n  |---|---|\r\n"_s, u"M1"_s,
         u"## M1\r\n  | ID | 상태 |\r\n  |---|---|\r\n  | [A-1](A-1.md) | `todo` |\r\n"_s},
        {"a later table with rows wins", u"## M1\n| ID |\n|---|\n\n| ID |\n|---|\n| B-1 |\n"_s, u"M1"_s,
         u"## M1\n| ID |\n|---|\n\n| ID |\n|---|\n| B-1 |\n| [A-1](A-1.md) |\n"_s},
        {"the unassigned section takes issues without milestone",
         u"## M1\n| ID |\n|---|\n\n## 마일스톤 미배정\n\n| ID | 상태 |\n|---|---|\n"_s, QString(),
         u"## M1\n| ID |\n|---|\n\n## 마일스톤 미배정\n\n| ID | 상태 |\n|---|---|\n| [A-1](A-1.md) | `todo` |\n"_s},
    };
    for (const Case& c : cases) {
        const QList<Entry> entries = {entry(u"A-1"_s, u"todo"_s, c.milestone)};
        const Plan plan = IssueBoardSync::plan(c.board, entries, Scope::full);
        EXPECT_EQ(plan.markdown, c.expected) << c.name;
        EXPECT_EQ(plan.added, QStringList{u"A-1"_s}) << c.name;
        EXPECT_TRUE(plan.unplaced.isEmpty()) << c.name;
        // The second plan must recognise the first row it wrote, or the issue would be added again
        // at each sync.
        const Plan again = IssueBoardSync::plan(plan.markdown, entries, Scope::full);
        EXPECT_EQ(again.markdown, plan.markdown) << c.name;
    }
}

// Ties the sync to the board that IssueScaffold writes for a new folder. If the headings or column
// names there change, newly set-up projects would stop receiving rows, and this test shows it.
TEST(IssueBoardSync, TheBoardOfTheFolderSetupTakesIssuesWithoutMilestone)
{
    Entry login = entry(u"WEB-001"_s, u"doing"_s, QString(), u"로그인"_s);
    login.fileName = u"WEB-001-login.md"_s;
    login.priority = u"P1"_s;
    // The README's template writes the milestone M0: the board has its section.
    const QList<Entry> entries = {login, entry(u"WEB-002"_s, u"todo"_s, u"M1"_s),
                                  entry(u"WEB-003"_s, u"todo"_s, u"M0"_s, u"첫 일"_s)};
    const Plan plan = IssueBoardSync::plan(IssueScaffold::board(u"web"_s), entries, Scope::full);
    // WEB-003 comes first although its entry is last, because the M0 section stands above the
    // table for issues without a milestone.
    EXPECT_EQ(plan.added, (QStringList{u"WEB-003"_s, u"WEB-001"_s}));
    EXPECT_EQ(plan.unplaced, QStringList{u"WEB-002"_s}) << "the app makes no section for M1";
    EXPECT_TRUE(
        plan.markdown.contains(u"## M0\n\n| ID | 제목 | 영역 | 우선 | 추정 | 상태 |\n"
                               u"|---|---|---|---|---|---|\n| [WEB-003](WEB-003.md) | 첫 일 | — | — | — | "
                               u"`todo` |\n"_s))
        << plan.markdown.toStdString();
    // Values the entry lacks are written as a dash, so the row keeps six cells and the status
    // stays under its own header. The link uses the entry's file name, not the id.
    EXPECT_TRUE(
        plan.markdown.contains(u"| ID | 제목 | 영역 | 우선 | 추정 | 상태 |\n|---|---|---|---|---|---|\n"
                               u"| [WEB-001](WEB-001-login.md) | 로그인 | — | P1 | — | `doing` |\n"_s))
        << plan.markdown.toStdString();
    EXPECT_TRUE(plan.markdown.contains(u"| `doing` | 1 |"_s));
}

TEST(IssueBoardSync, DuplicateEntriesCountTheFirstForCellsAndEachForMissingAndCounts)
{
    const QString board =
        u"| 상태 | 개수 |\n|---|---|\n| todo | 0 |\n\n| ID | 상태 |\n|---|---|\n| A-1 | todo |\n"_s;
    const QList<Entry> entries = {entry(u"A-1"_s, u"done"_s), entry(u"a-1"_s, u"todo"_s),
                                  entry(u"B-1"_s, u"todo"_s), entry(u"B-1"_s, u"todo"_s)};
    const Plan plan = IssueBoardSync::plan(board, entries, Scope::full);
    EXPECT_EQ(plan.statusChanges, (QList<IssueBoardSync::StatusChange>{{u"A-1"_s, u"todo"_s, u"done"_s}}));
    EXPECT_EQ(plan.summaryChanges, (QList<IssueBoardSync::SummaryChange>{{u"todo"_s, u"0"_s, u"3"_s}}));
    EXPECT_EQ(plan.added, (QStringList{u"B-1"_s, u"B-1"_s}));
    EXPECT_TRUE(plan.markdown.endsWith(
        u"| A-1 | done |\n| [B-1](B-1.md) | `todo` |\n| [B-1](B-1.md) | `todo` |\n"_s));
}

// Covers an empty text, tables cut short, an unclosed fence and a heading without a title. There
// is no fixed result to expect, so the test checks a rule that holds for them all.
TEST(IssueBoardSync, MalformedBoardsNeverFail)
{
    const QList<QString> boards = {QString(),
                                   u"\n\n\n"_s,
                                   u"|"_s,
                                   u"|---|\n|"_s,
                                   u"| a |\n|---|\n|"_s,
                                   u"```\n| ID |\n"_s,
                                   u"## \n| ID |\n|--|\n| A-1 |"_s};
    for (const QString& board : boards) {
        const Plan plan = IssueBoardSync::plan(board, {entry(u"A-1"_s, u"todo"_s)}, Scope::full);
        // Each added row brings exactly one newline, also when the board ends without one. Any
        // other difference would mean that lines were lost or made up.
        EXPECT_EQ(plan.markdown.count(u'\n'), board.count(u'\n') + plan.added.size()) << board.toStdString();
    }
}

// A bare pipe would split the title and push the status into a fourth cell, so it is written as a
// slash. The second plan reads the status back from the right column and finds no change.
TEST(IssueBoardSync, APipeInATitleDoesNotShiftTheAddedRow)
{
    const QString board = u"| ID | 제목 | 상태 |\n|---|---|---|\n| A-1 | one | `todo` |\n"_s;
    const QList<Entry> entries = {entry(u"A-1"_s, u"todo"_s),
                                  entry(u"A-2"_s, u"doing"_s, {}, u"read | write"_s)};
    const Plan plan = IssueBoardSync::plan(board, entries, Scope::full);
    EXPECT_EQ(plan.markdown, board + u"| [A-2](A-2.md) | read / write | `doing` |\n"_s);
    const Plan again = IssueBoardSync::plan(plan.markdown, entries, Scope::full);
    EXPECT_EQ(again.markdown, plan.markdown);
    EXPECT_TRUE(again.statusChanges.isEmpty());
}

// These are the three ways a pipe can belong to a title: escaped by a backslash, inside a code
// span, and inside a double-backtick span that itself holds a single backtick. Splitting at each
// pipe would find too many cells and put the new status in the wrong place.
TEST(IssueBoardSync, EscapedPipesAndPipesInCodeStayInTheirCellThroughStatusEdits)
{
    const QString head = u"| ID | 제목 | 상태 |\n|---|---|---|\n"_s;
    const QStringList titles = {u"read \\| write"_s, u"`a|b` 나누기"_s, u"``x ` | y`` 코드"_s};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        const QString board = head + u"| A-1 | "_s + title + u" | `todo` |\n"_s;
        Plan plan = IssueBoardSync::plan(board, {entry(u"A-1"_s, u"doing"_s)}, Scope::automatic);
        EXPECT_EQ(plan.markdown, head + u"| A-1 | "_s + title + u" | `doing` |\n"_s);
        EXPECT_EQ(plan.statusChanges,
                  (QList<IssueBoardSync::StatusChange>{{u"A-1"_s, u"todo"_s, u"doing"_s}}));
        // Starts from the text just written, so an edit that damaged the title would show up in
        // the second round.
        plan = IssueBoardSync::plan(plan.markdown, {entry(u"A-1"_s, u"done"_s)}, Scope::full);
        EXPECT_EQ(plan.markdown, head + u"| A-1 | "_s + title + u" | `done` |\n"_s);
    }
}

TEST(IssueBoardSync, RowsThatDoNotLineUpWithTheirHeaderAreLeftAsWritten)
{
    // A bare "|" in the title gives the row a fourth cell: its status column cannot be known.
    const QString board = u"| ID | 제목 | 상태 |\n|---|---|---|\n| A-1 | read | write | `todo` |\n"_s;
    // The id is still readable in the first cell, so the issue counts as present in both scopes
    // even though its status cannot be edited.
    for (const Scope scope : {Scope::automatic, Scope::full}) {
        const Plan plan = IssueBoardSync::plan(board, {entry(u"A-1"_s, u"doing"_s)}, scope);
        EXPECT_EQ(plan.markdown, board);
        EXPECT_TRUE(plan.statusChanges.isEmpty());
        EXPECT_TRUE(plan.added.isEmpty()) << "the row is there; it is not added twice";
        EXPECT_TRUE(plan.deferredRows.isEmpty());
    }
}

// "검토대기" is the status of A-2, so its row is recounted from 9 to 1. "보류" and "합계" match no entry's
// status and keep 4 and 12; a total overwritten with a count of its own name would turn into 0.
TEST(IssueBoardSync, SummaryRowsThatNameNoStatusKeepTheirFigures)
{
    const QString board =
        u"| 상태 | 개수 |\n|---|---|\n| todo | 5 |\n| 보류 | 4 |\n| 검토대기 | 9 |\n| 합계 | 12 |\n"_s;
    const QList<Entry> entries = {entry(u"A-1"_s, u"todo"_s), entry(u"A-2"_s, u"검토대기"_s)};
    const Plan plan = IssueBoardSync::plan(board, entries, Scope::automatic);
    EXPECT_EQ(plan.markdown,
              u"| 상태 | 개수 |\n|---|---|\n| todo | 1 |\n| 보류 | 4 |\n| 검토대기 | 1 |\n| 합계 | 12 |\n"_s);
    EXPECT_EQ(plan.summaryChanges, (QList<IssueBoardSync::SummaryChange>{{u"todo"_s, u"5"_s, u"1"_s},
                                                                         {u"검토대기"_s, u"9"_s, u"1"_s}}));
}

// If the mark were read as part of the first line, "## M1" would not be seen as a heading and A-2
// would have no section to go to. It must also still be there in the written text. The edited cell
// stays without backticks as it was, while the added row has them.
TEST(IssueBoardSync, AByteOrderMarkStaysAndDoesNotHideTheFirstSection)
{
    const QString board = QChar(0xFEFF) + u"## M1\n| ID | 상태 |\n|---|---|\n| A-1 | todo |\n"_s;
    const Plan plan = IssueBoardSync::plan(
        board, {entry(u"A-1"_s, u"done"_s), entry(u"A-2"_s, u"todo"_s, u"M1"_s)}, Scope::full);
    EXPECT_EQ(plan.markdown, QChar(0xFEFF) + u"## M1\n| ID | 상태 |\n|---|---|\n| A-1 | done |\n"
                                             "| [A-2](A-2.md) | `todo` |\n"_s);
    EXPECT_EQ(plan.added, QStringList{u"A-2"_s});
}

TEST(IssueBoardSync, AddedRowsAreReadBackUnderEveryHeaderSoASecondSyncPlansNothing)
{
    struct Case {
        const char* name;
        // Each header leaves out or moves one of the names the reader looks for. The writer has to
        // choose its columns by the same rules as the reader, or the row could not be found again.
        QString header;
        QString existing;
        QString added; // the row written for A-2
    };
    // The reader takes column 0 as the id and the next one as the title when no header names them.
    const QList<Case> cases = {
        {"unknown id and title headers", u"| Key | Summary | Status |"_s, u"| A-1 | one | todo |"_s,
         u"| [A-2](A-2.md) | two | `todo` |"_s},
        {"id named later", u"| 제목 | ID | 상태 |"_s, u"| one | A-1 | todo |"_s,
         u"| two | [A-2](A-2.md) | `todo` |"_s},
        {"unknown title after a named id", u"| 비고 | 이슈 | x | 상태 |"_s, u"| n | A-1 | one | todo |"_s,
         u"| — | [A-2](A-2.md) | two | `todo` |"_s},
        {"no status column", u"| Key | Summary |"_s, u"| A-1 | one |"_s, u"| [A-2](A-2.md) | two |"_s},
    };
    for (const Case& c : cases) {
        // Counts the columns with the parser's own cell splitter, so that the separator row built
        // below is as wide as the header.
        const qsizetype columns = IssueDocument::tableCells(c.header).size();
        const QString board = u"## M1\n"_s + c.header + u"\n|"_s + QStringList(columns, u"---"_s).join(u'|') +
                              u"|\n"_s + c.existing + u"\n"_s;
        const QList<Entry> entries = {entry(u"A-2"_s, u"todo"_s, u"M1"_s, u"two"_s)};
        const Plan plan = IssueBoardSync::plan(board, entries, Scope::full);
        EXPECT_EQ(plan.added, QStringList{u"A-2"_s}) << c.name;
        EXPECT_EQ(plan.markdown, board + c.added + u"\n"_s) << c.name;
        // The second plan is the real check: A-2 must be found by its id and with the status it
        // was written with.
        const Plan again = IssueBoardSync::plan(plan.markdown, entries, Scope::full);
        EXPECT_EQ(again.markdown, plan.markdown) << c.name;
        EXPECT_TRUE(again.added.isEmpty() && again.statusChanges.isEmpty() && again.unplaced.isEmpty())
            << c.name;
    }
}

// Before a row is added, it has to be certain that its id can be read back from it. "notes" does
// not have the form of an id, the bracket in "a]-1" would end the link text early, and an empty id
// leaves nothing to find. Such issues are reported as unplaced on each sync instead of growing the
// board by a row each time.
TEST(IssueBoardSync, IssuesWhoseRowWouldNotReadBackAreUnplaced)
{
    const QString board = u"## M1\n| ID | 상태 |\n|---|---|\n| A-1 | todo |\n"_s;
    // An id that is no id token, or one a link cannot carry, would be added again at every sync.
    for (const QString& id : {u"notes"_s, u"a]-1"_s, QString()}) {
        const Plan plan = IssueBoardSync::plan(board, {entry(id, u"todo"_s, u"M1"_s)}, Scope::full);
        EXPECT_EQ(plan.markdown, board) << id.toStdString();
        EXPECT_EQ(plan.unplaced, QStringList{id}) << id.toStdString();
    }
}

// A status cell may carry a note after the status. The edit replaces the status and keeps the
// note, and the outcome must read back as the status of the file. When the file has none, empty
// backticks hold the place: "doing · soon" becomes "`` · soon", since without them the note would
// stand where the status is read.
TEST(IssueBoardSync, StatusRewritesReadBackAndKeepTheirNotes)
{
    struct Case {
        const char* name;
        QString cell;
        QString status;    // the issue file's
        QString rewritten; // the cell after the first sync
        // Whether the first sync reports a status change. The second must not report one in any
        // case.
        bool changed;
    };
    const QList<Case> cases = {
        {"file without status, bare cell with a note", u"doing · soon"_s, QString(), u"`` · soon"_s, true},
        {"file without status, backticked cell", u"`doing` (x)"_s, QString(), u"`` (x)"_s, true},
        {"file without status, bare cell", u"doing"_s, QString(), QString(), true},
        {"empty backticks are no status", u"`` · soon"_s, QString(), u"`` · soon"_s, false},
        {"new status into empty backticks", u"`` · soon"_s, u"done"_s, u"`done` · soon"_s, true},
        // A word the cell cannot hold so that it reads back is left alone.
        {"stray backtick", u"`todo`"_s, u"`x"_s, u"`todo`"_s, false},
        {"id and status in one column", u"todo"_s, u"done"_s, u"todo"_s, false},
    };
    for (const Case& c : cases) {
        // In this case no header names an id, so the first column is taken as the id column while
        // its header names the status. Writing "done" there would replace A-1 itself, which is why
        // the row has to stay as it is. The layout is chosen by the case name, so the name must
        // keep its beginning.
        const bool shared = QString::fromLatin1(c.name).startsWith(u"id and"_s);
        const QString header =
            shared ? u"| 상태 | 제목 |\n|---|---|\n"_s : u"| ID | 제목 | 상태 |\n|---|---|---|\n"_s;
        const QString row =
            shared ? u"| A-1 | "_s + c.cell + u" |\n"_s : u"| A-1 | t | "_s + c.cell + u" |\n"_s;
        const QList<Entry> entries = {entry(u"A-1"_s, c.status)};
        const Plan plan = IssueBoardSync::plan(header + row, entries, Scope::full);
        // For the shared layout the expected row is the original one, and the rewritten field of
        // that case is not used.
        const QString expectedRow = shared ? row : u"| A-1 | t | "_s + c.rewritten + u" |\n"_s;
        EXPECT_EQ(plan.markdown, header + expectedRow) << c.name;
        EXPECT_EQ(plan.statusChanges.size(), c.changed ? 1 : 0) << c.name;
        const Plan again = IssueBoardSync::plan(plan.markdown, entries, Scope::full);
        EXPECT_TRUE(again.statusChanges.isEmpty()) << c.name;
        EXPECT_EQ(again.markdown, plan.markdown) << c.name;
    }
}

TEST(IssueBoardSync, RowsAddedForAnIdGivenTwiceCarryTheStatusThatCounts)
{
    const QString board = u"| ID | 상태 |\n|---|---|\n| B-1 | todo |\n"_s;
    const QList<Entry> entries = {entry(u"B-1"_s, u"todo"_s), entry(u"A-1"_s, u"todo"_s),
                                  entry(u"a-1"_s, u"done"_s)};
    const Plan plan = IssueBoardSync::plan(board, entries, Scope::full);
    EXPECT_EQ(plan.markdown, board + u"| [A-1](A-1.md) | `todo` |\n| [a-1](a-1.md) | `todo` |\n"_s);
    const Plan again = IssueBoardSync::plan(plan.markdown, entries, Scope::full);
    EXPECT_TRUE(again.statusChanges.isEmpty());
    EXPECT_EQ(again.markdown, plan.markdown);
}

// An issue whose milestone has its section, but no issue table the sync reads there, is told apart from one
// whose milestone has no section; a section whose table lines lack the separator row is named as such (its
// rows are no table, so nothing is put into them).
TEST(IssueBoardSync, AnIssueWhoseSectionHoldsNoReadableTableIsToldApartFromOneWithoutASection)
{
    const struct {
        const char* name;
        QString board;
        // The titles of sections, in full and as the board writes them, where table lines were
        // found without a separator row.
        QStringList withoutSeparator;
    } cases[] = {
        {"a table without its separator row",
         u"# 보드\n\n## M0\n\n| ID | 제목 | 상태 |\n| W-001 | 처음 | `todo` |\n"_s,
         {u"M0"_s}},
        {"the same, its section titled further",
         u"## M0 · 시작\n| ID | 상태 |\n| W-009 | `todo` |\n\ntext\n"_s,
         {u"M0 · 시작"_s}},
        {"a section without any table", u"## M0\n\ntext\n"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // W-001 belongs to the section M0 that is on each board, W-002 to M1, which is on none. In
        // the first case W-001 even has a line there, but without the separator row that line is
        // plain text, so the issue still counts as missing.
        const Plan plan = IssueBoardSync::plan(
            c.board, {entry(u"W-001"_s, u"todo"_s, u"M0"_s), entry(u"W-002"_s, u"todo"_s, u"M1"_s)},
            Scope::full);
        EXPECT_EQ(plan.markdown, c.board);
        EXPECT_TRUE(plan.added.isEmpty());
        // Both issues are unplaced, and the next list picks out the one whose section does exist.
        // A caller can then tell the user whether a section is needed or a table in it.
        EXPECT_EQ(plan.unplaced, (QStringList{u"W-001"_s, u"W-002"_s}));
        EXPECT_EQ(plan.unplacedInSection, QStringList{u"W-001"_s});
        EXPECT_EQ(plan.tablesWithoutSeparator, c.withoutSeparator);
    }
}
