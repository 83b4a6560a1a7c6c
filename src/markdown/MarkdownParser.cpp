/*
 * Turns markdown text into a list of blocks in one forward pass over its lines, and offers two
 * helpers that split text around tables and "~~" pairs. Lines cuts the text into views. A
 * BlockReader walks them with a single index, gathers plain lines as a pending paragraph and
 * flushes that paragraph before it appends another block. Quotes are stripped of one ">" and read
 * again by a nested reader. Views point into the caller's string, so the string and its Lines must
 * outlive the reader.
 */
#include "MarkdownParser.h"

#include <core/text/HorizontalSpace.h>
#include <core/text/MarkdownCheckbox.h>

#include <algorithm>

namespace {

const QStringView fenceMarker = u"```";

using HorizontalSpace::trimmed;

// Adds the vertical characters LF to CR, NEL and the Unicode line and paragraph separators to
// horizontal space. Lines breaks only at LF, so the others can still stand inside a line.
bool isWhitespaceOrNewline(QChar c)
{
    const char16_t u = c.unicode();
    return HorizontalSpace::isSpace(c) || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimmedWithNewlines(const QString& s)
{
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && isWhitespaceOrNewline(s.at(a)))
        ++a;
    // The bound b > a stops at the front index, so an all-blank text gives an empty string, which
    // flushPara() then drops.
    while (b > a && isWhitespaceOrNewline(s.at(b - 1)))
        --b;
    return s.mid(a, b - a);
}

// The text's lines. A line ends at LF; a CR right before the LF belongs to the line end (files edited on
// Windows), and so does a CR at the very end, which a streamed reply may deliver before its LF.
struct Lines {
    // Views into the text given to the constructor, not copies: that text has to stay alive and
    // unchanged.
    QList<QStringView> text;
    QList<qsizetype> start; // offset of each line in the whole text
    explicit Lines(QStringView whole)
    {
        qsizetype from = 0;
        while (true) {
            const qsizetype lf = whole.indexOf(u'\n', from);
            const qsizetype end = lf < 0 ? whole.size() : lf;
            QStringView line = whole.mid(from, end - from);
            if (line.endsWith(u'\r'))
                line.chop(1);
            text.append(line);
            start.append(from);
            // The piece after the last LF is a line too, even when empty: "a\n" gives "a" and "",
            // and an empty text gives one empty line.
            if (lf < 0)
                break;
            from = lf + 1;
        }
    }
    qsizetype size() const { return text.size(); }
    // Every line but the last has its LF, so no later text can change it.
    bool isComplete(qsizetype i) const { return i + 1 < text.size(); }
};

// A line break inside a paragraph is a soft break: it reads as one space, whatever script meets there
// ("M0" + "정하기" gives "M0 정하기"), as in CommonMark.
void softJoinOnto(QString& acc, QStringView line)
{
    if (acc.isEmpty()) {
        acc = line.toString();
        return;
    }
    if (!line.isEmpty())
        acc += u' ';
    acc += line;
}

QString softJoinLines(const QList<QStringView>& lines)
{
    QString acc;
    for (QStringView line : lines)
        softJoinOnto(acc, line);
    return acc;
}

struct Heading {
    int level = 0;
    QString title;
};

// Expects a trimmed line. "## Plan" counts two "#" and gives level 2 with the title "Plan";
// "#tag", a bare "#" and seven "#" are no headings and end up as paragraph text. Trailing "#"
// characters stay in the title.
std::optional<Heading> heading(QStringView t)
{
    if (!t.startsWith(u'#'))
        return std::nullopt;
    qsizetype n = 0;
    while (n < t.size() && t.at(n) == u'#')
        ++n;
    if (n > 6)
        return std::nullopt;
    QStringView rest = t.mid(n);
    if (rest.isEmpty() || rest.front() != u' ')
        return std::nullopt;
    while (!rest.isEmpty() && rest.front() == u' ')
        rest = rest.mid(1);
    return Heading{int(n), rest.toString()};
}

// Three or more of one mark, with spaces allowed between: "- - -" is a rule, while "--" and "-*-"
// are not.
bool isRule(QStringView t)
{
    QChar kind;
    int count = 0;
    for (QChar c : t) {
        if (c == u' ')
            continue;
        if (c != u'-' && c != u'*' && c != u'_')
            return false;
        if (count > 0 && c != kind)
            return false;
        kind = c;
        ++count;
    }
    return count >= 3;
}

// The pipe is required, so a bare "---" stays a rule and never turns the line above it into a
// table header.
bool isTableSeparator(QStringView line)
{
    const QStringView t = trimmed(line);
    if (!t.contains(u'|') || !t.contains(u'-'))
        return false;
    bool any = false;
    for (QChar c : t) {
        if (c == u'|' || c == u':' || c == u' ')
            continue;
        if (c != u'-')
            return false;
        any = true;
    }
    return any;
}

// Drops one outer pipe on each side before splitting: "| a | b |" gives "a" and "b", and "a||b"
// keeps its empty middle cell. A backslash does not protect a pipe.
QStringList splitRow(QStringView line)
{
    QStringView t = trimmed(line);
    if (t.startsWith(u'|'))
        t = t.mid(1);
    if (t.endsWith(u'|'))
        t.chop(1);
    QStringList cells;
    for (QStringView piece : t.split(u'|'))
        cells.append(trimmed(piece).toString());
    return cells;
}

// One or more number characters followed by ". ": "12. x" passes, "1) x" and a trimmed "1." do
// not. Surrogate pairs are joined first so that numbers beyond the 16-bit range count as well.
bool isNumbered(QStringView s)
{
    qsizetype i = 0;
    qsizetype digits = 0;
    while (i < s.size()) {
        char32_t cp = s.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            width = 2;
        }
        if (!QChar::isNumber(cp))
            break;
        i += width;
        ++digits;
    }
    return digits > 0 && s.mid(i).startsWith(u". ");
}

