/*
 * Turns markdown into paragraphs of formatted runs, which append() writes into a text document.
 * render() lets the parser cut the text into blocks and hands each to a Renderer, which takes its
 * formats from one shared Look and has the inline and table helpers make the runs. The Look is
 * rebuilt when the application font or palette changes, and gathers inline code formats and
 * character widths as rendering asks for them. Along with the paragraphs, render() reports how
 * many of them belong to blocks the parser calls finished.
 */
#include "MarkdownAttributed.h"

#include "BoundedTextCache.h"
#include "MarkdownInline.h"
#include "MarkdownStyle.h"

#include <core/text/CellWidth.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using Paragraph = MarkdownRendering::Paragraph;
using Run = MarkdownRendering::Run;
using MarkdownStyle::ColorRole;
using MarkdownStyle::FontRole;

QHash<QString, QFont>& fontVariantCache()
{
    static QHash<QString, QFont> cache;
    return cache;
}

// A paragraph holds no breaks of its own, and frame markers would open frames in the document.
QString sanitized(QString s)
{
    // Each character is replaced by exactly one other, so the length stays the same.
    for (QChar& c : s) {
        switch (c.unicode()) {
        case u'\n':
        case u'\r':
        case 0x2029:
            c = QChar(u' ');
            break;
        case 0xFDD0:
        case 0xFDD1:
            c = QChar(QChar::ReplacementCharacter);
            break;
        default:
            break;
        }
    }
    return s;
}

// `firstHead` and `head` are both measured from the left edge, for the first line and for the
// lines after it. Qt counts the text indent from the left margin, hence the difference: a
// top-level list item with 12 and 32 gets a margin of 32 and an indent of -20, which makes it
// hang.
QTextBlockFormat paragraphStyle(qreal lineSpacing, qreal after, qreal before, qreal firstHead, qreal head)
{
    QTextBlockFormat f;
    f.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    f.setBottomMargin(after);
    f.setTopMargin(before);
    f.setLeftMargin(head);
    f.setTextIndent(firstHead - head);
    return f;
}

QTextCharFormat charFormat(const QFont& font, const QColor& color)
{
    QTextCharFormat f;
    f.setFont(font);
    f.setForeground(color);
    return f;
}

// Every format a rendering uses, made once per application font and palette: building a QTextCharFormat
// from a font is the costly part of rendering a streamed reply.
struct Look {
    // The font and palette key the formats were made from; look() compares them with the current
    // ones.
    QFont appFont;
    qint64 paletteKey = 0;
    QTextCharFormat body;
    QTextCharFormat headings[4];
    QTextCharFormat code;
    QTextCharFormat rule;
    QTextCharFormat tableHeader;
    QTextCharFormat tableBody;
    // Per table font (body, header): the width of one column and each character's correction to it.
    QFont tableFonts[2];
    qreal tableColumn[2] = {};
    QHash<char32_t, qreal> tableExtras[2];
    QTextCharFormat bullet;
    QTextCharFormat bulletGap;
    QTextCharFormat marker;
    QTextCharFormat checkedMarker;
    qreal bodySize = 0;
    qreal headingSizes[4] = {};
    QColor link;
    QColor secondary;
    QColor codeBackground;
    QHash<qreal, QTextCharFormat> inlineCode; // by the size of the span's font

    // The format has no text colour of its own, so that one entry per size serves every colour;
    // the caller sets the colour on its copy.
    QTextCharFormat inlineCodeFormat(qreal spanSize)
    {
        auto hit = inlineCode.find(spanSize);
        if (hit == inlineCode.end()) {
            QTextCharFormat f;
            f.setFont(MarkdownStyle::monospace(spanSize * 0.95));
            f.setBackground(codeBackground);
            hit = inlineCode.insert(spanSize, f);
        }
        return *hit;
    }
};

