/*
 * Feeds Markdown strings to MarkdownParser and compares the blocks it returns with trees written
 * out by hand. Short builder functions wrap the MarkdownBlock factories so that an expected tree
 * reads like a formula, and PrintTo writes blocks in nearly the same notation when a comparison
 * fails. The plain block tests are tables of Case rows handed to expectBlocks, while the nesting,
 * splitting, strikethrough and streaming tests walk their results themselves. Comparison is exact,
 * so a changed rule for trimming or joining lines shows up as a failed row.
 */
#include <markdown/MarkdownParser.h>

#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;
using Block = MarkdownBlock;
using Item = MarkdownListItem;
using Marker = MarkdownListItem::Marker;

// GoogleTest finds this printer by argument-dependent lookup, so it has to live in the namespace
// of MarkdownBlock. Inside the anonymous namespace below it would not be found.
void PrintTo(const MarkdownBlock& b, std::ostream* os);

// Writes each item as depth, marker and quoted text: a checked task at depth 1 with the text x
// becomes {1 [x] "x"}.
static void printItems(const QList<MarkdownListItem>& items, std::ostream* os)
{
    for (const Item& i : items) {
        // The checked flag is read only once bullet and ordered are ruled out. An ordered marker
        // prints a fixed "1." because Marker::ordered() takes no number.
        const char* m = i.marker.kind == Marker::Kind::bullet    ? "-"
                        : i.marker.kind == Marker::Kind::ordered ? "1."
                        : i.marker.checked                       ? "[x]"
                                                                 : "[ ]";
        *os << " {" << i.depth << ' ' << m << " \"" << i.text.toStdString() << "\"}";
    }
}

// Column alignments are not printed, so two tables that differ only in alignment look the same in
// a failure message.
void PrintTo(const MarkdownBlock& b, std::ostream* os)
{
    // There is no default case, so a compiler with switch warnings on can point at a new Kind that
    // has no output here.
    switch (b.kind) {
    case Block::Kind::heading:
        *os << "H" << b.level << "(\"" << b.text.toStdString() << "\")";
        break;
    case Block::Kind::paragraph:
        *os << "P(\"" << b.text.toStdString() << "\")";
        break;
    case Block::Kind::list:
        *os << "L(";
        printItems(b.items, os);
        *os << ")";
        break;
    // A block without a language prints "-" in its place, as in C(-, "a").
    case Block::Kind::code:
        *os << "C(" << (b.language ? b.language->toStdString() : "-") << ", \"" << b.text.toStdString()
            << "\")";
        break;
    case Block::Kind::quote:
        *os << "Q(";
        // Calls itself for the inner blocks, each followed by a space: a quote in a quote around x
        // prints as Q(Q(P("x") ) ).
        for (const Block& inner : b.blocks) {
            PrintTo(inner, os);
            *os << ' ';
        }
        *os << ")";
        break;
    // Cells are joined by "|" and each body row is led in by " / ", so header a, b with the row 1,
    // 2 prints as T(a|b / 1|2).
    case Block::Kind::table:
        *os << "T(" << b.header.join(u'|').toStdString();
        for (const QStringList& row : b.rows)
            *os << " / " << row.join(u'|').toStdString();
        *os << ")";
        break;
    case Block::Kind::rule:
        *os << "R";
        break;
    }
}

namespace {

// The builders from here on use the letters that PrintTo prints, so a failure message can be
// matched against the expected row by eye.
Block H(int level, const QString& title)
{
    return Block::heading(level, title);
}
Block P(const QString& text)
{
    return Block::paragraph(text);
}
Block L(const QList<Item>& items)
{
    return Block::list(items);
}
// Pass std::nullopt for a fence that has nothing after its opening backticks.
Block C(const std::optional<QString>& language, const QString& code)
{
    return Block::code(language, code);
}
Block Q(const QList<Block>& blocks)
{
    return Block::quote(blocks);
}
// Leaves the alignments at the default of Block::table. Rows that test alignment call Block::table
// directly with a third argument.
Block T(const QStringList& header, const QList<QStringList>& rows)
{
    return Block::table(header, rows);
}
// A rule carries no data, so one shared constant serves all the rows.
const Block R = Block::rule();

Item bullet(int depth, const QString& text)
{
    return Item{depth, Marker::bullet(), text};
}
Item ordered(int depth, const QString& text)
{
    return Item{depth, Marker::ordered(), text};
}
Item task(int depth, bool checked, const QString& text)
{
    return Item{depth, Marker::task(checked), text};
}

// The expected list holds the whole result, top-level blocks in order. Empty or blank-only input
// expects an empty list.
struct Case {
    QString markdown;
    QList<Block> expected;
};

// Taking the array by reference lets the compiler deduce N, so a row can be added without touching
// a count. EXPECT_EQ lets later rows run after a failure, and the streamed source tells which row
// failed.
template <size_t N> void expectBlocks(const Case (&cases)[N])
{
    for (const Case& c : cases)
        EXPECT_EQ(MarkdownParser::blocks(c.markdown), c.expected) << c.markdown.toStdString();
}

} // namespace

