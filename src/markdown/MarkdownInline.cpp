/*
 * Turns the inline Markdown of one span into a flat list of styled text runs. A single
 * left-to-right scan builds a node tree: plain characters gather in a pending buffer, code spans
 * and autolinks become nodes at once, and emphasis markers and opening brackets go in as text and
 * are also remembered on stacks. A closing bracket that completes a link settles the emphasis
 * inside it first; the remaining emphasis is settled after the scan. Last, the tree is walked and
 * neighbouring pieces of equal style are joined. Syntax that does not complete stays as literal
 * text, and so do HTML tags and entities.
 */
#include "MarkdownInline.h"

#include <QSet>
#include <array>

namespace {

bool isAsciiPunct(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

// Works on one UTF-16 unit at a time, so half of a surrogate pair counts as neither whitespace nor
// punctuation.
bool isUnicodeWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || c.category() == QChar::Separator_Space;
}

bool isUnicodePunct(QChar c)
{
    // QChar::isPunct covers the Unicode punctuation categories but not symbols, so ASCII
    // characters such as + and $ count only because of the first test.
    return isAsciiPunct(c) || c.isPunct();
}

// Narrower than isUnicodeWhitespace: a form feed or a no-break space does not separate the parts
// of a link tail.
bool isLinkWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The inline tree as CommonMark's algorithm builds it: siblings in a linked list, so that the nodes between
// two delimiters can move into a new emphasis node in constant time.
struct Node {
    enum class Type { root, text, code, emphasis, strong, strike, link };
    Type type = Type::text;
    QString text; // text and code
    QString href; // link
    // Indexes into the reader's node vector, -1 for none. Indexes survive the vector's growth,
    // where pointers would not.
    int parent = -1, prev = -1, next = -1, first = -1, last = -1;
};

struct Delimiter {
    QChar ch;
    int node = -1; // the text node holding the run's characters
    int length = 0;
    // Stays fixed while length shrinks with each match, because the multiple-of-three test in
    // processEmphasis needs the run as it was written.
    int origLength = 0;
    bool canOpen = false;
    bool canClose = false;
    // Neighbours on the delimiter stack, which is a linked list threaded through a vector; -1 at
    // either end and after removal.
    int prev = -1, next = -1;
};

struct Bracket {
    int node = -1;      // the text node "["
    // Emphasis inside the link is settled only above this entry. It is still on the stack when the
    // bracket closes, since links completed in between remove only delimiters above it.
    int prevDelim = -1; // the top of the delimiter stack when the bracket was read
    // Cleared once a link has been completed after this bracket; its closing bracket is then
    // literal.
    bool active = true;
    bool image = false; // "![": images are not read, so it never opens a link
};

// Holds the state of one parse. The text is viewed, not copied, so it must outlive the reader, and
// read() is meant to run once: a second call would append the same content to the tree again.
class InlineReader {
public:
    explicit InlineReader(QStringView s) : m_s(s) { m_nodes.push_back(Node{Node::Type::root, {}, {}}); }

    QList<MarkdownInline::Run> read()
    {
        // The order matters: scan leaves unpaired delimiters on the stack, processEmphasis(-1)
        // pairs them over the whole stack, and only then does the tree hold its final styles.
        scan();
        processEmphasis(-1);
        QList<MarkdownInline::Run> out;
        flatten(out);
        return out;
    }

private:
    // Tree editing.
    int newNode(Node::Type type, const QString& text = {})
    {
        Node n;
        n.type = type;
        n.text = text;
        // Growing the vector can move the nodes, so a Node reference must not be kept across this
        // call; the returned index stays valid.
        m_nodes.push_back(n);
        return int(m_nodes.size()) - 1;
    }
    // The node must not be linked anywhere yet, because its old neighbours are not updated.
    void appendChild(int parent, int n)
    {
        Node& p = m_nodes[parent];
        m_nodes[n].parent = parent;
        m_nodes[n].prev = p.last;
        m_nodes[n].next = -1;
        if (p.last >= 0)
            m_nodes[p.last].next = n;
        else
            p.first = n;
        p.last = n;
    }
    // Takes a node out of its parent along with its own children. The node must have a parent, so
    // neither the root nor an already unlinked node may be passed. It stays in the vector, which
    // keeps the other indexes valid.
    void unlink(int n)
    {
        Node& x = m_nodes[n];
        Node& p = m_nodes[x.parent];
        if (x.prev >= 0)
            m_nodes[x.prev].next = x.next;
        else
            p.first = x.next;
        if (x.next >= 0)
            m_nodes[x.next].prev = x.prev;
        else
            p.last = x.prev;
        x.prev = x.next = x.parent = -1;
    }
    void insertAfter(int ref, int n)
    {
        const int parent = m_nodes[ref].parent;
        const int after = m_nodes[ref].next;
        m_nodes[n].parent = parent;
        m_nodes[n].prev = ref;
        m_nodes[n].next = after;
        m_nodes[ref].next = n;
        if (after >= 0)
            m_nodes[after].prev = n;
        else
            m_nodes[parent].last = n;
    }
    // Moves the siblings after `from` and before `to` (-1: to the end) into `container`.
    void moveBetween(int from, int to, int container)
    {
        int n = m_nodes[from].next;
        while (n >= 0 && n != to) {
            // Read before unlink, which clears the node's links and would end the walk after one
            // node.
            const int next = m_nodes[n].next;
            unlink(n);
            appendChild(container, n);
            n = next;
        }
    }

