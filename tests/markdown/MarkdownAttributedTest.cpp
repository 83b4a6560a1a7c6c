/*
 * Checks how a Markdown reply turns into formatted paragraphs, by writing the result into a
 * QTextDocument and reading the blocks and formats back. Most checks go through one path: the
 * Markdown is made into paragraphs, these are appended to a fresh document, and the blocks are
 * copied out as plain values to compare. Expected sizes and colours come mostly from the shared
 * style, while margins and indents are written as numbers, so a change of spacing has to be made
 * here too. The cache checks depend on state that outlives a single test: the renderings kept in
 * the process and the application font.
 */
#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownStyle.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using MarkdownStyle::ColorRole;
using MarkdownStyle::FontRole;

namespace {

// A run of characters sharing one format. Qt joins neighbouring text of equal format when a block
// is walked, so a new fragment starts only where the format changes, and the tests' indexes rely
// on that.
struct Fragment {
    QString text;
    QTextCharFormat format;
};

// One block copied out of the document, so it stays usable after the document is gone. An empty
// line gives a paragraph with no fragments, so check the text before taking the first fragment.
struct Paragraph {
    QString text;
    QTextBlockFormat format;
    QList<Fragment> fragments;
    // The left margin is where wrapped lines start, and the text indent shifts only the first line
    // from there. A list item with a margin of 32 whose marker starts at 12 therefore has an
    // indent of -20.
    qreal firstLineIndent() const { return format.leftMargin() + format.textIndent(); }
};

// The reply as a QTextDocument holds it once written: what the text view shows.
QList<Paragraph> rendered(const QString& markdown)
{
    QTextDocument doc;
    MarkdownAttributed::append(doc, MarkdownAttributed::make(markdown).paragraphs, true);
    QList<Paragraph> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        Paragraph p{b.text(), b.blockFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it)
            p.fragments.append(Fragment{it.fragment().text(), it.fragment().charFormat()});
        out.append(p);
    }
    return out;
}

// Blocks come back joined by a single line feed, so an extra empty block would show up as an extra
// line feed.
QString plainText(const QString& markdown)
{
    QTextDocument doc;
    MarkdownAttributed::append(doc, MarkdownAttributed::make(markdown).paragraphs, true);
    return doc.toPlainText();
}

qreal size(FontRole role)
{
    return MarkdownStyle::font(role).pointSizeF();
}

// Looks at what the font asks for, not at the font the system picked, so the answer does not
// depend on which fonts are installed.
bool isMonospace(const QFont& f)
{
    return f.fixedPitch() && f.styleHint() == QFont::Monospace;
}

} // namespace

TEST(MarkdownAttributed, EmptyAndSingleParagraph)
{
    EXPECT_TRUE(MarkdownAttributed::make(QString()).paragraphs.isEmpty());
    EXPECT_EQ(plainText(QString()), QString());
    EXPECT_EQ(plainText(u"a"_s), u"a"_s);
    EXPECT_EQ(plainText(u"a\n\nb\n\n\n"_s), u"a\nb"_s); // no trailing empty paragraph
}

TEST(MarkdownAttributed, AReplysSoftBreaksReadAsSpaces)
{
    EXPECT_EQ(plainText(u"마일스톤을 M0\n정하기 전에 **API**\n를 확인"_s),
              u"마일스톤을 M0 정하기 전에 API 를 확인"_s);
    // Only the end is compared because the bullet comes first in the text. The line feed and the
    // two spaces indenting the continued line shrink to one space.
    EXPECT_TRUE(plainText(u"- 첫째 M0\n  정하기"_s).endsWith(u"첫째 M0 정하기"_s));
}

TEST(MarkdownAttributed, ParagraphSpacingAroundHeadings)
{
    const QList<Paragraph> p = rendered(u"# A\nb\n\n## C\n\ntext"_s);
    ASSERT_EQ(p.size(), 4);
    struct Spacing {
        qreal before, after, lineSpacing;
    };
    // The first heading has no space above it because it opens the reply; the second gets 12.
    // Headings are followed by 6 and body text by 10.
    const Spacing expected[] = {{0, 6, 2}, {0, 10, 4}, {12, 6, 2}, {0, 10, 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].format.topMargin(), expected[i].before) << i;
        EXPECT_EQ(p[i].format.bottomMargin(), expected[i].after) << i;
        EXPECT_EQ(p[i].format.lineHeight(), expected[i].lineSpacing) << i;
        // With this type the line height is a distance added between lines, so the 2 and 4 above
        // are extra space and not the full height of a line.
        EXPECT_EQ(p[i].format.lineHeightType(), QTextBlockFormat::LineDistanceHeight) << i;
    }
    const QFont h1 = p[0].fragments.front().format.font();
    EXPECT_TRUE(h1.bold());
    EXPECT_DOUBLE_EQ(h1.pointSizeF(), size(FontRole::chatHeading1));
    EXPECT_GT(h1.pointSizeF(), size(FontRole::chatBody));
    EXPECT_DOUBLE_EQ(p[1].fragments.front().format.font().pointSizeF(), size(FontRole::chatBody));
    EXPECT_FALSE(p[1].fragments.front().format.font().bold());
}