// A heading needs one to six hashes and then a space: seven hashes, a tab or no gap leave a
// paragraph. The heading text is trimmed but closing hashes stay, so "# Title #" gives level 1
// with "Title #". Hashes with nothing but spaces after them are a paragraph too.
TEST(MarkdownParser, HeadingsRulesAndParagraphs)
{
    // A rule takes three of the same mark, with spaces allowed between them. "- -" has only two
    // and becomes a list item whose text is "-", while mixed marks or tabs between them give a
    // paragraph. Right under a paragraph, "---" is a rule and does not turn the line above into a
    // heading.
    const Case cases[] = {
        {u""_s, {}},
        {u"\n \n\t\n"_s, {}},
        {u"#Title"_s, {P(u"#Title"_s)}},
        {u"####### x"_s, {P(u"####### x"_s)}},
        {u"###### x"_s, {H(6, u"x"_s)}},
        {u"# Title #"_s, {H(1, u"Title #"_s)}},
        {u"#\tTab"_s, {P(u"#\tTab"_s)}},
        {u"#    "_s, {P(u"#"_s)}},
        {u"  ##   spaced  "_s, {H(2, u"spaced"_s)}},
        {u"para\n---"_s, {P(u"para"_s), R}},
        {u"- - -"_s, {R}},
        {u"* * *"_s, {R}},
        {u"___"_s, {R}},
        {u"- -"_s, {L({bullet(0, u"-"_s)})}},
        {u"-\t-\t-"_s, {P(u"-\t-\t-"_s)}},
        {u"-*-"_s, {P(u"-*-"_s)}},
        // What CommonMark reads as other blocks is paragraph text here.
        {u"Title\n====="_s, {P(u"Title ====="_s)}},
        {u"    indented code"_s, {P(u"indented code"_s)}},
        {u"<div>\n*x*\n</div>"_s, {P(u"<div> *x* </div>"_s)}},
        {u"~~~\ncode\n~~~"_s, {P(u"~~~ code ~~~"_s)}},
        {u"[ref]: https://example.com"_s, {P(u"[ref]: https://example.com"_s)}},
        {u"1) first"_s, {P(u"1) first"_s)}},
        {u"one\ntwo\n\nthree"_s, {P(u"one two"_s), P(u"three"_s)}},
    };
    expectBlocks(cases);
}

// The joining space does not depend on the script: the rows put Hangul, Han, Latin and punctuation
// next to the break. The last two check that an indented list continuation and an unmarked line
// after a quote are joined the same way.
TEST(MarkdownParser, ASoftBreakReadsAsOneSpace)
{
    const Case cases[] = {
        {u"M0\n정하기"_s, {P(u"M0 정하기"_s)}},
        {u"한국어\n문장"_s, {P(u"한국어 문장"_s)}},
        {u"漢字\nABC"_s, {P(u"漢字 ABC"_s)}},
        {u"v2\n버전"_s, {P(u"v2 버전"_s)}},
        {u"café\n가"_s, {P(u"café 가"_s)}},
        {u"x.\n가"_s, {P(u"x. 가"_s)}},
        {u"end\n(괄호)"_s, {P(u"end (괄호)"_s)}},
        {u"- M0\n  정하기"_s, {L({bullet(0, u"M0 정하기"_s)})}},
        {u"> M0\n정하기"_s, {Q({P(u"M0 정하기"_s)})}},
    };
    expectBlocks(cases);
}