    // Delimiter stack.
    void pushDelimiter(const Delimiter& d)
    {
        m_delims.push_back(d);
        const int i = int(m_delims.size()) - 1;
        m_delims[i].prev = m_lastDelim;
        if (m_lastDelim >= 0)
            m_delims[m_lastDelim].next = i;
        m_lastDelim = i;
    }
    // Takes the run off the stack only; its text node stays in the tree, which is how unmatched
    // markers end up as visible text. The entry must still be on the stack: with both links at -1,
    // a second removal would set m_lastDelim to -1 and lose the whole stack.
    void removeDelimiter(int i)
    {
        Delimiter& d = m_delims[i];
        if (d.prev >= 0)
            m_delims[d.prev].next = d.next;
        if (d.next >= 0)
            m_delims[d.next].prev = d.prev;
        else
            m_lastDelim = d.prev;
        d.prev = d.next = -1;
    }

    // Must run before another node is appended, or the pending text would land behind content that
    // follows it in the source.
    void flushText()
    {
        if (m_pending.isEmpty())
            return;
        appendChild(0, newNode(Node::Type::text, m_pending));
        m_pending.clear();
    }
    // Gives the text a node of its own instead of adding it to the pending buffer, so that a later
    // match can shorten, unlink or insert next to exactly these characters.
    int appendSpecialText(const QString& text)
    {
        flushText();
        const int n = newNode(Node::Type::text, text);
        appendChild(0, n);
        return n;
    }

    // Positions outside the span read as a line feed, so the start and end of the text count as
    // whitespace when a delimiter run is judged.
    QChar charAt(qsizetype i) const { return i >= 0 && i < m_s.size() ? m_s.at(i) : QChar(u'\n'); }

    void scan()
    {
        qsizetype i = 0;
        qsizetype escapedEnd = -1; // just after the last backslash escape
        while (i < m_s.size()) {
            const QChar c = m_s.at(i);
            // A backslash before anything but ASCII punctuation falls through to the last branch
            // and is kept as text.
            if (c == u'\\' && i + 1 < m_s.size() && isAsciiPunct(m_s.at(i + 1))) {
                m_pending += m_s.at(i + 1);
                i += 2;
                escapedEnd = i;
            } else if (c == u'`') {
                i = readCodeSpan(i);
            } else if (c == u'*' || c == u'_' || c == u'~') {
                i = readDelimiterRun(i);
            } else if (c == u'[') {
                // In \![a](b) the escape ends at index 2, where the bracket stands, so the
                // exclamation mark is literal and the bracket can open a link. Without the
                // backslash it marks an image.
                const bool image = i > 0 && m_s.at(i - 1) == u'!' && escapedEnd != i;
                m_brackets.push_back(
                    Bracket{appendSpecialText(QStringLiteral("[")), m_lastDelim, true, image});
                ++i;
            } else if (c == u']') {
                i = readCloseBracket(i);
            } else if (c == u'<') {
                i = readAutolink(i);
            } else {
                m_pending += c;
                ++i;
            }
        }
        flushText();
    }

    qsizetype runEnd(qsizetype i, QChar c) const
    {
        while (i < m_s.size() && m_s.at(i) == c)
            ++i;
        return i;
    }