TEST(MarkdownAttributed, HeadingLevelsFourToSixShareTheSubheadlineFont)
{
    // Seven number signs are one more than a heading may have, so the line stays ordinary text
    // with its signs.
    EXPECT_EQ(rendered(u"####### x"_s).front().text, u"####### x"_s);
    const QFont h4 = rendered(u"#### x"_s).front().fragments.front().format.font();
    const QFont h6 = rendered(u"###### x"_s).front().fragments.front().format.font();
    EXPECT_EQ(h4, h6);
    EXPECT_TRUE(h4.bold());
    EXPECT_DOUBLE_EQ(h4.pointSizeF(), size(FontRole::chatHeading4));
}

TEST(MarkdownAttributed, InlineStyles)
{
    const QList<Fragment> f = rendered(u"**a** and *b* `x` [t](notes.md) ~~s~~"_s).front().fragments;
    const QFont body = MarkdownStyle::font(FontRole::chatBody);
    QStringList texts;
    for (const Fragment& fr : f)
        texts.append(fr.text);
    // Stops the test here if the split differs, since the checks below index up to f[8]. The plain
    // spaces between styled words are fragments of their own, which puts the code at 4, the link
    // at 6 and the struck text at 8.
    ASSERT_EQ(texts,
              (QStringList{u"a"_s, u" and "_s, u"b"_s, u" "_s, u"x"_s, u" "_s, u"t"_s, u" "_s, u"s"_s}));
    EXPECT_TRUE(f[0].format.font().bold());
    EXPECT_FALSE(f[0].format.font().italic());
    EXPECT_FALSE(f[1].format.font().bold());
    EXPECT_TRUE(f[2].format.font().italic());
    EXPECT_FALSE(f[2].format.font().bold());

    const QFont code = f[4].format.font();
    EXPECT_TRUE(isMonospace(code));
    EXPECT_DOUBLE_EQ(code.pointSizeF(), body.pointSizeF() * 0.95);
    EXPECT_EQ(f[4].format.background().color(), MarkdownStyle::color(ColorRole::secondaryLabel, 0.16));
    // The plain text beside the code must have no background at all, which shows that the code's
    // shading ends with it.
    EXPECT_EQ(f[1].format.background().style(), Qt::NoBrush);

    EXPECT_TRUE(f[6].format.isAnchor());
    EXPECT_EQ(f[6].format.anchorHref(), u"notes.md"_s);
    EXPECT_FALSE(f[5].format.isAnchor());

    EXPECT_TRUE(f[8].format.fontStrikeOut());
    EXPECT_FALSE(f[7].format.fontStrikeOut());
}

TEST(MarkdownAttributed, StrongInsideEmphasisIsBoldItalicAndCodeDropsBoth)
{
    // Splits into "a ", "b", " " and "c", so the bold text is f[1] and the code f[3].
    const QList<Fragment> f = rendered(u"*a **b** `c`*"_s).front().fragments;
    ASSERT_EQ(f.size(), 4);
    EXPECT_TRUE(f[1].format.font().bold() && f[1].format.font().italic());
    EXPECT_FALSE(f[3].format.font().bold() || f[3].format.font().italic());
}

TEST(MarkdownAttributed, StrikethroughCoversOnlyTheStruckSegment)
{
    const QList<Fragment> f = rendered(u"a ~~b~~ c"_s).front().fragments;
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[1].text, u"b"_s);
    EXPECT_FALSE(f[0].format.fontStrikeOut());
    EXPECT_TRUE(f[1].format.fontStrikeOut());
    EXPECT_FALSE(f[2].format.fontStrikeOut());
}