// A line with pipes becomes a header only if a separator of dashes follows. In "a | b" over "---"
// the second line has no pipe and is read as a rule, and "|===|" is plain text. The separator may
// have fewer columns than the header, and a table may start right after a paragraph line.
TEST(MarkdownParser, Tables)
{
    // Backticks do not protect a pipe, so "`a|b`" is cut into the cells "`a" and "b`". A body line
    // of one or two bare pipes gives a single empty cell. The body ends at the first line without
    // a pipe, blank or not.
    const Case cases[] = {
        {u"| a | b |\n|---|---|"_s, {T({u"a"_s, u"b"_s}, {})}},
        {u"| a | b |\nplain"_s, {P(u"| a | b | plain"_s)}},
        {u"a | b\n---"_s, {P(u"a | b"_s), R}},
        {u"| a |\n|===|"_s, {P(u"| a | |===|"_s)}},
        {u"| a | b |\n|:---|---:|\n| 1 | 2 |\n\nafter"_s,
         {Block::table({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}}, {Block::Align::leading, Block::Align::trailing}),
          P(u"after"_s)}},
        {u"|a|b|\n| - |\n|1|2|\ntext"_s, {T({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}}), P(u"text"_s)}},
        // Ragged rows keep their own widths.
        {u"| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |"_s,
         {T({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s, u"3"_s}, {u"x"_s}})}},
        {u"a|b\n-|-\n|\n||"_s, {T({u"a"_s, u"b"_s}, {{u""_s}, {u""_s}})}},
        {u"| `a|b` | c |\n|---|---|"_s, {T({u"`a"_s, u"b`"_s, u"c"_s}, {})}},
        {u"| 이름 | 값 |\n|---|---|\n| 가 | 나 |"_s, {T({u"이름"_s, u"값"_s}, {{u"가"_s, u"나"_s}})}},
        {u"para\n| a |\n|---|"_s, {P(u"para"_s), T({u"a"_s}, {})}},
        // The separator's colons set each column's alignment; a column past its cells is leading.
        {u"| a | b | c | d |\n|:--|:-:|--:|\n| 1 | 2 | 3 | 4 |"_s,
         {Block::table({u"a"_s, u"b"_s, u"c"_s, u"d"_s}, {{u"1"_s, u"2"_s, u"3"_s, u"4"_s}},
                       {Block::Align::leading, Block::Align::center, Block::Align::trailing})}},
    };
    expectBlocks(cases);
}

// All the text after the opening backticks is the language, so "js extra" stays whole. A line that
// starts with three backticks closes the block even with a word behind it: "```python" ends the
// code, the word is dropped, and "after" becomes a paragraph.
TEST(MarkdownParser, Fences)
{
    // Lines inside keep their indent, tabs and trailing spaces, and nothing in them is read as a
    // heading or table. A fence that is never closed runs to the end of the text, so a lone "```"
    // is an empty code block.
    const Case cases[] = {
        {u"```mermaid\ngraph TD\n```"_s, {C(u"mermaid"_s, u"graph TD"_s)}},
        {u"``` js extra\na\n```"_s, {C(u"js extra"_s, u"a"_s)}},
        {u"````\na\n````"_s, {C(std::nullopt, u"a"_s)}},
        {u"```\na\n```python\nafter"_s, {C(std::nullopt, u"a"_s), P(u"after"_s)}},
        {u"```\na\n\n# not a heading\n| x |\n|---|"_s,
         {C(std::nullopt, u"a\n\n# not a heading\n| x |\n|---|"_s)}},
        {u"```\n  kept\n\tas is  \n```"_s, {C(std::nullopt, u"  kept\n\tas is  "_s)}},
        {u"text\n```\ncode\n   ```   \nmore"_s, {P(u"text"_s), C(std::nullopt, u"code"_s), P(u"more"_s)}},
        {u"```\n```"_s, {C(std::nullopt, u""_s)}},
        {u"```"_s, {C(std::nullopt, u""_s)}},
    };
    expectBlocks(cases);
}