    // Returns the index after the closing run, or after the opening run when that stays literal.
    // The content comes from the raw source, so backslashes and markers in it are plain
    // characters.
    qsizetype readCodeSpan(qsizetype start)
    {
        const qsizetype open = runEnd(start, u'`');
        const int length = int(open - start);
        qsizetype j = open;
        if (!m_noCloser.contains(length)) {
            while (j < m_s.size()) {
                if (m_s.at(j) != u'`') {
                    ++j;
                    continue;
                }
                const qsizetype end = runEnd(j, u'`');
                // Only a run of exactly the opening length closes the span. In ``a`b`` the single
                // backtick is skipped as content and the result is a`b.
                if (end - j == length) {
                    QString content = m_s.mid(open, j - open).toString();
                    content.replace(u'\n', u' ');
                    const bool allSpaces = content.count(u' ') == content.size();
                    // One space is dropped from each side, so that content can begin or end with a
                    // backtick: `` `a `` gives `a. Content made of spaces alone keeps them all.
                    if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' &&
                        !allSpaces)
                        content = content.mid(1, content.size() - 2);
                    flushText();
                    appendChild(0, newNode(Node::Type::code, content));
                    return end;
                }
                j = end;
            }
            // No later run of this length exists, so later runs of this length need not look again.
            m_noCloser.insert(length);
        }
        m_pending += m_s.mid(start, length);
        return open;
    }

    // Decides from the characters on both sides whether the run may open or close emphasis, then
    // puts it in the tree as text and on the stack. Nothing is paired here.
    qsizetype readDelimiterRun(qsizetype start)
    {
        const QChar c = m_s.at(start);
        const qsizetype end = runEnd(start, c);
        const int length = int(end - start);
        // Only a pair of tildes can strike text, so every tilde run on the stack has length 2.
        if (c == u'~' && length != 2) {
            m_pending += m_s.mid(start, length);
            return end;
        }
        const QChar before = charAt(start - 1);
        const QChar after = charAt(end);
        // The run touches text on its right. Next to punctuation that holds only if whitespace or
        // punctuation stands on the other side; the test for the left side below mirrors this.
        const bool left = !isUnicodeWhitespace(after) &&
                          (!isUnicodePunct(after) || isUnicodeWhitespace(before) || isUnicodePunct(before));
        const bool right = !isUnicodeWhitespace(before) &&
                           (!isUnicodePunct(before) || isUnicodeWhitespace(after) || isUnicodePunct(after));
        Delimiter d;
        d.ch = c;
        d.length = d.origLength = length;
        if (c == u'_') {
            // Underscores inside a word must not style it: in a_b_c both runs touch text on both
            // sides with no punctuation near, so neither may open or close. Asterisks have no such
            // limit.
            d.canOpen = left && (!right || isUnicodePunct(before));
            d.canClose = right && (!left || isUnicodePunct(after));
        } else {
            d.canOpen = left;
            d.canClose = right;
        }
        d.node = appendSpecialText(m_s.mid(start, length).toString());
        pushDelimiter(d);
        return end;
    }

    // Ends the innermost open bracket, as a link if a valid tail follows and as literal text
    // otherwise. Returns the index at which the scan goes on.
    qsizetype readCloseBracket(qsizetype i)
    {
        if (m_brackets.empty()) {
            m_pending += u']';
            return i + 1;
        }
        const Bracket opener = m_brackets.back();
        // Popped even when it cannot form a link, so that each closing bracket is paired with its
        // own opener and not with one further out.
        m_brackets.pop_back();
        QString dest;
        const qsizetype end = opener.active && !opener.image ? linkTail(i + 1, dest) : -1;
        if (end < 0) {
            m_pending += u']';
            return i + 1;
        }
        // The last piece of link text must be in the tree before moveBetween collects what follows
        // the opening bracket.
        flushText();
        // Settling the inner delimiters now also removes them, so none can pair across the link's
        // edge. In *a [b*](c) the second asterisk finds no opener above the bottom and stays text,
        // and so does the first.
        processEmphasis(opener.prevDelim);
        const int link = newNode(Node::Type::link);
        m_nodes[link].href = dest;
        moveBetween(opener.node, -1, link);
        insertAfter(opener.node, link);
        unlink(opener.node);
        // No links inside links. Brackets below an inactive one were deactivated with it, so the walk
        // stops there and each bracket is visited once.
        for (auto b = m_brackets.rbegin(); b != m_brackets.rend() && b->active; ++b)
            b->active = false;
        return end;
    }