// Gives the one shared Look, remade in place when the font or palette has changed. A reference
// taken earlier therefore sees the new formats after a rebuild.
Look& look()
{
    static Look cached;
    const QFont appFont = QGuiApplication::font();
    const qint64 paletteKey = QGuiApplication::palette().cacheKey();
    // `bodySize` is 0 until the first build, which makes the first call fall through.
    if (cached.bodySize > 0 && cached.appFont == appFont && cached.paletteKey == paletteKey)
        return cached;
    // Starting from an empty Look also drops the inline code formats and character corrections
    // gathered under the old font, which would no longer fit.
    Look l;
    l.appFont = appFont;
    l.paletteKey = paletteKey;
    const QColor label = MarkdownStyle::color(ColorRole::label);
    l.secondary = MarkdownStyle::color(ColorRole::secondaryLabel);
    l.link = MarkdownStyle::color(ColorRole::link);
    l.codeBackground = MarkdownStyle::color(ColorRole::secondaryLabel, 0.16);
    const QFont body = MarkdownStyle::font(FontRole::chatBody);
    l.bodySize = body.pointSizeF();
    l.body = charFormat(body, label);
    for (int level = 1; level <= 4; ++level) {
        const QFont heading = MarkdownAttributed::headingFont(level);
        l.headings[level - 1] = charFormat(heading, label);
        l.headingSizes[level - 1] = heading.pointSizeF();
    }
    l.code = charFormat(MarkdownStyle::font(FontRole::chatCode), label);
    l.rule = charFormat(body, MarkdownStyle::color(ColorRole::tertiaryLabel));
    const QFont table = MarkdownStyle::font(FontRole::chatTable);
    l.tableFonts[0] = table;
    l.tableFonts[1] = MarkdownAttributed::variant(table, MarkdownAttributed::bold);
    l.tableBody = charFormat(l.tableFonts[0], label);
    l.tableHeader = charFormat(l.tableFonts[1], label);
    // The advance of a space stands for one column, since cells are padded with spaces.
    for (int i = 0; i < 2; ++i)
        l.tableColumn[i] = QFontMetricsF(l.tableFonts[i]).horizontalAdvance(QChar(u' '));
    const QFont bulletFont = MarkdownStyle::font(FontRole::chatBullet);
    l.bullet = charFormat(bulletFont, l.secondary);
    // Qt gives the baseline offset as a share of the font's height; the dot sits 1.5 points up.
    l.bullet.setBaselineOffset(1.5 / QFontMetricsF(bulletFont).height() * 100.0);
    // Only the font matters for the gap, as it holds nothing but spaces.
    l.bulletGap.setFont(body);
    l.marker = charFormat(body, l.secondary);
    l.checkedMarker = charFormat(body, MarkdownStyle::color(ColorRole::accent));
    cached = l;
    return cached;
}

// Runs of one span. `base` carries the span's font and colour, `baseSize` its font's point size.
QList<Run> inlineMarkdown(const QString& text, const QTextCharFormat& base, qreal baseSize)
{
    QList<Run> out;
    for (const MarkdownInline::Run& r : MarkdownInline::runs(text)) {
        QTextCharFormat f = base;
        // Code swaps the whole format for the monospaced one, so bold and italic markup has no
        // effect inside it; only the colour of the surrounding text is carried over.
        if (r.code) {
            f = look().inlineCodeFormat(baseSize);
            f.setForeground(base.foreground());
        } else {
            if (r.strong)
                f.setFontWeight(QFont::Bold);
            if (r.emphasis)
                f.setFontItalic(true);
        }
        if (r.strike)
            f.setFontStrikeOut(true);
        // Set after the code branch so that the link colour wins there too, while linked code
        // keeps its background.
        if (!r.link.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(r.link);
            f.setForeground(look().link);
            f.setFontUnderline(true);
        }
        out.append(Run{sanitized(r.text), f});
    }
    return out;
}

// Cuts out the struck stretches first and reads the inline markup of each segment by itself. The
// strike is laid over the finished runs, so it also reaches code and links, whose formats were
// changed along the way.
QList<Run> inlineNS(const QString& text, const QTextCharFormat& base, qreal baseSize)
{
    QList<Run> out;
    for (const MarkdownParser::Segment& segment : MarkdownParser::strikethroughSegments(text)) {
        QList<Run> runs = inlineMarkdown(segment.text, base, baseSize);
        if (segment.struck) {
            for (Run& r : runs)
                r.format.setFontStrikeOut(true);
        }
        out.append(runs);
    }
    return out;
}