// Depth counts nesting, not spaces: six spaces under "- a" still give depth 1, and a first item
// indented by six has depth 0. In the first row the indents 0, 2, 4, 1, 0 become the depths 0, 1,
// 2, 1, 0.
TEST(MarkdownParser, ListDepthsWithSpacesAndTabs)
{
    // Blank lines between items do not end a list, and items with different markers share one. An
    // unindented plain line does end it, unlike in a quote. A task box counts after "-" or "*" but
    // stays text after "+". Extra spaces after a bullet are kept, while the text of an ordered
    // item is trimmed.
    const Case cases[] = {
        {u"- a\n  - b\n    - c\n - d\n- e"_s,
         {L({bullet(0, u"a"_s), bullet(1, u"b"_s), bullet(2, u"c"_s), bullet(1, u"d"_s),
             bullet(0, u"e"_s)})}},
        {u"- a\n\t- x"_s, {L({bullet(0, u"a"_s), bullet(1, u"x"_s)})}},
        {u"- a\n  \t- x\n    - y"_s, {L({bullet(0, u"a"_s), bullet(1, u"x"_s), bullet(1, u"y"_s)})}},
        {u"- a\n      - six"_s, {L({bullet(0, u"a"_s), bullet(1, u"six"_s)})}},
        {u"      - a\n- b"_s, {L({bullet(0, u"a"_s), bullet(0, u"b"_s)})}},
        {u"- a\n\n- b"_s, {L({bullet(0, u"a"_s), bullet(0, u"b"_s)})}},
        {u"- a\n\n\n  - b"_s, {L({bullet(0, u"a"_s), bullet(1, u"b"_s)})}},
        {u"- a\n\ntext"_s, {L({bullet(0, u"a"_s)}), P(u"text"_s)}},
        {u"- a\n\n"_s, {L({bullet(0, u"a"_s)})}},
        {u"- a\n  continued\n\tmore"_s, {L({bullet(0, u"a continued more"_s)})}},
        {u"- a\ncontinued"_s, {L({bullet(0, u"a"_s)}), P(u"continued"_s)}},
        {u"- a\n  # h\n  > q\n  | t"_s, {L({bullet(0, u"a"_s)}), H(1, u"h"_s), Q({P(u"q"_s)}), P(u"| t"_s)}},
        {u"1. first\n3. third"_s, {L({ordered(0, u"first"_s), ordered(0, u"third"_s)})}},
        {u"12.   x  "_s, {L({ordered(0, u"x"_s)})}},
        {u"1.5 x"_s, {P(u"1.5 x"_s)}},
        {u"1."_s, {P(u"1."_s)}},
        {u"٣. arabic digit"_s, {L({ordered(0, u"arabic digit"_s)})}},
        {u"-   spaced"_s, {L({bullet(0, u"  spaced"_s)})}},
        {u"+ [ ] x"_s, {L({bullet(0, u"[ ] x"_s)})}},
        {u"- [x]done"_s, {L({task(0, true, u"done"_s)})}},
        {u"* [X] y\n- [ ] later"_s, {L({task(0, true, u"y"_s), task(0, false, u"later"_s)})}},
        {u"- [x]"_s, {L({task(0, true, u""_s)})}},
        {u"1. a\n- b\n* c\n+ d"_s,
         {L({ordered(0, u"a"_s), bullet(0, u"b"_s), bullet(0, u"c"_s), bullet(0, u"d"_s)})}},
        {u"- a\n---\n- b"_s, {L({bullet(0, u"a"_s)}), R, L({bullet(0, u"b"_s)})}},
        {u"- a\n```\nx\n```"_s, {L({bullet(0, u"a"_s)}), C(std::nullopt, u"x"_s)}},
    };
    expectBlocks(cases);
}

