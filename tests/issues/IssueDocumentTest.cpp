/*
 * Pins down how an issue's Markdown text becomes structured data. The first group of tests feeds
 * single cells, headings and table lines to the static helpers, mostly as pairs of input and
 * expected result. The second group gives IssueDocument::parse a whole text and a file name, then
 * reads the result through its fields, sections, progress and key lookups. The same cell rules
 * show in both groups, so changing one can break tests in both.
 */
#include "IssuePrinters.h"

#include <issues/IssueDocument.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Field = IssueDocument::Field;
using Ref = IssueDocument::Ref;
using StatusCell = IssueDocument::StatusCell;

// Wrapping marks come off layer by layer with the blanks inside them: "**` doing `**" loses the
// asterisks, then the backticks, then the spaces. A pair of marks around nothing stays as text. A
// single dash of the listed kinds means an empty value, also inside marks, while two hyphens are
// ordinary text.
TEST(IssueDocumentCells, NormalizeValue)
{
    const std::pair<QString, QString> cases[] = {
        {u"  plain  "_s, u"plain"_s},
        {u"**P0**"_s, u"P0"_s},
        {u"~~ISS-002~~"_s, u"ISS-002"_s},
        {u"`todo`"_s, u"todo"_s},
        {u"**` doing `**"_s, u"doing"_s},
        {u"`**x**`"_s, u"x"_s},
        {u"****"_s, u"****"_s},
        {u"``"_s, u"``"_s},
        {u"—"_s, u""_s},
        {u"`–`"_s, u""_s},
        {u"**―**"_s, u""_s},
        {u"~~-~~"_s, u""_s},
        {u"--"_s, u"--"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IssueDocument::normalizeValue(in), out) << in.toStdString();
}

// The two checks differ in strictness. isIDToken wants the whole text to be a prefix, a hyphen and
// digits, and the prefix may hold hyphens itself; leadingID reads an id off the front of a longer
// name.
TEST(IssueDocumentCells, IdTokensAndLeadingIds)
{
    const std::pair<QString, bool> tokens[] = {
        {u"ISS-001"_s, true}, {u"my-key-12"_s, true}, {u"키-٣"_s, true},    {u"ISS-"_s, false},
        {u"-001"_s, false},   {u"ISS-12a"_s, false},  {u"IS S-1"_s, false}, {u"`ISS-1`"_s, false},
        {u"ISS001"_s, false}, {u""_s, false},
    };
    for (const auto& [text, expected] : tokens)
        EXPECT_EQ(IssueDocument::isIDToken(text), expected) << text.toStdString();

    EXPECT_EQ(IssueDocument::leadingID(u"ISS-004-add-login"_s), u"ISS-004"_s);
    EXPECT_EQ(IssueDocument::leadingID(u"ISS-004"_s), u"ISS-004"_s);
    // The number has to follow the first hyphen here: "my-key-12" passes as a token above, but
    // this name has no leading id.
    EXPECT_EQ(IssueDocument::leadingID(u"my-key-004-x"_s), std::nullopt);
    EXPECT_EQ(IssueDocument::leadingID(u"notes"_s), std::nullopt);
    EXPECT_EQ(IssueDocument::leadingID(u"-004"_s), std::nullopt);
}

TEST(IssueDocumentCells, TableCellsAndSeparators)
{
    EXPECT_EQ(IssueDocument::tableCells(u"| a | b |"_s), (QStringList{u"a"_s, u"b"_s}));
    // A "|" inside a code span or escaped stays in its cell; an unclosed backtick is only a character.
    EXPECT_EQ(IssueDocument::tableCells(u"|a|`x|y`|"_s), (QStringList{u"a"_s, u"`x|y`"_s}));
    EXPECT_EQ(IssueDocument::tableCells(u"| a \\| b | c |"_s), (QStringList{u"a \\| b"_s, u"c"_s}));
    // A span opened by two backticks closes only at two, so the single backtick and the pipe
    // inside belong to it. The backtick before c finds no partner, and the pipe after it splits as
    // usual.
    EXPECT_EQ(IssueDocument::tableCells(u"| ``a`|`b`` | `c | d |"_s),
              (QStringList{u"``a`|`b``"_s, u"`c"_s, u"d"_s}));
    EXPECT_EQ(IssueDocument::tableCells(u"| a | b \\|"_s), (QStringList{u"a"_s, u"b \\|"_s}));
    EXPECT_EQ(IssueDocument::tableCells(u"no pipes "_s), (QStringList{u"no pipes"_s}));
    EXPECT_EQ(IssueDocument::tableCells(u"| a |  |"_s), (QStringList{u"a"_s, u""_s}));
    // Each cell needs an unbroken run of hyphens, with colons allowed at its ends. One empty cell,
    // or one of colons alone, makes the row an ordinary one.
    const std::pair<QString, bool> separators[] = {
        {u"|---|---|"_s, true}, {u"| :-- | --: |"_s, true}, {u"|- -|"_s, false},
        {u"|---||"_s, false},   {u"| ::: |"_s, false},      {u"| a |"_s, false},
    };
    for (const auto& [line, expected] : separators)
        EXPECT_EQ(IssueDocument::isSeparatorRow(line), expected) << line.toStdString();
}

TEST(IssueDocumentCells, SplitHeading)
{
    using H = IssueDocument::Heading;
    // Each result is the id, then the title. The part before a separator becomes the id even when
    // it is no id token, as "Plan" shows. With no separator only an id token in front is split
    // off, and an id standing alone serves as both.
    const std::pair<QString, H> cases[] = {
        {u"ISS-001 · Login"_s, {u"ISS-001"_s, u"Login"_s}},
        {u"ISS-001 — Login"_s, {u"ISS-001"_s, u"Login"_s}},
        {u"ISS-001 – Login"_s, {u"ISS-001"_s, u"Login"_s}},
        {u"ISS-001: Login"_s, {u"ISS-001"_s, u"Login"_s}},
        {u"**ISS-001** · Login"_s, {u"ISS-001"_s, u"Login"_s}},
        {u"`ISS-001` · Login"_s, {u"ISS-001"_s, u"Login"_s}},
        {u"Plan: the rest"_s, {u"Plan"_s, u"the rest"_s}},
        {u": Login"_s, {u""_s, u": Login"_s}},
        {u"ISS-001"_s, {u"ISS-001"_s, u"ISS-001"_s}},
        {u"ISS-001 Login page"_s, {u"ISS-001"_s, u"Login page"_s}},
        {u"Login page"_s, {u""_s, u"Login page"_s}},
    };
    for (const auto& [heading, expected] : cases)
        EXPECT_EQ(IssueDocument::splitHeading(heading), expected) << heading.toStdString();
}

TEST(IssueDocumentCells, RelationCells)
{
    // The flag is true for a struck id, whether the tildes stand inside or outside the backticks.
    // Words after an id are dropped, and a link counts by its label when that is an id. An entry
    // without a readable id is kept as its whole text.
    const std::pair<std::optional<QString>, QList<Ref>> cases[] = {
        {std::nullopt, {}},
        {u""_s, {}},
        {u"—"_s, {}},
        {u"`ISS-001` · ~~`ISS-002`~~"_s, {{u"ISS-001"_s, false}, {u"ISS-002"_s, true}}},
        {u"`~~ISS-003~~`, ISS-4/ISS-5"_s, {{u"ISS-003"_s, true}, {u"ISS-4"_s, false}, {u"ISS-5"_s, false}}},
        {u"[ISS-002](ISS-002-login.md)"_s, {{u"ISS-002"_s, false}}},
        {u"[먼저 이것부터](ISS-002-login.md)"_s, {{u"[먼저 이것부터](ISS-002-login.md)"_s, false}}},
        {u"ISS-003 (after review)"_s, {{u"ISS-003"_s, false}}},
        {u"~~ISS-003~~ done already"_s, {{u"ISS-003"_s, true}}},
        {u"**wait for the API team**"_s, {{u"wait for the API team"_s, false}}},
        {u"[unclosed ISS-1"_s, {{u"[unclosed ISS-1"_s, false}}},
    };
    for (const auto& [cell, expected] : cases)
        EXPECT_EQ(IssueDocument::refDetails(cell), expected) << cell.value_or(u"<none>"_s).toStdString();
}

TEST(IssueDocumentCells, StatusCells)
{
    // The strings are the status as written, its value without marks, and the rest; the first and
    // last join back into the cell. The cut needs a single word or marked span before a separator
    // or bracket: "done (2026-01-04)" splits, "done today" stays whole.
    const std::pair<QString, StatusCell> cases[] = {
        {u""_s, {}},
        {u"`doing` · waiting on API"_s, {u"`doing`"_s, u"doing"_s, u" · waiting on API"_s}},
        {u"`parked`"_s, {u"`parked`"_s, u"parked"_s, u""_s}},
        {u"done (2026-01-04)"_s, {u"done"_s, u"done"_s, u" (2026-01-04)"_s}},
        {u"**done** — shipped"_s, {u"**done**"_s, u"done"_s, u" — shipped"_s}},
        {u"done today"_s, {u"done today"_s, u"done today"_s, u""_s}},
        {u"in progress — half"_s, {u"in progress — half"_s, u"in progress — half"_s, u""_s}},
        {u"In Progress"_s, {u"In Progress"_s, u"In Progress"_s, u""_s}},
        {u"—"_s, {u"—"_s, u""_s, u""_s}},
        {u"`unclosed done"_s, {u"`unclosed done"_s, u"`unclosed done"_s, u""_s}},
    };
    for (const auto& [cell, expected] : cases)
        EXPECT_EQ(IssueDocument::statusCell(cell), expected) << cell.toStdString();
}

TEST(IssueDocument, ParsesHeadingTableSectionsAndProgress)
{
    // The header area ends at the first "##" line, not at a blank line or the second title, so
    // "Depends On" is still a field and the later status row is not. The row of three cells is
    // skipped because a field needs exactly two.
    const QString md = u"# ISS-004 · Login page\n"
                       "\n"
                       "| 항목 | 값 |\n"
                       "|---|---|\n"
                       "| 상태 | `doing` · waiting on API |\n"
                       "| three | cells | here |\n"
                       "| 마일스톤 | **M1 — first cut** |\n"
                       "| 선행 | `ISS-001` · ~~`ISS-002`~~ |\n"
                       "| 후행 | — |\n"
                       "\n"
                       "| Depends On | ISS-009 |\n"
                       "\n"
                       "# Second title\n"
                       "## 할 일\n"
                       "- [x] form\n"
                       "* [ ] submit\n"
                       "| 상태 | not a field |\n"
                       "```\n"
                       "## not a section\n"
                       "- [ ] fenced\n"
                       "```\n"
                       "### sub\n"
                       "- [X] sub item\n"
                       "## 결정 기록\n"
                       "+ [ ] never a task\n"_s;
    const IssueDocument doc = IssueDocument::parse(md, u"ISS-004-login.md"_s);
    EXPECT_EQ(doc.id, u"ISS-004"_s);
    EXPECT_EQ(doc.title, u"Login page"_s);
    EXPECT_TRUE(doc.hasMetaTable);
    EXPECT_EQ(doc.fields, (QList<Field>{
                              {u"상태"_s, u"`doing` · waiting on API"_s, u"`doing` · waiting on API"_s},
                              {u"마일스톤"_s, u"M1 — first cut"_s, u"**M1 — first cut**"_s},
                              {u"선행"_s, u"`ISS-001` · ~~`ISS-002`~~"_s, u"`ISS-001` · ~~`ISS-002`~~"_s},
                              {u"후행"_s, u""_s, u"—"_s},
                              {u"Depends On"_s, u"ISS-009"_s, u"ISS-009"_s},
                          }));
    // Pairs are done, then total. The first section counts "form", "submit" and the "[X]" item
    // under "### sub", which opens no section of its own, and skips the fenced task: 2 of 3. The
    // "+ [ ]" line is counted nowhere.
    EXPECT_EQ(doc.sections, (QList<IssueDocument::Section>{{u"할 일"_s, {2, 3}}, {u"결정 기록"_s, {0, 0}}}));
    EXPECT_EQ(doc.progress, (IssueDocument::Progress{2, 3}));
    EXPECT_EQ(doc.status(), u"doing"_s);
    EXPECT_EQ(doc.statusNote(), u"waiting on API"_s);
    EXPECT_EQ(doc.blockedBy(), (QStringList{u"ISS-001"_s, u"ISS-002"_s}));
    EXPECT_EQ(doc.blocks(), QStringList());
    // A dash is an empty value, so value() reports nothing while rawValue() still returns the
    // cell's text.
    EXPECT_EQ(doc.value(IssueDocument::successorKeys()), std::nullopt);
    EXPECT_EQ(doc.rawValue(IssueDocument::successorKeys()), u"—"_s);
    EXPECT_EQ(doc.value(IssueDocument::milestoneKeys()), u"M1 — first cut"_s);
    EXPECT_EQ(doc.key({u"depends on"_s}), u"Depends On"_s);
    EXPECT_EQ(doc.key(IssueDocument::areaKeys()), std::nullopt);
}

TEST(IssueDocument, IdAndTitleFallBackToTheFileName)
{
    struct Case {
        QString markdown;
        QString fileName;
        QString id;
        QString title;
    };
    // Id and title fall back separately: "Just a title" keeps its title and takes ISS-012 from the
    // file name. Without a leading id the base name serves, cut only at the last dot, so
    // "notes.txt.md" gives "notes.txt". A "#" without a blank, an empty heading and a fenced one
    // do not count as headings.
    const Case cases[] = {
        {u"no heading\n"_s, u"ISS-012-add-login.md"_s, u"ISS-012"_s, u"ISS-012-add-login"_s},
        {u"# Just a title\n"_s, u"ISS-012-add-login.md"_s, u"ISS-012"_s, u"Just a title"_s},
        {u"# ISS-3\n"_s, u"x.md"_s, u"ISS-3"_s, u"ISS-3"_s},
        {u"```\n# ISS-9 · fenced\n```\n# ISS-1 · real\n"_s, u"x.md"_s, u"ISS-1"_s, u"real"_s},
        {u"#Tight\n"_s, u"notes.txt.md"_s, u"notes.txt"_s, u"notes.txt"_s},
        {u""_s, u""_s, u""_s, u""_s},
        {u"#  \n# ISS-2 · later\n"_s, u"my-key-2.md"_s, u"ISS-2"_s, u"later"_s},
    };
    for (const Case& c : cases) {
        const IssueDocument doc = IssueDocument::parse(c.markdown, c.fileName);
        EXPECT_EQ(doc.id, c.id) << c.markdown.toStdString();
        EXPECT_EQ(doc.title, c.title) << c.markdown.toStdString();
    }
}

TEST(IssueDocument, HeaderTableRules)
{
    // Without a separator row the table's first row is a field; a pipe table in a section is no field.
    const IssueDocument noSeparator =
        IssueDocument::parse(u"# A-1 · t\n| 항목 | 값 |\n| 상태 | done |\n## s\n| 영역 | x |\n"_s, u"a.md"_s);
    EXPECT_EQ(noSeparator.fields.size(), 2);
    EXPECT_EQ(noSeparator.value({u"항목"_s}), u"값"_s);
    EXPECT_EQ(noSeparator.value(IssueDocument::areaKeys()), std::nullopt);

    const IssueDocument onlyInSection =
        IssueDocument::parse(u"# A-1 · t\n## s\n| 상태 | done |\n"_s, u"a.md"_s);
    EXPECT_FALSE(onlyInSection.hasMetaTable);
    EXPECT_TRUE(onlyInSection.fields.isEmpty());

    // A table of three-cell rows still counts as a table; a repeated key reads the first row, even empty.
    const IssueDocument repeated =
        IssueDocument::parse(u"| a | b | c |\n|---|---|---|\n| 상태 | — |\n| 상태 | done |\n"_s, u"A-2.md"_s);
    EXPECT_TRUE(repeated.hasMetaTable);
    // The first status row decides even though its dash reads as empty; the lookup does not go on
    // to "done".
    EXPECT_EQ(repeated.value(IssueDocument::statusKeys()), std::nullopt);
    EXPECT_EQ(repeated.rawValue(IssueDocument::statusKeys()), u"—"_s);
    EXPECT_EQ(repeated.status(), std::nullopt);
}

TEST(IssueDocument, CarriageReturnLineEndsReadLikeLineFeeds)
{
    const QByteArray bytes = issueFixture(u"crlf-line-ends.md"_s);
    // Stop here on an unreadable fixture, since two empty texts would compare equal below.
    ASSERT_FALSE(bytes.isEmpty());
    const IssueDocument crlf = IssueDocument::parse(QString::fromUtf8(bytes), u"ISS-004.md"_s);
    const IssueDocument lf =
        IssueDocument::parse(QString::fromUtf8(QByteArray(bytes).replace("\r\n", "\n")), u"ISS-004.md"_s);
    EXPECT_EQ(crlf, lf);
    EXPECT_EQ(crlf.title, u"Login page"_s);
    EXPECT_EQ(crlf.status(), u"doing"_s);
    EXPECT_EQ(crlf.sections.value(0).progress, (IssueDocument::Progress{1, 2}));
}

TEST(IssueDocument, BadInputDegradesWithoutFailing)
{
    // Bytes that are no UTF-8, a lone pipe, a never-closed fence and a very long file all parse.
    const QByteArray junk("\xff\xfe# \xc3\x28 \xb7 t\n|\n| \x80 | \xe2\x82 |\n```\n| a | b |\n");
    // fromUtf8 puts replacement characters where bytes do not decode. The lone pipe yields no
    // field, the row of broken bytes yields one, and the last row lies in the open fence, so one
    // field remains.
    const IssueDocument doc = IssueDocument::parse(QString::fromUtf8(junk), u"\xed\x9e\x9f.md"_s);
    EXPECT_TRUE(doc.hasMetaTable);
    EXPECT_EQ(doc.fields.size(), 1);

    QString huge;
    // No "##" line occurs, so these rows belong to the header, and the tasks count towards the
    // total progress without a section.
    for (int i = 0; i < 50000; ++i)
        huge += u"| k%1 | v |\n- [x] done\n"_s.arg(i);
    const IssueDocument big = IssueDocument::parse(u"# B-1 · big\n"_s + huge, u"b.md"_s);
    EXPECT_EQ(big.fields.size(), 50000);
    EXPECT_EQ(big.progress.done, 50000);

    // A relation cell of many "[" before one "](" is read in one pass, not once per bracket.
    const QString brackets = QString(300000, u'[') + u"ISS-1](x) · [ISS-2](y"_s;
    const QList<IssueDocument::Ref> refs = IssueDocument::refDetails(brackets);
    ASSERT_EQ(refs.size(), 2);
    EXPECT_EQ(refs[1].id, u"[ISS-2](y"_s);
}