// How far a table cell falls short of its display width on screen. Monospaced fonts draw Hangul narrower
// than two columns (Noto's is 0.92 em), which would push the following columns left.
qreal shortfall(const QString& cell, bool header)
{
    // Not const, because the corrections measured below are stored in the shared Look and each
    // character is measured once per table font.
    Look& l = look();
    const int i = header ? 1 : 0;
    qreal missing = 0;
    // Going by code point keeps a surrogate pair together as one character.
    for (char32_t cp : cell.toUcs4()) {
        auto hit = l.tableExtras[i].constFind(cp);
        if (hit == l.tableExtras[i].constEnd()) {
            const QString ch = QString::fromUcs4(&cp, 1);
            const qreal target = CellWidth::of(cp) * l.tableColumn[i];
            // With a column of 8 pixels, a two-column character drawn 14.5 wide is stored as 16 -
            // 14.5 = 1.5 missing. A character drawn wider than its columns gives a negative value,
            // which later narrows the gap.
            hit = l.tableExtras[i].insert(cp, target - QFontMetricsF(l.tableFonts[i]).horizontalAdvance(ch));
        }
        missing += *hit;
    }
    // Differences under a hundredth of a pixel count as none, so rounding noise does not split a
    // line into extra runs.
    return std::abs(missing) < 0.01 ? 0 : missing;
}

// One table line. The text is the cells padded with spaces and joined by "  │  "; where a cell is narrower
// on screen than its columns, the spaces after it are widened by the difference, so the columns line up.
QList<Run> tableLine(const QStringList& cells, const QList<int>& widths, bool header)
{
    // `widths` must hold an entry for each cell.
    const QTextCharFormat& base = header ? look().tableHeader : look().tableBody;
    QList<Run> runs;
    QString text;
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const QString padding(std::max(widths[c] - CellWidth::of(cells[c]), 0), u' ');
        text += cells[c];
        // Nothing stands to the right of the last cell, so its width needs no correction.
        if (c + 1 == cells.size()) {
            text += padding;
            break;
        }
        const QString gap = padding + QStringLiteral("  ");
        const qreal missing = shortfall(cells[c], header);
        if (missing == 0) {
            text += gap + QStringLiteral("\u2502  ");
            continue;
        }
        // The widened spaces need a format of their own, so the text gathered so far is closed as
        // a run before them.
        runs.append(Run{text, base});
        QTextCharFormat widened = base;
        widened.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // Letter spacing is added to each character, so the missing width is shared among the
        // spaces: 2.4 pixels over a gap of 4 give 0.6 each. The gap holds at least two spaces, so
        // the division is never by zero.
        widened.setFontLetterSpacing(missing / gap.size());
        runs.append(Run{gap, widened});
        text = QStringLiteral("\u2502  ");
    }
    // Empty when the table has a single column whose cells are all empty; the line then has no
    // runs.
    if (!text.isEmpty())
        runs.append(Run{text, base});
    return runs;
}

// Collects the paragraphs of the blocks passed to render(), in order. One block may add several
// paragraphs, or none for a table without columns, so block and paragraph counts differ. Quotes
// recurse through a second Renderer.
class Renderer {
public:
    QList<Paragraph> paragraphs;

    void render(const MarkdownBlock& block, bool isFirst)
    {
        const Look& l = look();
        switch (block.kind) {
        case MarkdownBlock::Kind::heading: {
            // Levels outside 1 to 4 take the nearest format, so a level 6 heading looks like level
            // 4.
            const int i = std::clamp(block.level, 1, 4) - 1;
            // The 12 above a heading sets it off from the text before it, which a first block does
            // not have.
            return add(inlineNS(block.text, l.headings[i], l.headingSizes[i]),
                       paragraphStyle(2, 6, isFirst ? 0 : 12, 0, 0));
        }
        case MarkdownBlock::Kind::paragraph:
            return add(inlineNS(block.text, l.body, l.bodySize),
                       paragraphStyle(MarkdownAttributed::bodyLineGap, 10, 0, 0, 0));
        case MarkdownBlock::Kind::code:
            return renderCode(block.text);
        case MarkdownBlock::Kind::rule:
            // The rule is ordinary text, eleven line-drawing characters, and not a drawn shape.
            return add({Run{QString(11, QChar(0x2500)), l.rule}}, paragraphStyle(4, 10, 2, 0, 0));
        case MarkdownBlock::Kind::list:
            return renderList(block.items);
        case MarkdownBlock::Kind::table:
            return renderTable(block.header, block.rows);
        case MarkdownBlock::Kind::quote:
            return renderQuote(block.blocks);
        }
    }

private:
    void add(const QList<Run>& runs, const QTextBlockFormat& format)
    {
        paragraphs.append(Paragraph{format, runs});
    }