// An unmarked line continues the quote unless it starts like another block. The start alone
// decides: "#tag" is no heading, yet it leaves the quote and becomes a paragraph of its own.
TEST(MarkdownParser, QuotesWithLazyLines)
{
    // What follows the marks is parsed as blocks again, which is how headings, lists, fences and
    // tables nest. A bare ">" line parts two paragraphs inside one quote, whereas an empty line
    // closes the quote.
    const Case cases[] = {
        {u"> a\nb"_s, {Q({P(u"a b"_s)})}},
        {u"> a\n- b"_s, {Q({P(u"a"_s)}), L({bullet(0, u"b"_s)})}},
        {u"> > x"_s, {Q({Q({P(u"x"_s)})})}},
        {u"> a\n\nb"_s, {Q({P(u"a"_s)}), P(u"b"_s)}},
        {u"> a\n>\n> b"_s, {Q({P(u"a"_s), P(u"b"_s)})}},
        {u">no space\n>  two"_s, {Q({P(u"no space two"_s)})}},
        {u"> a\n---"_s, {Q({P(u"a"_s)}), R}},
        {u"> a\n# h"_s, {Q({P(u"a"_s)}), H(1, u"h"_s)}},
        {u"> a\n#tag"_s, {Q({P(u"a"_s)}), P(u"#tag"_s)}},
        {u"> a\n| t"_s, {Q({P(u"a"_s)}), P(u"| t"_s)}},
        {u"> a\n```\nx\n```"_s, {Q({P(u"a"_s)}), C(std::nullopt, u"x"_s)}},
        {u"> # Title\n> - item\n> ```js\n> code\n> ```"_s,
         {Q({H(1, u"Title"_s), L({bullet(0, u"item"_s)}), C(u"js"_s, u"code"_s)})}},
        {u"> | a |\n> |---|\n> | 1 |"_s, {Q({T({u"a"_s}, {{u"1"_s}})})}},
    };
    expectBlocks(cases);
}

// The CR must go before lines are judged, or a blank line would not be blank and a closing fence
// would not close. It must not reach the code text either: the block holds "ls" alone.
TEST(MarkdownParser, WindowsLineEndsParseLikeLineFeeds)
{
    const Case cases[] = {
        {u"# Title\r\n---\r\n| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n"_s,
         {H(1, u"Title"_s), R, T({u"a"_s, u"b"_s}, {{u"1"_s, u"2"_s}})}},
        {u"para\r\n\r\nnext\r\n"_s, {P(u"para"_s), P(u"next"_s)}},
        {u"```sh\r\nls\r\n```\r\nafter"_s, {C(u"sh"_s, u"ls"_s), P(u"after"_s)}},
        {u"- a\r\n  - b\r\n\r\n- c"_s, {L({bullet(0, u"a"_s), bullet(1, u"b"_s), bullet(0, u"c"_s)})}},
        {u"> q\r\nlazy\r\n"_s, {Q({P(u"q lazy"_s)})}},
        {u"a\rb"_s, {P(u"a\rb"_s)}}, // a CR inside a line is text
    };
    expectBlocks(cases);
}

TEST(MarkdownParser, DeeplyNestedQuotesStayBounded)
{
    // Far more marks than the parser nests, so a missing limit would show up as a much greater
    // depth or as exhausted stack.
    const QString deep = QString(5000, u'>') + u" x"_s;
    QList<Block> blocks = MarkdownParser::blocks(deep);
    int depth = 0;
    while (blocks.size() == 1 && blocks.front().kind == Block::Kind::quote) {
        ++depth;
        // The inner list belongs to an element of blocks, so it is copied out before the
        // assignment releases that element.
        const QList<Block> inner = blocks.front().blocks;
        blocks = inner;
    }
    // The parser stops nesting at 32. Marks beyond that stay in the paragraph as text, which is
    // why it ends in "> x".
    EXPECT_EQ(depth, 32);
    // The loop can also stop on an empty list, and front() is not allowed on one, so this has to
    // be an ASSERT.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.front().kind, Block::Kind::paragraph);
    EXPECT_TRUE(blocks.front().text.endsWith(u"> x"_s));
}