// Expects a trimmed line, so a marker with nothing after it has lost its space and is no item.
bool startsItem(QStringView t)
{
    return t.startsWith(u"- ") || t.startsWith(u"* ") || t.startsWith(u"+ ") || isNumbered(t);
}

// A tab counts as a fixed four columns wherever it stands, not as a jump to the next tab stop: a
// space and a tab give 5.
int leadingWhitespaceWidth(QStringView line)
{
    int width = 0;
    for (QChar c : line) {
        if (c == u' ')
            width += 1;
        else if (c == u'\t')
            width += 4;
        else
            break;
    }
    return width;
}

// Takes the raw line, because the indentation is what ties it to the item above: "  more" goes on
// with the item, "more" starts a paragraph. Lines that look like the start of another block are
// left to the caller.
bool isContinuationLine(QStringView line)
{
    if (line.isEmpty() || (line.front() != u' ' && line.front() != u'\t'))
        return false;
    const QStringView t = trimmed(line);
    if (t.isEmpty())
        return false;
    for (QStringView prefix : {u"- ", u"* ", u"+ ", u"|", u"#", u">"}) {
        if (t.startsWith(prefix))
            return false;
    }
    return !t.startsWith(fenceMarker) && !isNumbered(t);
}

// Asked only about lines without a ">". What is not listed here is a lazy line and stays in the
// quote.
bool endsQuote(QStringView t)
{
    return t.isEmpty() || startsItem(t) || isRule(t) || t.startsWith(u'|') || t.startsWith(u'#') ||
           t.startsWith(fenceMarker);
}

// Quotes nest by recursion; a line of thousands of ">" must not exhaust the stack, so deeper levels stay
// text.
constexpr int maxQuoteDepth = 32;

// Declared ahead because readQuote() recurses through it, while its body needs the complete
// BlockReader.
QList<MarkdownBlock> readBlocks(const QString& text, int depth);

