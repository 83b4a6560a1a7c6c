#include "IssuePrinters.h"

#include <issues/IssueDocument.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Applies an edit to a fixture and compares every byte with the expected fixture.
void expectEdit(const QString& input, const QString& expectedFile, const QString& key, const QString& value,
                bool verbatim)
{
    const QByteArray bytes = issueFixture(input);
    ASSERT_FALSE(bytes.isEmpty()) << input.toStdString();
    const std::optional<QString> edited =
        IssueDocument::setField(QString::fromUtf8(bytes), key, value, verbatim);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->toUtf8(), issueFixture(expectedFile)) << expectedFile.toStdString();
}

} // namespace

TEST(IssueDocumentEdits, StatusEditOfACarriageReturnFileChangesOneCellOnly)
{
    const QString md = QString::fromUtf8(issueFixture(u"crlf-line-ends.md"_s));
    const IssueDocument doc = IssueDocument::parse(md, u"ISS-004.md"_s);
    const QString cell = doc.statusCell().rewritten(u"done"_s);
    EXPECT_EQ(cell, u"`done` · waiting on API"_s);
    expectEdit(u"crlf-line-ends.md"_s, u"crlf-line-ends.status-done.md"_s,
               doc.key(IssueDocument::statusKeys()).value_or(u"상태"_s), cell, true);
}

TEST(IssueDocumentEdits, AddedRowFollowsTheTableAndItsLineEnds)
{
    expectEdit(u"crlf-line-ends.md"_s, u"crlf-line-ends.milestone-added.md"_s, u"마일스톤"_s, u"M1"_s, true);
}

TEST(IssueDocumentEdits, IndentedTableKeepsIndentAndEverythingElse)
{
    // Bold old value restyles the new one; a fenced table and a section table stay untouched.
    expectEdit(u"indented-no-final-newline.md"_s, u"indented-no-final-newline.status-review.md"_s, u"상태"_s,
               u"review"_s, false);
    expectEdit(u"indented-no-final-newline.md"_s, u"indented-no-final-newline.estimate-added.md"_s, u"추정"_s,
               u""_s, false);
}