    // One paragraph per line, so that a growing block changes only its last line; the block's spacing
    // follows its last line rather than every line.
    void renderCode(const QString& code)
    {
        // Splitting empty code still gives one empty line, so the block keeps one paragraph.
        const QStringList lines = code.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QList<Run> runs;
            if (!lines.at(i).isEmpty())
                runs.append(Run{sanitized(lines.at(i)), look().code});
            add(runs, paragraphStyle(2, i + 1 == lines.size() ? 10 : 0, 0, 10, 10));
        }
    }

    void renderList(const QList<MarkdownListItem>& items)
    {
        // The labels are worked out for the whole list at once, because a number depends on the
        // items before it. There is one per item, empty where the marker is no number.
        const QStringList labels = MarkdownAttributed::orderedLabels(items);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MarkdownListItem& item = items.at(i);
            QList<Run> runs = marker(item, labels.at(i));
            runs.append(inlineNS(item.text, look().body, look().bodySize));
            // Each level moves the item 20 further in: depth 2 puts the marker at 52 and the
            // wrapped lines at 72.
            const qreal firstHead = item.depth * 20 + 12;
            add(runs, paragraphStyle(MarkdownAttributed::bodyLineGap, i + 1 == items.size() ? 10 : 5, 0,
                                     firstHead, firstHead + 20));
        }
    }

    static QList<Run> marker(const MarkdownListItem& item, const QString& label)
    {
        const Look& l = look();
        const QString gap = QStringLiteral("  ");
        switch (item.marker.kind) {
        case MarkdownListItem::Marker::Kind::task:
            if (item.marker.checked)
                return {Run{QStringLiteral("\u2611") + gap, l.checkedMarker}};
            return {Run{QStringLiteral("\u2610") + gap, l.marker}};
        case MarkdownListItem::Marker::Kind::ordered:
            return {Run{label + gap, l.marker}};
        case MarkdownListItem::Marker::Kind::bullet:
            break;
        }
        // The dot has its own font and a raised baseline, so the gap must be a separate run to
        // stay on the line of the text.
        return {Run{QStringLiteral("\u25CF"), l.bullet}, Run{gap, l.bulletGap}};
    }

    void renderTable(const QStringList& header, const QList<QStringList>& rows)
    {
        // The longest row sets the number of columns, whether or not the header names them all;
        // shorter rows are filled with empty cells below.
        qsizetype columns = header.size();
        for (const QStringList& row : rows)
            columns = std::max(columns, row.size());
        if (columns < 1)
            return;
        const auto shown = [&](const QStringList& row) {
            QStringList cells;
            // Markup is removed before anything is measured, since the widths must count only the
            // characters that are shown. Cells thus appear without bold, code or links.
            for (qsizetype c = 0; c < columns; ++c)
                cells.append(c < row.size() ? sanitized(MarkdownAttributed::plain(row.at(c))) : QString());
            return cells;
        };
        // The header sits at index 0, so it takes part in the column widths like any row.
        QList<QStringList> table{shown(header)};
        for (const QStringList& row : rows)
            table.append(shown(row));
        // The widths are complete before the first line is made, because a long cell in the last
        // row widens the header's column as well.
        QList<int> widths(columns, 0);
        for (const QStringList& row : table) {
            for (qsizetype c = 0; c < columns; ++c)
                widths[c] = std::max(widths[c], CellWidth::of(row.at(c)));
        }
        const QTextBlockFormat rowStyle = paragraphStyle(3, 0, 0, 0, 0);
        add(tableLine(table.at(0), widths, true), rowStyle);
        for (qsizetype r = 1; r < table.size(); ++r)
            add(tableLine(table.at(r), widths, false),
                r + 1 == table.size() ? paragraphStyle(3, 10, 0, 0, 0) : rowStyle);
    }

    void renderQuote(const QList<MarkdownBlock>& blocks)
    {
        // A separate Renderer keeps the indent and recolouring below away from paragraphs already
        // collected. Nested quotes add up: a paragraph two quotes deep is shifted by 14 twice, so
        // 28.
        Renderer inner;
        for (const MarkdownBlock& b : blocks)
            inner.render(b, false);
        const QColor secondary = look().secondary;
        for (Paragraph& p : inner.paragraphs) {
            // Added to the margin already there, so lists and code inside the quote keep their own
            // indents.
            p.format.setLeftMargin(p.format.leftMargin() + 14);
            for (Run& r : p.runs) {
                if (!r.format.isAnchor()) // links keep the link colour
                    r.format.setForeground(secondary);
            }
        }
        paragraphs.append(inner.paragraphs);
    }
};

} // namespace