TEST(MarkdownAttributed, CodeBlocksIgnoreTheirLanguage)
{
    const QList<Paragraph> mermaid = rendered(u"```mermaid\nx\n```"_s);
    const QList<Paragraph> plain = rendered(u"```\nx\n```"_s);
    // One paragraph means that neither the fence lines nor the line feed before the closing fence
    // leave a block behind.
    ASSERT_EQ(mermaid.size(), 1);
    EXPECT_EQ(mermaid.front().text, u"x"_s);
    EXPECT_EQ(mermaid.front().format, plain.front().format);
    EXPECT_EQ(mermaid.front().fragments.front().format, plain.front().fragments.front().format);
    EXPECT_EQ(mermaid.front().format.leftMargin(), 10);
    EXPECT_EQ(mermaid.front().firstLineIndent(), 10);
    const QFont f = mermaid.front().fragments.front().format.font();
    EXPECT_TRUE(isMonospace(f));
    EXPECT_DOUBLE_EQ(f.pointSizeF(), size(FontRole::chatCode));

    // Lines of one block sit together; the block's spacing follows its last line. Markup stays as written.
    const QList<Paragraph> lines = rendered(u"```py\n**a**\n\n  <b>c</b>\n```\nafter"_s);
    // Three code lines, the blank one included, and the paragraph after the block.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].text, u"**a**"_s);
    EXPECT_EQ(lines[1].text, QString());
    EXPECT_EQ(lines[2].text, u"  <b>c</b>"_s);
    EXPECT_EQ(lines[0].format.bottomMargin(), 0);
    EXPECT_EQ(lines[2].format.bottomMargin(), 10);
}

TEST(MarkdownAttributed, ListMarkersAndNumbering)
{
    struct Case {
        QString markdown;
        QStringList markers;
    };
    // The numbers written in the source are ignored: 7, 7, 7 shows as 1, 2, 3. A bullet on the
    // same level ends the count, so "3. d" after "- c" starts again at 1. A nested list counts for
    // itself and leaves the outer count alone, so "2. c" after a nested item is still 2.
    const Case cases[] = {
        {u"1. a\n2. b\n- c\n3. d"_s, {u"1.  "_s, u"2.  "_s, u"\u25CF"_s, u"1.  "_s}},
        {u"1. a\n   1. b\n2. c"_s, {u"1.  "_s, u"1.  "_s, u"2.  "_s}},
        {u"1. a\n  1. b\n  2. c\n- d\n  1. e"_s, {u"1.  "_s, u"1.  "_s, u"2.  "_s, u"\u25CF"_s, u"1.  "_s}},
        {u"7. a\n7. b\n7. c"_s, {u"1.  "_s, u"2.  "_s, u"3.  "_s}},
        {u"- [x] done\n- [ ] later"_s, {u"\u2611  "_s, u"\u2610  "_s}},
    };
    for (const Case& c : cases) {
        QStringList markers;
        // Taking the first fragment works only while the marker's format differs from the item's
        // text; with equal formats Qt would hand back both as one. Numbers and task boxes carry
        // their two spaces, while the small bullet stands alone and its spaces belong to the next
        // fragment.
        for (const Paragraph& p : rendered(c.markdown))
            markers.append(p.fragments.front().text);
        EXPECT_EQ(markers, c.markers) << c.markdown.toStdString();
    }
    const QList<Paragraph> tasks = rendered(u"- [x] done\n- [ ] later"_s);
    EXPECT_EQ(tasks[0].fragments[0].format.foreground().color(), MarkdownStyle::color(ColorRole::accent));
    EXPECT_EQ(tasks[1].fragments[0].format.foreground().color(),
              MarkdownStyle::color(ColorRole::secondaryLabel));
    EXPECT_EQ(tasks[0].text, u"\u2611  done"_s);

    const QList<Paragraph> bullet = rendered(u"- item"_s);
    const QTextCharFormat dot = bullet[0].fragments[0].format;
    EXPECT_DOUBLE_EQ(dot.font().pointSizeF(), size(FontRole::chatBody) * 0.5);
    // The dot is half the body size and would sit low on the line, so it is raised.
    EXPECT_GT(dot.baselineOffset(), 0);
    EXPECT_EQ(bullet[0].text, u"\u25CF  item"_s);
}