TEST(MarkdownParser, SplitAroundTables)
{
    using S = MarkdownParser::Stretch;
    const QString table = u"| a | b |\n|---|---|\n| 1 | 2 |"_s;
    struct SplitCase {
        QString text;
        QList<S> expected;
    };
    // Empty text still gives one empty stretch. A table inside a fence is not split off, and a CR
    // stays with the line it ends because only the line feed separates stretches.
    const SplitCase cases[] = {
        {u""_s, {S{false, u""_s}}},
        {u"intro\n"_s + table + u"\noutro"_s, {S{false, u"intro"_s}, S{true, table}, S{false, u"outro"_s}}},
        {table, {S{true, table}}},
        {table + u"\n\nafter"_s, {S{true, table}, S{false, u"\nafter"_s}}},
        {u"```\n"_s + table + u"\n```"_s, {S{false, u"```\n"_s + table + u"\n```"_s}}},
        {u"a | b\nplain"_s, {S{false, u"a | b\nplain"_s}}},
        {u"x\r\n| a |\r\n|---|\r\n| 1 |\r\ny"_s,
         {S{false, u"x\r"_s}, S{true, u"| a |\r\n|---|\r\n| 1 |\r"_s}, S{false, u"y"_s}}},
    };
    for (const SplitCase& c : cases) {
        const QList<S> got = MarkdownParser::splitAroundTables(c.text);
        EXPECT_EQ(got, c.expected) << c.text.toStdString();
        // The line feed between two stretches belongs to neither, so joining them with one must
        // restore the input. For the table followed by "\n\nafter", the second stretch keeps one
        // of the two line feeds.
        QStringList texts;
        for (const S& s : got)
            texts.append(s.text);
        EXPECT_EQ(texts.join(u'\n'), c.text);
    }
}

TEST(MarkdownParser, StrikethroughSegments)
{
    using G = MarkdownParser::Segment;
    // The flag is true for struck text. A pair with nothing inside and an opener without a partner
    // keep their tildes as text, and two struck parts that touch are not merged.
    const std::pair<QString, QList<G>> cases[] = {
        {u"a ~~b~~ c"_s, {G{u"a "_s, false}, G{u"b"_s, true}, G{u" c"_s, false}}},
        {u"a ~~b"_s, {G{u"a ~~b"_s, false}}},
        {u"~~~~"_s, {G{u"~~~~"_s, false}}},
        {u"~~a~~~~b~~"_s, {G{u"a"_s, true}, G{u"b"_s, true}}},
        {u"~~a~~ ~~b"_s, {G{u"a"_s, true}, G{u" ~~b"_s, false}}},
        {u""_s, {G{u""_s, false}}},
        {u"plain"_s, {G{u"plain"_s, false}}},
    };
    for (const auto& [span, expected] : cases)
        EXPECT_EQ(MarkdownParser::strikethroughSegments(span), expected) << span.toStdString();
}

// Whatever is appended to a streamed text, the settled part keeps its blocks and the rest reads alone.
TEST(MarkdownParser, StreamParseSettlesOnlyWhatCannotChange)
{
    const QString reply =
        u"# Plan\n\nIntro line\nwraps here.\n\n- a\n\n- b\n  continued\n\n1. one\n2. two\n\n"
        u"```js\nlet x = 1;\n\nlet y = 2;\n```\n\n> quote\nlazy\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        u"- [x] done\n\ntail text\n\n\n---\nlast"_s;
    // Runs from the empty prefix to the whole reply, so the text also breaks inside markers,
    // fences and table lines.
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        const QString prefix = reply.left(cut);
        const MarkdownParser::StreamParse parse = MarkdownParser::blocksForStream(prefix);
        ASSERT_EQ(parse.blocks, MarkdownParser::blocks(prefix));
        const QList<Block> full = MarkdownParser::blocks(reply);
        ASSERT_LE(parse.finishedBlocks, full.size());
        // Blocks reported as finished in the prefix must be the very ones the full reply starts
        // with.
        EXPECT_EQ(full.mid(0, parse.finishedBlocks), parse.blocks.mid(0, parse.finishedBlocks)) << cut;
        // finishedLength is an offset into the source from which parsing can start again with no
        // memory of what came before.
        EXPECT_EQ(full.mid(parse.finishedBlocks), MarkdownParser::blocks(reply.mid(parse.finishedLength)))
            << cut;
    }
    const MarkdownParser::StreamParse whole = MarkdownParser::blocksForStream(reply);
    EXPECT_EQ(whole.finishedBlocks, whole.blocks.size() - 2); // all but the rule and "last"
    // The list across a blank line is not settled while its next item may still come.
    const MarkdownParser::StreamParse open = MarkdownParser::blocksForStream(u"- a\n\n"_s);
    EXPECT_EQ(open.finishedBlocks, 0);
    // Blank lines in an open fence are code, so they settle nothing.
    const MarkdownParser::StreamParse fence = MarkdownParser::blocksForStream(u"```\na\n\nb\n\nc\n"_s);
    EXPECT_EQ(fence.finishedBlocks, 0);
}