// Reads one text once. Each step consumes at least one line, which is what ends the loop in
// read(), and a block is appended only after the pending paragraph, which keeps source order.
class BlockReader {
public:
    BlockReader(const Lines& lines, MarkdownParser::StreamParse* stream, int depth)
        : m_lines(lines), m_stream(stream), m_depth(depth)
    {}

    QList<MarkdownBlock> read()
    {
        while (m_index < m_lines.size())
            step();
        // The text may end without a blank line, leaving its last paragraph pending.
        flushPara();
        return m_result;
    }

private:
    QStringView line(qsizetype i) const { return m_lines.text.at(i); }

    // The order of the tests decides between overlapping forms. Trimming hides the indentation
    // here, so parseList() measures it again on the raw line.
    void step()
    {
        const QStringView t = trimmed(line(m_index));
        if (t.startsWith(fenceMarker))
            return readFence(t);
        if (t.isEmpty()) {
            // Must come before noteBlankLine(), which counts the blocks in m_result: a paragraph
            // still pending would be missing from the settled ones.
            flushPara();
            noteBlankLine();
            ++m_index;
            return;
        }
        if (const auto h = heading(t)) {
            flushPara();
            m_result.append(MarkdownBlock::heading(h->level, h->title));
            ++m_index;
            return;
        }
        // Tested before items, since "* * *" also begins with "* " and would open a list.
        if (isRule(t)) {
            flushPara();
            m_result.append(MarkdownBlock::rule());
            ++m_index;
            return;
        }
        // Needs the line below as proof; without a separator there, "a | b" is ordinary text.
        // Coming before the item test, it makes "- a | b" above a separator a header row.
        if (t.contains(u'|') && m_index + 1 < m_lines.size() && isTableSeparator(line(m_index + 1)))
            return readTable(t);
        if (startsItem(t)) {
            flushPara();
            m_result.append(MarkdownBlock::list(parseList()));
            return;
        }
        if (t.startsWith(u'>') && m_depth < maxQuoteDepth)
            return readQuote();
        m_para.append(t);
        ++m_index;
    }

    // After a blank line at top level nothing is pending; once the next line is complete, whatever follows
    // is read exactly as if it began a text of its own.
    void noteBlankLine()
    {
        // An unfinished next line can still change an earlier block: after "- a" and a blank line,
        // a lone "-" ends the list, but grown to "- b" it joins it.
        if (!m_stream || !m_lines.isComplete(m_index + 1))
            return;
        if (trimmed(line(m_index + 1)).isEmpty())
            return;
        m_stream->finishedLength = m_lines.start.at(m_index + 1);
        m_stream->finishedBlocks = int(m_result.size());
    }

    // With nothing pending this appends nothing, so callers need not check first.
    void flushPara()
    {
        const QString text = trimmedWithNewlines(softJoinLines(m_para));
        if (!text.isEmpty())
            m_result.append(MarkdownBlock::paragraph(text));
        m_para.clear();
    }

    void readFence(QStringView t)
    {
        flushPara();
        qsizetype n = 0;
        while (n < t.size() && t.at(n) == u'`')
            ++n;
        const QStringView lang = trimmed(t.mid(n));
        QStringList body;
        ++m_index;
        // Body lines are kept raw, indentation included. A fence left open takes the rest of the
        // text, and since its blank lines never reach noteBlankLine(), none of it is marked as
        // settled.
        while (m_index < m_lines.size() && !trimmed(line(m_index)).startsWith(fenceMarker))
            body.append(line(m_index++).toString());
        if (m_index < m_lines.size())
            ++m_index; // the closing line
        m_result.append(MarkdownBlock::code(lang.isEmpty() ? std::nullopt : std::optional(lang.toString()),
                                            body.join(u'\n')));
    }