TEST(MarkdownAttributed, ListIndentsAndSpacing)
{
    const QList<Paragraph> p = rendered(u"- a\n  - b\n    - c\n\nafter"_s);
    ASSERT_EQ(p.size(), 4);
    // Each level moves both the marker and the text by 20, and the marker always hangs 20 to the
    // left of the text. Items are 5 apart, and the last one has the 10 that separates the list
    // from what follows.
    const qreal firstLine[] = {12, 32, 52};
    const qreal head[] = {32, 52, 72};
    const qreal after[] = {5, 5, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[i].firstLineIndent(), firstLine[i]) << i;
        EXPECT_EQ(p[i].format.leftMargin(), head[i]) << i;
        EXPECT_EQ(p[i].format.bottomMargin(), after[i]) << i;
        EXPECT_EQ(p[i].format.lineHeight(), 4) << i;
    }
}

TEST(MarkdownAttributed, TablesPadDoubleWidthHangulColumns)
{
    const QList<Paragraph> p = rendered(u"| 이름 | x |\n|---|---|\n| 가 | bb |"_s);
    ASSERT_EQ(p.size(), 2);
    // Hangul counts as two columns: "이름" is 4 wide and "가" is 2, so "가" gets two spaces of padding
    // before the two that stand ahead of the bar. The row of dashes makes no paragraph.
    EXPECT_EQ(p[0].text, u"이름  \u2502  x "_s);
    EXPECT_EQ(p[1].text, u"가    \u2502  bb"_s);
    const QFont header = p[0].fragments.front().format.font();
    const QFont body = p[1].fragments.front().format.font();
    EXPECT_TRUE(header.bold());
    EXPECT_FALSE(body.bold());
    EXPECT_TRUE(isMonospace(body));
    EXPECT_DOUBLE_EQ(body.pointSizeF(), size(FontRole::chatTable));
    EXPECT_EQ(p[0].format.bottomMargin(), 0);
    EXPECT_EQ(p[1].format.bottomMargin(), 10);
    EXPECT_EQ(p[0].format.lineHeight(), 3);

    // A row wider than the header widens the table; cells are shown without their markup.
    const QList<Paragraph> ragged = rendered(u"| **a** | b |\n|---|---|\n| 1 | `2` | 333 |"_s);
    ASSERT_EQ(ragged.size(), 2);
    // The header has no third cell, so it gets an empty one padded to the 3 columns of "333".
    // Widths count the text shown: "**a**" is 1 wide.
    EXPECT_EQ(ragged[0].text, u"a  \u2502  b  \u2502     "_s);
    EXPECT_EQ(ragged[1].text, u"1  \u2502  2  \u2502  333"_s);
}

TEST(MarkdownAttributed, QuotesIndentAndDim)
{
    const QList<Paragraph> one = rendered(u"> quote with [link](https://a.example)"_s);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].format.leftMargin(), 14);
    EXPECT_EQ(one[0].firstLineIndent(), 14);
    EXPECT_EQ(one[0].fragments[0].format.foreground().color(),
              MarkdownStyle::color(ColorRole::secondaryLabel));
    // A link keeps its own colour inside the dimmed quote.
    EXPECT_EQ(one[0].fragments[1].format.foreground().color(), MarkdownStyle::color(ColorRole::link));

    const QList<Paragraph> two = rendered(u"> > x\n> - item"_s);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].format.leftMargin(), 28);
    // The quote's 14 is added to the list's own indents of 12 and 32, so marker and text move
    // together.
    EXPECT_EQ(two[1].firstLineIndent(), 12 + 14);
    EXPECT_EQ(two[1].format.leftMargin(), 32 + 14);
    // A heading inside a quote always has the space above it.
    EXPECT_EQ(rendered(u"> # h"_s)[0].format.topMargin(), 12);
}

TEST(MarkdownAttributed, Rule)
{
    const QList<Paragraph> p = rendered(u"---"_s);
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0].text, QString(11, QChar(0x2500)));
    EXPECT_EQ(p[0].fragments[0].format.foreground().color(), MarkdownStyle::color(ColorRole::tertiaryLabel));
    EXPECT_EQ(p[0].format.topMargin(), 2);
    EXPECT_EQ(p[0].format.bottomMargin(), 10);
}

TEST(MarkdownAttributed, ReplyTextIsNeverReadAsHtmlOrStructure)
{
    // Besides tags and an entity, this holds U+2029, which QTextDocument takes as a paragraph
    // break, and U+FDD0, which it uses inside to mark frames. Passed through unchanged they could
    // alter the document's structure, hence the check for a single block. The text comparison
    // stops before both, so it does not fix what they become.
    const QString hostile =
        u"<img src=x onerror=alert(1)> <a href='file:///etc/passwd'>x</a> &amp; \u2029 \uFDD0"_s;
    QTextDocument doc;
    MarkdownAttributed::append(doc, MarkdownAttributed::make(hostile).paragraphs, true);
    EXPECT_EQ(doc.blockCount(), 1);
    EXPECT_TRUE(doc.toPlainText().startsWith(
        u"<img src=x onerror=alert(1)> <a href='file:///etc/passwd'>x</a> &amp;"_s));
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().isAnchor());
    }
}