namespace MarkdownAttributed {

// Treats the text as a whole reply, so a heading that opens it gets no space above.
MarkdownRendering make(const QString& text)
{
    static BoundedTextCache<MarkdownRendering> attrCache;
    return attrCache.value(text, [&] { return render(text, true); });
}

QList<MarkdownParser::Stretch> segments(const QString& text)
{
    static BoundedTextCache<QList<MarkdownParser::Stretch>> splitCache;
    return splitCache.value(text, [&] { return MarkdownParser::splitAroundTables(text); });
}

MarkdownRendering render(const QString& text, bool isFirst)
{
    const MarkdownParser::StreamParse parse = MarkdownParser::blocksForStream(text);
    Renderer renderer;
    MarkdownRendering result;
    for (qsizetype i = 0; i < parse.blocks.size(); ++i) {
        // Only block 0 can open the reply, and only if the caller says that this text does.
        renderer.render(parse.blocks.at(i), isFirst && i == 0);
        // Taken right after the last finished block is rendered, when the list holds exactly the
        // paragraphs of the finished ones. If blocks give 1, 3 and 1 paragraphs and two are
        // finished, the count is 4. With no finished block the condition never holds and the field
        // keeps its initial value.
        if (i + 1 == parse.finishedBlocks)
            result.finishedParagraphs = int(renderer.paragraphs.size());
    }
    result.paragraphs = renderer.paragraphs;
    result.finishedLength = parse.finishedLength;
    result.finishedBlocks = parse.finishedBlocks;
    return result;
}

void append(QTextDocument& document, const QList<MarkdownRendering::Paragraph>& paragraphs,
            bool intoFirstBlock)
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    for (const Paragraph& p : paragraphs) {
        // The block takes the format of its first run as its character format too; a paragraph
        // without runs, such as an empty code line, gets the default one.
        const QTextCharFormat first = p.runs.isEmpty() ? QTextCharFormat() : p.runs.front().format;
        // An empty QTextDocument already has one block. Filling it instead of inserting another
        // avoids a blank line at the top; the flag is then cleared, so later paragraphs get blocks
        // of their own.
        if (intoFirstBlock) {
            cursor.setBlockFormat(p.format);
            cursor.setBlockCharFormat(first);
            intoFirstBlock = false;
        } else {
            cursor.insertBlock(p.format, first);
        }
        for (const Run& r : p.runs)
            cursor.insertText(r.text, r.format);
    }
}

QString plain(const QString& text)
{
    return MarkdownInline::plain(text);
}

// Keeps one counter per depth. Ordered items at depths 0, 0, 1, 1, 0 become "1.", "2.", "1.",
// "2.", "3.": the outer count goes on after a nested list.
QStringList orderedLabels(const QList<MarkdownListItem>& items)
{
    QStringList labels;
    QList<int> counters;
    for (const MarkdownListItem& item : items) {
        const qsizetype depth = std::max(item.depth, 0);
        while (counters.size() < depth + 1)
            counters.append(0);
        // Cuts off the counters of deeper levels, so the next nested list starts again at 1.
        counters.resize(depth + 1);
        if (item.marker.kind == MarkdownListItem::Marker::Kind::ordered) {
            ++counters[depth];
            labels.append(QString::number(counters[depth]) + u'.');
        } else {
            // A bullet or task item ends the run of numbers at its depth.
            counters[depth] = 0;
            labels.append(QString());
        }
    }
    return labels;
}

// Any level other than 1 to 3 takes the fourth heading's font.
QFont headingFont(int level)
{
    const FontRole role = level == 1   ? FontRole::chatHeading1
                          : level == 2 ? FontRole::chatHeading2
                          : level == 3 ? FontRole::chatHeading3
                                       : FontRole::chatHeading4;
    return variant(MarkdownStyle::font(role), bold);
}

// Traits are only added: a mask of 0 gives the font back as it is, and a font that is already bold
// stays bold without the bold bit.
QFont variant(const QFont& font, int mask)
{
    // Qt's family name leaves out weight and slant, so the whole font key goes into the cache key.
    const QString key = font.key() + u'|' + QString::number(mask);
    auto& cache = fontVariantCache();
    if (const auto hit = cache.constFind(key); hit != cache.constEnd())
        return *hit;
    QFont converted = font;
    if (mask & bold)
        converted.setBold(true);
    if (mask & italic)
        converted.setItalic(true);
    cache.insert(key, converted);
    return converted;
}

} // namespace MarkdownAttributed