    // Precondition, checked by step(): the line after the current one is a separator.
    void readTable(QStringView t)
    {
        flushPara();
        const QStringList header = splitRow(t);
        QList<MarkdownBlock::Align> alignments;
        // The colons decide: ":-:" is center, "--:" trailing, ":--" and "---" leading.
        for (const QString& cell : splitRow(line(m_index + 1))) {
            const QString mark = cell.trimmed();
            alignments.append(mark.endsWith(u':') ? (mark.startsWith(u':') ? MarkdownBlock::Align::center
                                                                           : MarkdownBlock::Align::trailing)
                                                  : MarkdownBlock::Align::leading);
        }
        // A table of leading columns only keeps no list: it is the table it always was.
        if (std::ranges::all_of(alignments, [](auto a) { return a == MarkdownBlock::Align::leading; }))
            alignments.clear();
        m_index += 2;
        QList<QStringList> rows;
        while (m_index < m_lines.size()) {
            const QStringView row = trimmed(line(m_index));
            // The first blank or pipe-less line ends the table and is left for step(). Rows keep
            // their own cell count, whatever the header has.
            if (row.isEmpty() || !row.contains(u'|'))
                break;
            rows.append(splitRow(row));
            ++m_index;
        }
        m_result.append(MarkdownBlock::table(header, rows, alignments));
    }

    // Entered with m_index on an item, so the list is never empty.
    QList<MarkdownListItem> parseList()
    {
        QList<MarkdownListItem> items;
        // Indent widths of the open ancestors, strictly increasing. Widths 0, 2, 4, 2 give depths
        // 0, 1, 2, 1: the last one pops 4 and 2, leaving only 0 above it.
        QList<int> indents;
        while (m_index < m_lines.size()) {
            QStringView t = trimmed(line(m_index));
            if (t.isEmpty()) {
                qsizetype next = m_index + 1;
                while (next < m_lines.size() && trimmed(line(next)).isEmpty())
                    ++next;
                // Blank lines stay inside the list only if another item follows. Otherwise m_index
                // still points at the first of them, so step() sees the blank line and can record
                // the settled length.
                if (next >= m_lines.size() || !startsItem(trimmed(line(next))))
                    break;
                m_index = next;
                t = trimmed(line(m_index));
            }
            if (!startsItem(t))
                break;
            const int indent = leadingWhitespaceWidth(line(m_index));
            while (!indents.isEmpty() && indents.back() >= indent)
                indents.removeLast();
            MarkdownListItem item;
            item.depth = int(indents.size());
            indents.append(indent);
            const QString ts = t.toString();
            // The checkbox is tried first; a line it accepts never reaches the bullet test.
            if (const auto box = MarkdownCheckbox::parse(ts)) {
                item.marker = MarkdownListItem::Marker::task(box->checked);
                item.text = box->text;
            } else if (t.startsWith(u"- ") || t.startsWith(u"* ") || t.startsWith(u"+ ")) {
                item.marker = MarkdownListItem::Marker::bullet();
                item.text = t.mid(2).toString();
            } else {
                item.marker = MarkdownListItem::Marker::ordered();
                // isNumbered() guarantees that the first "." closes the number, so "12. x" is cut
                // after index 2 and gives "x". The number itself is not kept.
                item.text = trimmed(t.mid(t.indexOf(u'.') + 1)).toString();
            }
            ++m_index;
            while (m_index < m_lines.size() && isContinuationLine(line(m_index)))
                softJoinOnto(item.text, trimmed(line(m_index++)));
            items.append(item);
        }
        return items;
    }

    // Removes one level of ">" and reads the result as a text of its own: ">> a" becomes "> a",
    // which the nested reader takes as a quote again.
    void readQuote()
    {
        flushPara();
        QStringList collected;
        while (m_index < m_lines.size()) {
            const QStringView t = trimmed(line(m_index));
            if (t.startsWith(u'>')) {
                collected.append(t.mid(t.startsWith(u"> ") ? 2 : 1).toString());
            } else if (endsQuote(t)) {
                break;
            } else {
                collected.append(t.toString()); // a lazy line joins the quoted paragraph
            }
            ++m_index;
        }
        m_result.append(MarkdownBlock::quote(readBlocks(collected.join(u'\n'), m_depth + 1)));
    }