    // Reads "(destination "title")" at `p`; returns the index after ")" or -1.
    qsizetype linkTail(qsizetype p, QString& dest) const
    {
        if (p >= m_s.size() || m_s.at(p) != u'(')
            return -1;
        qsizetype q = skipLinkWhitespace(p + 1);
        if (q < m_s.size() && m_s.at(q) == u'<') {
            ++q;
            while (q < m_s.size() && m_s.at(q) != u'>') {
                const QChar c = m_s.at(q);
                if (c == u'\n' || c == u'<')
                    return -1;
                if (c == u'\\' && q + 1 < m_s.size() && isAsciiPunct(m_s.at(q + 1)))
                    ++q;
                // After a backslash escape q already stands on the escaped character, so an
                // escaped > is added here and does not end the loop.
                dest += m_s.at(q++);
            }
            if (q >= m_s.size())
                return -1;
            ++q;
        } else {
            int depth = 0;
            while (q < m_s.size()) {
                const QChar c = m_s.at(q);
                if (c == u'\\' && q + 1 < m_s.size() && isAsciiPunct(m_s.at(q + 1))) {
                    dest += m_s.at(q + 1);
                    q += 2;
                    continue;
                }
                if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                    break;
                // Parentheses in a bare destination must balance, at most 32 deep. In (a(b)c) the
                // inner pair takes depth to 1 and back to 0, and the last one ends the destination
                // a(b)c.
                if (c == u'(' && ++depth > 32)
                    return -1;
                if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                dest += c;
                ++q;
            }
            if (depth != 0)
                return -1;
        }
        const qsizetype afterDest = q;
        q = skipLinkWhitespace(q);
        if (q < m_s.size() && (m_s.at(q) == u'"' || m_s.at(q) == u'\'' || m_s.at(q) == u'(')) {
            // Reached only after a destination in angle brackets, as in <a>"t". A bare one takes
            // the quote in as part of itself, so ("t") has the destination "t", quotes included.
            if (q == afterDest)
                return -1; // a title must be set apart from the destination
            q = titleEnd(q);
            if (q < 0)
                return -1;
            q = skipLinkWhitespace(q);
        }
        if (q >= m_s.size() || m_s.at(q) != u')')
            return -1;
        return q + 1;
    }

    qsizetype skipLinkWhitespace(qsizetype q) const
    {
        while (q < m_s.size() && isLinkWhitespace(m_s.at(q)))
            ++q;
        return q;
    }

    // `q` is at the opening quote or parenthesis; returns the index after the matching close, or
    // -1. Line feeds are allowed, but an unescaped ( inside a parenthesised title is not.
    qsizetype titleEnd(qsizetype q) const
    {
        const QChar open = m_s.at(q);
        const QChar close = open == u'(' ? QChar(u')') : open;
        ++q;
        while (q < m_s.size()) {
            const QChar c = m_s.at(q);
            if (c == u'\\' && q + 1 < m_s.size() && isAsciiPunct(m_s.at(q + 1))) {
                q += 2;
                continue;
            }
            if (c == close)
                return q + 1;
            if (open == u'(' && c == u'(')
                return -1;
            ++q;
        }
        return -1;
    }

    // Both helpers return the index of the closing >. No text can satisfy both, since a URI needs
    // a colon after its scheme and the part of an email address before the @ cannot hold one. On
    // failure only the < is taken as text and the rest is scanned as usual.
    qsizetype readAutolink(qsizetype i)
    {
        qsizetype end = uriAutolinkEnd(i + 1);
        bool isEmail = false;
        if (end < 0) {
            end = emailAutolinkEnd(i + 1);
            isEmail = end >= 0;
        }
        if (end < 0) {
            m_pending += u'<';
            return i + 1;
        }
        flushText();
        const QString target = m_s.mid(i + 1, end - i - 1).toString();
        const int link = newNode(Node::Type::link);
        m_nodes[link].href = isEmail ? QStringLiteral("mailto:") + target : target;
        appendChild(0, link);
        appendChild(link, newNode(Node::Type::text, target));
        return end + 1;
    }

    static bool isAsciiAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
    static bool isAsciiAlnum(QChar c) { return isAsciiAlpha(c) || (c >= u'0' && c <= u'9'); }