TEST(IssueDocumentEdits, SetFieldCases)
{
    struct Case {
        QString markdown;
        QString key;
        QString value;
        bool verbatim;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        // Only pipe lines after the first section: no header table.
        {u"# A-1\n## s\n| 상태 | x |\n"_s, u"상태"_s, u"done"_s, true, std::nullopt},
        {u"# A-1\n```\n| 상태 | x |\n```\n## s\n"_s, u"상태"_s, u"done"_s, true, std::nullopt},
        {u""_s, u"상태"_s, u"done"_s, true, std::nullopt},
        // Backticked table, no row for the key: added in backticks after the last table line.
        {u"| 상태 | `todo` |\n| x | y | z |\ntext"_s, u"영역"_s, u"app"_s, true,
         u"| 상태 | `todo` |\n| x | y | z |\n| 영역 | `app` |\ntext"_s},
        {u"| 상태 | `todo` |"_s, u"영역"_s, u""_s, false, u"| 상태 | `todo` |\n| 영역 | — |"_s},
        // Bold old value: bold unless verbatim.
        {u"| 우선 | **P1** |\n"_s, u"우선"_s, u"P0"_s, false, u"| 우선 | **P0** |\n"_s},
        {u"| 우선 | **P1** |\n"_s, u"우선"_s, u"P0"_s, true, u"| 우선 | P0 |\n"_s},
        {u"| 우선 | `P1` |\n"_s, u"우선"_s, u""_s, false, u"| 우선 | — |\n"_s},
        // Only the first row with the key; key matched after normalising, written as the file has it.
        {u"| **Status** | a |\n| status | b |\n"_s, u"STATUS"_s, u"c"_s, true,
         u"| **Status** | c |\n| status | b |\n"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IssueDocument::setField(c.markdown, c.key, c.value, c.verbatim), c.expected)
            << c.markdown.toStdString();
}

TEST(IssueDocumentEdits, Restyle)
{
    const std::pair<QString, QString> cases[] = {
        {u" `x` "_s, u"`v`"_s}, {u"``"_s, u"`v`"_s}, {u"**x**"_s, u"**v**"_s},
        {u"**"_s, u"v"_s},      {u"***"_s, u"v"_s},  {u"~~x~~"_s, u"v"_s},
    };
    for (const auto& [old, expected] : cases)
        EXPECT_EQ(IssueDocument::restyle(u"v"_s, old), expected) << old.toStdString();
}

TEST(IssueDocumentEdits, AppendingRef)
{
    struct Case {
        QString id;
        QString cell;
        QString expected;
    };
    const Case cases[] = {
        {u"ISS-3"_s, u"—"_s, u"`ISS-3`"_s},
        {u"ISS-3"_s, u""_s, u"`ISS-3`"_s},
        {u"ISS-3"_s, u" `iss-3` "_s, u" `iss-3` "_s},
        {u"ISS-3"_s, u"~~ISS-3~~"_s, u"~~ISS-3~~"_s},
        {u"ISS-3"_s, u"ISS-1 · ISS-2"_s, u"ISS-1 · ISS-2 · ISS-3"_s},
        {u"ISS-3"_s, u" `ISS-1` "_s, u"`ISS-1` · `ISS-3`"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IssueDocument::appendingRef(c.id, c.cell), c.expected) << c.cell.toStdString();
}

TEST(IssueDocumentEdits, StatusCellRewritten)
{
    EXPECT_EQ(IssueDocument::statusCell(u"`doing` · remark"_s).rewritten(u"done"_s), u"`done` · remark"_s);
    EXPECT_EQ(IssueDocument::statusCell(u"todo"_s).rewritten(u"doing"_s), u"doing"_s);
    EXPECT_EQ(IssueDocument::statusCell(u""_s).rewritten(u"review"_s), u"review"_s);
    EXPECT_EQ(IssueDocument::statusCell(u"done (2026-01-04)"_s).rewritten(u"todo"_s), u"todo (2026-01-04)"_s);
}

// An edit changes what the reader reads, or reports that it could not.
TEST(IssueDocumentEdits, SetFieldChangesTheFieldTheReaderReads)
{
    struct Case {
        const char* name;
        QString markdown;
        QString value;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        // A table's own header row is no field: the key gets a row of its own.
        {"key only in the header row", u"# ISS-1 · t\n\n| 상태 | todo |\n|---|---|\n| 영역 | app |\n"_s,
         u"review"_s, u"# ISS-1 · t\n\n| 상태 | todo |\n|---|---|\n| 영역 | app |\n| 상태 | review |\n"_s},
        {"header row, then a field of the same key", u"| 상태 | todo |\n|---|---|\n| 상태 | doing |\n"_s,
         u"done"_s, u"| 상태 | todo |\n|---|---|\n| 상태 | done |\n"_s},
        // A row parted from its separator by a fence is still a header row.
        {"separator after a fence", u"# A-1\n| 상태 | todo |\n```\n```\n|---|---|\n"_s, u"done"_s,
         u"# A-1\n| 상태 | todo |\n```\n```\n|---|---|\n| 상태 | done |\n"_s},
        // Values the table cannot hold would change other cells or rows.
        {"pipe in the value", u"| 상태 | todo |\n"_s, u"a | b"_s, std::nullopt},
        {"line break in the value", u"| 상태 | todo |\n"_s, u"a\nb"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> edited = IssueDocument::setField(c.markdown, u"상태"_s, c.value, true);
        EXPECT_EQ(edited, c.expected) << c.name;
        if (edited) {
            EXPECT_EQ(IssueDocument::parse(*edited, u"A-1.md"_s).status(), c.value) << c.name;
        }
    }
}

TEST(IssueDocumentEdits, NormalizingDeeplyWrappedCellsKeepsTheirMeaning)
{
    // Each layer comes off in one pass; the benchmark shows the time grows linearly.
    const QString stars(640000, u'*');
    EXPECT_EQ(IssueDocument::normalizeValue(stars), QString(4, u'*'));
    const QString wrapped = QString(20000, u'`') + u"**~~x~~**"_s + QString(20000, u'`');
    EXPECT_EQ(IssueDocument::normalizeValue(wrapped), u"x"_s);
    EXPECT_EQ(IssueDocument::normalizeValue(u" ` ** — ** ` "_s), QString());
}