    const Lines& m_lines;
    // Null for nested quotes and for blocks(); then no progress is recorded.
    MarkdownParser::StreamParse* m_stream;
    int m_depth = 0;
    qsizetype m_index = 0;
    QList<MarkdownBlock> m_result;
    QList<QStringView> m_para;
};

QList<MarkdownBlock> readBlocks(const QString& text, int depth)
{
    const Lines lines(text);
    // No stream is passed on: offsets inside a quote's collected text do not match the source.
    return BlockReader(lines, nullptr, depth).read();
}

} // namespace

namespace MarkdownParser {

QList<MarkdownBlock> blocks(const QString& text)
{
    return readBlocks(text, 0);
}

// The reader fills in the finished counts through the pointer while it parses. "a\n\nb\n" gives
// finishedLength 3 and finishedBlocks 1; without the last LF both stay 0.
StreamParse blocksForStream(const QString& text)
{
    const Lines lines(text);
    StreamParse parse;
    parse.blocks = BlockReader(lines, &parse, 0).read();
    return parse;
}

// The LF between two stretches belongs to neither, so joining the stretches with LF restores the
// input.
QList<Stretch> splitAroundTables(const QString& text)
{
    QList<Stretch> result;
    QStringList current;
    const auto close = [&](bool isTable) {
        result.append(Stretch{isTable, current.join(u'\n')});
        current.clear();
    };
    // Lines keep their CR here so that the stretches give back the input exactly.
    const QList<QStringView> raw = QStringView(text).split(u'\n');
    // Used for tests only; what is stored comes from raw.
    const auto content = [&](qsizetype i) {
        QStringView l = raw.at(i);
        return trimmed(l.endsWith(u'\r') ? l.chopped(1) : l);
    };
    bool inFence = false;
    qsizetype i = 0;
    while (i < raw.size()) {
        const QStringView t = content(i);
        if (t.startsWith(fenceMarker)) {
            current.append(raw.at(i++).toString());
            // Keeps table-like lines inside a code fence as text.
            inFence = !inFence;
        } else if (!inFence && t.contains(u'|') && i + 1 < raw.size() && isTableSeparator(content(i + 1))) {
            if (!current.isEmpty())
                close(false);
            current.append(raw.at(i).toString());
            current.append(raw.at(i + 1).toString());
            i += 2;
            while (i < raw.size() && !content(i).isEmpty() && content(i).contains(u'|'))
                current.append(raw.at(i++).toString());
            close(true);
        } else {
            current.append(raw.at(i++).toString());
        }
    }
    // Tests for lines, not characters: an LF after a final table leaves one empty line, which
    // becomes a text stretch of its own.
    if (!current.isEmpty())
        close(false);
    return result;
}

// Pairs the marks from left to right: "a ~~b~~ c" finds them at 2 and 5 and gives "a ", struck "b"
// and " c". A mark without a partner stays in the text.
QList<Segment> strikethroughSegments(const QString& span)
{
    if (!span.contains(u"~~"))
        return {Segment{span, false}};
    QList<Segment> result;
    QStringView rest = span;
    while (true) {
        const qsizetype open = rest.indexOf(u"~~");
        if (open < 0)
            break;
        const qsizetype close = rest.indexOf(u"~~", open + 2);
        if (close < 0)
            break;
        if (open > 0)
            result.append(Segment{rest.left(open).toString(), false});
        if (close > open + 2)
            result.append(Segment{rest.mid(open + 2, close - open - 2).toString(), true});
        rest = rest.mid(close + 2);
    }
    if (!rest.isEmpty())
        result.append(Segment{rest.toString(), false});
    // Only empty pairs, as in "~~~~", leave nothing; the span then comes back whole, so the list
    // is never empty.
    if (result.isEmpty())
        return {Segment{span, false}};
    return result;
}

} // namespace MarkdownParser