    // "scheme:rest" up to ">"; returns the index of ">" or -1.
    qsizetype uriAutolinkEnd(qsizetype q) const
    {
        const qsizetype start = q;
        if (q >= m_s.size() || !isAsciiAlpha(m_s.at(q)))
            return -1;
        ++q;
        while (q < m_s.size() &&
               (isAsciiAlnum(m_s.at(q)) || m_s.at(q) == u'+' || m_s.at(q) == u'.' || m_s.at(q) == u'-'))
            ++q;
        const qsizetype schemeLength = q - start;
        // The scheme has 2 to 32 characters, so <a:b> stays text while <ab:c> becomes a link.
        if (schemeLength < 2 || schemeLength > 32 || q >= m_s.size() || m_s.at(q) != u':')
            return -1;
        for (++q; q < m_s.size(); ++q) {
            const QChar c = m_s.at(q);
            if (c == u'>')
                return q;
            if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'<')
                return -1;
        }
        return -1;
    }

    qsizetype emailAutolinkEnd(qsizetype q) const
    {
        static const QString localExtra = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
        const qsizetype start = q;
        while (q < m_s.size() && (isAsciiAlnum(m_s.at(q)) || localExtra.contains(m_s.at(q))))
            ++q;
        if (q == start || q >= m_s.size() || m_s.at(q) != u'@')
            return -1;
        ++q;
        while (true) { // one label, then "." and another, or ">"
            const qsizetype label = q;
            // The loop stops after 63 characters. A longer label then has neither a dot nor > at q
            // and the address is refused.
            while (q < m_s.size() && (isAsciiAlnum(m_s.at(q)) || m_s.at(q) == u'-') && q - label < 63)
                ++q;
            if (q == label || m_s.at(label) == u'-' || m_s.at(q - 1) == u'-')
                return -1;
            if (q < m_s.size() && m_s.at(q) == u'.') {
                ++q;
                continue;
            }
            return q < m_s.size() && m_s.at(q) == u'>' ? q : -1;
        }
    }

    static int kindIndex(QChar c) { return c == u'*' ? 0 : c == u'_' ? 1 : 2; }

    // CommonMark's "process emphasis" over the delimiters above `stackBottom`.
    void processEmphasis(int stackBottom)
    {
        // For each kind of closer, the entry at which a search can stop, because an earlier one
        // found nothing from there down. This keeps long rows of unmatched markers from being
        // searched again and again.
        std::array<int, 3 * 3 * 2> openersBottom;
        openersBottom.fill(stackBottom);
        int current = stackBottom >= 0 ? m_delims[stackBottom].next : firstDelimiter();
        while (current >= 0) {
            Delimiter& closer = m_delims[current];
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            // The key holds all that a match asks of the closer: character, original length modulo
            // 3 and whether it can also open. A run of four asterisks that can open gives 0 * 6 +
            // 1 * 2 + 1 = 3; the largest key is 17, the array's last index.
            const int key = kindIndex(closer.ch) * 6 + (closer.origLength % 3) * 2 + (closer.canOpen ? 1 : 0);
            int opener = closer.prev;
            bool found = false;
            while (opener >= 0 && opener != stackBottom && opener != openersBottom[key]) {
                const Delimiter& o = m_delims[opener];
                if (o.ch == closer.ch && o.canOpen) {
                    if (closer.ch == u'~') {
                        found = o.length == closer.length;
                    } else {
                        // If either run could both open and close, lengths that add up to a
                        // multiple of three do not match unless both are multiples themselves. In
                        // *foo**bar* the middle run could do both and 1 + 2 = 3, so it is passed
                        // over and the outer asterisks enclose foo**bar.
                        const bool oddMatch = (closer.canOpen || o.canClose) &&
                                              (o.origLength + closer.origLength) % 3 == 0 &&
                                              !(o.origLength % 3 == 0 && closer.origLength % 3 == 0);
                        found = !oddMatch;
                    }
                    if (found)
                        break;
                }
                opener = o.prev;
            }
            if (!found) {
                openersBottom[key] = closer.prev;
                // Read before removeDelimiter, which clears it. A closer that can also open stays
                // on the stack for later closers.
                const int next = closer.next;
                if (!closer.canOpen)
                    removeDelimiter(current);
                current = next;
                continue;
            }
            current = matchPair(opener, current);
        }
        // What is left found no partner. Taking it off the stack leaves its characters in the tree
        // as text.
        while (m_lastDelim >= 0 && m_lastDelim != stackBottom)
            removeDelimiter(m_lastDelim);
    }

    int firstDelimiter() const
    {
        int d = m_lastDelim;
        while (d >= 0 && m_delims[d].prev >= 0)
            d = m_delims[d].prev;
        return d;
    }

    // Wraps the nodes between a matched opener and closer; returns the delimiter to look at next.
    int matchPair(int openerIndex, int closerIndex)
    {
        // These references stay valid because newNode grows only the node vector, and no delimiter
        // is pushed here.
        Delimiter& o = m_delims[openerIndex];
        Delimiter& c = m_delims[closerIndex];
        const int use = c.ch == u'~' ? 2 : (o.length >= 2 && c.length >= 2 ? 2 : 1);
        o.length -= use;
        c.length -= use;
        m_nodes[o.node].text.chop(use);
        m_nodes[c.node].text.remove(0, use);
        const Node::Type type = c.ch == u'~' ? Node::Type::strike
                                : use == 2   ? Node::Type::strong
                                             : Node::Type::emphasis;
        const int wrapper = newNode(type);
        // The wrapper is filled before it is inserted; placed between the runs first, it would be
        // moved into itself.
        moveBetween(o.node, c.node, wrapper);
        insertAfter(o.node, wrapper);
        // Runs between the pair are now inside the wrapper and must not match anything outside it.
        // Each removal moves c.prev one step down until the opener is reached.
        while (c.prev >= 0 && c.prev != openerIndex)
            removeDelimiter(c.prev);
        if (o.length == 0) {
            unlink(o.node);
            removeDelimiter(openerIndex);
        }
        if (c.length == 0) {
            unlink(c.node);
            const int next = c.next;
            removeDelimiter(closerIndex);
            return next;
        }
        return closerIndex;
    }

    // Depth-first over the tree without recursion: emphasis may nest thousands deep in a hostile reply.
    void flatten(QList<MarkdownInline::Run>& out) const
    {
        std::vector<std::pair<int, MarkdownInline::Run>> stack;
        stack.emplace_back(m_nodes[0].first, MarkdownInline::Run{});
        while (!stack.empty()) {
            const int n = stack.back().first;
            if (n < 0) {
                stack.pop_back();
                continue;
            }
            const Node& node = m_nodes[n];
            // Stored before the child level is pushed, since emplace_back may move the entries.
            // The style is copied for the same reason, and so that siblings do not inherit it.
            stack.back().first = node.next;
            MarkdownInline::Run s = stack.back().second;
            switch (node.type) {
            case Node::Type::text:
            case Node::Type::code:
                s.code = node.type == Node::Type::code;
                s.text = node.text;
                append(out, s);
                continue;
            case Node::Type::emphasis:
                s.emphasis = true;
                break;
            case Node::Type::strong:
                s.strong = true;
                break;
            case Node::Type::strike:
                s.strike = true;
                break;
            case Node::Type::link:
                s.link = node.href;
                break;
            case Node::Type::root:
                break;
            }
            stack.emplace_back(node.first, s);
        }
    }

    // Joins a piece to the previous run when all styles and the link are equal, so the separate
    // nodes of a[b come out as one run. Two adjacent links to the same target are joined as well.
    static void append(QList<MarkdownInline::Run>& out, const MarkdownInline::Run& run)
    {
        if (run.text.isEmpty())
            return;
        if (!out.isEmpty()) {
            MarkdownInline::Run& last = out.back();
            if (last.emphasis == run.emphasis && last.strong == run.strong && last.code == run.code &&
                last.strike == run.strike && last.link == run.link) {
                last.text += run.text;
                return;
            }
        }
        out.append(run);
    }

    QStringView m_s;
    std::vector<Node> m_nodes;
    std::vector<Delimiter> m_delims;
    std::vector<Bracket> m_brackets;
    int m_lastDelim = -1;
    // Literal text read so far that has no node yet; escapes are already resolved in it.
    QString m_pending;
    // Backtick run lengths already searched for in vain up to the end of the span.
    QSet<int> m_noCloser;
};

} // namespace

namespace MarkdownInline {

// Each call parses anew with its own reader. An empty span gives an empty list.
QList<Run> runs(QStringView span)
{
    return InlineReader(span).read();
}

// Runs the full parse and drops the styles and link targets: **a** [b](c) gives "a b". Markers
// that matched nothing remain in the text.
QString plain(QStringView span)
{
    QString out;
    for (const Run& run : runs(span))
        out += run.text;
    return out;
}

} // namespace MarkdownInline