// The cache holds 300 renderings and is emptied when a 301st arrives. A rendering keeps the fonts it was
// made with, which shows whether an answer came from the cache.
TEST(MarkdownAttributed, CacheHoldsThreeHundredRenderings)
{
    const QFont original = QGuiApplication::font();
    // Asking also fills the cache: a text not held is rendered with the current application font
    // and kept. An answer of 9 thus means a rendering from the small font's time, and 21 one made
    // after the switch.
    const auto fontSizeOf = [](const QString& text) {
        return MarkdownAttributed::make(text).paragraphs.front().runs.front().format.font().pointSizeF();
    };
    QFont small = original;
    small.setPointSizeF(9);
    QGuiApplication::setFont(small);
    int filler = 0;
    // The running number makes each text new, so each call adds one entry.
    const auto fill = [&] { MarkdownAttributed::make(u"filler %1"_s.arg(filler++)); };

    // Find the moment the cache is emptied: a probe rendered before it drops out right after.
    fontSizeOf(u"probe one"_s);
    QFont big = original;
    big.setPointSizeF(21);
    QGuiApplication::setFont(big);
    int added = 0;
    // Tests run earlier may have left entries, so the number of fillers needed is not known
    // beforehand. With k entries held after the probe, it takes 301 - k, which is at most 300; the
    // bound ends the loop if the cache is never emptied.
    while (fontSizeOf(u"probe one"_s) == 9 && added <= 300) {
        fill();
        ++added;
    }
    ASSERT_LE(added, 300);
    // The cache now holds the filler that emptied it and the probe rendered anew; a second probe makes three.
    QGuiApplication::setFont(small);
    // Rendered while the small font is set, so that a later 9 can only come from the cache.
    fontSizeOf(u"probe two"_s);
    QGuiApplication::setFont(big);
    for (int i = 0; i < 297; ++i)
        fill();
    EXPECT_EQ(fontSizeOf(u"probe two"_s), 9); // 300 held
    fill();
    EXPECT_EQ(fontSizeOf(u"probe two"_s), 21); // the 301st emptied it
    QGuiApplication::setFont(original);
}

TEST(MarkdownAttributed, SegmentsAreCachedSplits)
{
    const QString reply = u"intro\n| a |\n|---|\n| 1 |\noutro"_s;
    const QList<MarkdownParser::Stretch> first = MarkdownAttributed::segments(reply);
    EXPECT_EQ(first, MarkdownParser::splitAroundTables(reply));
    // QList shares its data between copies, so an equal address means the same stored list. The
    // first result is still held here, so a recomputed list could not land on its address.
    EXPECT_EQ(MarkdownAttributed::segments(reply).constData(), first.constData()); // served, not recomputed
}

// Hangul is narrower than two columns in monospaced fonts; the columns still line up on screen.
TEST(MarkdownAttributed, TableColumnsLineUpWhenLaidOut)
{
    QTextDocument doc;
    MarkdownAttributed::append(
        doc,
        MarkdownAttributed::make(u"| 이름 | 설명 | n |\n|---|---|---|\n| 가나다라 | ascii only | 1 |\n"
                                 u"| x | 한글과 English 漢字 | 22 |"_s)
            .paragraphs,
        true);
    // Wide enough that no row wraps, as only the first line of each block is measured below.
    doc.setTextWidth(4000);
    // Asking for the size makes the document lay itself out, which must happen before the lines
    // are read.
    ASSERT_GT(doc.size().height(), 0);
    QList<QList<qreal>> bars;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QList<qreal> xs;
        for (qsizetype i = b.text().indexOf(u'\u2502'); i >= 0; i = b.text().indexOf(u'\u2502', i + 1))
            xs.append(b.layout()->lineAt(0).cursorToX(int(i)));
        bars.append(xs);
    }
    ASSERT_EQ(bars.size(), 3);
    // Each bar's horizontal position is compared with the header's, within half a unit, since
    // padding with whole characters would not prove that the columns meet on screen.
    for (const QList<qreal>& row : bars) {
        ASSERT_EQ(row.size(), 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(row[c], bars[0][c], 0.5) << c;
    }
}
