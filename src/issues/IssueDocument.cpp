/*
 * Reads an issue's Markdown into heading, table fields, sections and checkbox progress, and
 * changes single field rows in that text. parse() takes everything but the overall progress from
 * one walk() over the lines; accessors such as status() and blockedBy() then look a field up by
 * its key names and take its raw cell apart. setField() finds its row through the same walk and
 * parses its own result again before returning it. The table and status helpers also serve the
 * board code, which checks its rewritten cells by reading them back.
 */
#include "IssueDocument.h"

#include "IssueStatus.h"

#include <core/text/HorizontalSpace.h>

using namespace Qt::StringLiterals;

namespace {

QString trim(QStringView text)
{
    return HorizontalSpace::trimmed(text).toString();
}

// The form every test is made on: a carriage return before the line feed belongs to the line end.
QStringView testForm(QStringView raw)
{
    return HorizontalSpace::trimmed(raw.endsWith(u'\r') ? raw.chopped(1) : raw);
}

// A lone dash stands for "no value": normalizeValue() reads it as empty, and setField() writes "—"
// for an empty value.
bool isPlaceholder(QStringView s)
{
    return s == u"—" || s == u"–" || s == u"―" || s == u"-";
}

// Accepts number characters of any script, not just 0 to 9. Empty text fails, so "AB-" is no id.
bool allNumbers(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!c.isNumber())
            return false;
    }
    return true;
}

// The length test keeps a single backtick from serving as both ends. Empty backticks do count as
// wrapped, so a status written into them stays quoted.
bool wrappedInBackticks(QStringView s)
{
    return s.size() >= 2 && s.startsWith(u'`') && s.endsWith(u'`');
}

bool equalsAny(const QString& key, const QStringList& names)
{
    for (const QString& name : names) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool startsWithNoteMark(QStringView s)
{
    static constexpr QStringView marks[] = {u"—", u"–", u"-", u"→", u",", u":", u"(", u"·"};
    for (QStringView mark : marks) {
        if (s.startsWith(mark))
            return true;
    }
    return false;
}

QStringView leadingIndent(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && HorizontalSpace::isSpace(line.at(n)))
        ++n;
    return line.left(n);
}

} // namespace

// A field's key must equal one of these names as a whole, ignoring case, unlike the board's prefix
// match. When several fields match, the first in the file wins, whatever the order of names here.
const QStringList& IssueDocument::statusKeys()
{
    static const QStringList keys = {u"상태"_s, u"status"_s, u"state"_s};
    return keys;
}

const QStringList& IssueDocument::milestoneKeys()
{
    static const QStringList keys = {u"마일스톤"_s, u"milestone"_s, u"이정표"_s};
    return keys;
}

const QStringList& IssueDocument::areaKeys()
{
    static const QStringList keys = {u"영역"_s, u"area"_s, u"분야"_s};
    return keys;
}

const QStringList& IssueDocument::priorityKeys()
{
    static const QStringList keys = {u"우선순위"_s, u"우선"_s, u"priority"_s};
    return keys;
}

const QStringList& IssueDocument::estimateKeys()
{
    static const QStringList keys = {u"추정"_s, u"estimate"_s, u"예상"_s, u"규모"_s};
    return keys;
}

const QStringList& IssueDocument::predecessorKeys()
{
    static const QStringList keys = {u"선행"_s, u"depends on"_s, u"blocked by"_s, u"의존"_s};
    return keys;
}

const QStringList& IssueDocument::successorKeys()
{
    static const QStringList keys = {u"후행"_s, u"blocks"_s, u"후속"_s};
    return keys;
}

const QStringList& IssueDocument::recommendedModelKeys()
{
    static const QStringList keys = {u"추천 모델"_s, u"recommended model"_s};
    return keys;
}

const QStringList& IssueDocument::recommendedEffortKeys()
{
    static const QStringList keys = {u"추천 Effort"_s, u"recommended effort"_s};
    return keys;
}

QString IssueDocument::normalizeValue(const QString& text)
{
    // Wrappers come off a view, so a cell of many nested markers costs one pass, not one copy per layer.
    QStringView t = HorizontalSpace::trimmed(text);
    // Repeats until no wrapper comes off, so mixed nesting works: "**`AB-1`**" loses the
    // asterisks, then the backticks, and gives "AB-1".
    for (bool changed = true; changed;) {
        changed = false;
        for (QStringView wrapper : {QStringView(u"**"), QStringView(u"~~")}) {
            const qsizetype w = wrapper.size();
            // Something must remain between the markers, so "****" stays as it is; the backtick
            // test below leaves empty backticks alone in the same way.
            if (t.size() > 2 * w && t.startsWith(wrapper) && t.endsWith(wrapper)) {
                t = HorizontalSpace::trimmed(t.mid(w, t.size() - 2 * w));
                changed = true;
            }
        }
        if (t.size() >= 3 && t.startsWith(u'`') && t.endsWith(u'`')) {
            t = HorizontalSpace::trimmed(t.mid(1, t.size() - 2));
            changed = true;
        }
    }
    // Tested after unwrapping, so a quoted or bold dash counts as empty too.
    if (isPlaceholder(t))
        return {};
    return t.toString();
}

bool IssueDocument::isIDToken(const QString& text)
{
    // The last dash splits the token, so the prefix may hold dashes itself: "WEB-UI-12" passes,
    // while "-5" and "AB-1a" do not.
    const qsizetype dash = text.lastIndexOf(u'-');
    if (dash <= 0)
        return false;
    if (!allNumbers(QStringView(text).mid(dash + 1)))
        return false;
    for (QChar c : QStringView(text).left(dash)) {
        if (c.isSpace())
            return false;
    }
    return true;
}

QStringList IssueDocument::tableCells(const QString& line)
{
    QStringView s(line);
    if (s.startsWith(u'|'))
        s = s.mid(1);
    // The outer pipes are optional, but an escaped one at the end is text of the last cell and
    // must stay.
    if (s.endsWith(u'|') && !s.endsWith(u"\\|"))
        s.chop(1);
    // A "|" escaped with a backslash or inside a code span belongs to the cell's text.
    QStringList cells;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == u'\\') {
            // Steps over the escaped character as well; the backslash remains in the cell's text.
            // A backslash at the very end takes i past the size, which just ends the loop.
            i += 2;
        } else if (c == u'`') {
            qsizetype run = 0;
            while (i + run < s.size() && s.at(i + run) == u'`')
                ++run;
            // The span closes at the next run of exactly the same length; without one the backticks are text.
            qsizetype j = i + run;
            qsizetype close = -1;
            while (j < s.size()) {
                if (s.at(j) != u'`') {
                    ++j;
                    continue;
                }
                qsizetype other = 0;
                while (j + other < s.size() && s.at(j + other) == u'`')
                    ++other;
                if (other == run) {
                    close = j + other;
                    break;
                }
                j += other;
            }
            // Without a closing run only the opening backticks are skipped, so pipes after them
            // still split. "`a|b` | c" gives two cells, "`a|b`" and "c".
            i = close < 0 ? i + run : close;
        } else if (c == u'|') {
            cells.append(trim(s.mid(start, i - start)));
            start = ++i;
        } else {
            ++i;
        }
    }
    // The text after the last pipe is a cell even when empty, so an empty line gives one empty
    // cell.
    cells.append(trim(s.mid(start)));
    return cells;
}

bool IssueDocument::isSeparatorRow(const QString& line)
{
    const QStringList cells = tableCells(line);
    if (cells.isEmpty())
        return false;
    for (const QString& cell : cells) {
        // One dash per cell is enough: "| - | - |" is a separator, while "| — | — |" is an
        // ordinary row.
        if (cell.isEmpty() || !cell.contains(u'-'))
            return false;
        for (QChar c : cell) {
            if (c != u'-' && c != u':')
                return false;
        }
    }
    return true;
}

IssueDocument::Heading IssueDocument::splitHeading(const QString& heading)
{
    // The list order decides, not the position in the heading: "AB-1 · Fix: login" splits at the
    // dot into "AB-1" and "Fix: login". What stands left of the separator becomes the id without a
    // token test. If either side is empty, the next separator is tried.
    static constexpr QStringView separators[] = {u" · ", u" — ", u" – ", u": "};
    for (QStringView separator : separators) {
        const qsizetype at = heading.indexOf(separator);
        if (at < 0)
            continue;
        const QString left = trim(QStringView(heading).left(at));
        const QString right = trim(QStringView(heading).mid(at + separator.size()));
        if (!left.isEmpty() && !right.isEmpty())
            return {normalizeValue(left), right};
    }
    const QString t = trim(heading);
    qsizetype end = 0;
    while (end < t.size() && t.at(end) != u' ')
        ++end;
    const QString first = t.left(end);
    // With no separator, only an id token as first word is split off: "AB-1 Fix login" gives both
    // parts, and "AB-1" alone serves as id and title. Any other heading has an empty id, which
    // makes parse() turn to the file name.
    if (!first.isEmpty() && isIDToken(first)) {
        const QString rest = trim(QStringView(t).mid(end));
        return {first, rest.isEmpty() ? first : rest};
    }
    return {QString(), t};
}

std::optional<QString> IssueDocument::leadingID(const QString& text)
{
    // "AB-12-login" gives "AB-12". The number must be the second piece, so "WEB-UI-12" gives
    // nullopt here and parse() uses the whole stem instead.
    const QList<QStringView> pieces = QStringView(text).split(u'-');
    if (pieces.size() < 2 || pieces[0].isEmpty() || !allNumbers(pieces[1]))
        return std::nullopt;
    return pieces[0].toString() + u'-' + pieces[1].toString();
}

// Turns "[AB-1](docs/ab-1.md)" into "AB-1" before refDetails() splits the cell, as the slash in
// the target would otherwise cut the reference apart. Links whose text is no id token are copied
// whole.
QString IssueDocument::unwrappingIDLinks(const QString& text)
{
    if (!text.contains(u"]("))
        return text;
    QString out;
    out.reserve(text.size());
    // Stands for "not found". Being past every index, it also keeps a failed search from being
    // repeated.
    const qsizetype none = text.size();
    // The first "]" after an opening "[" and the first ")" after it are the same for every "[" before
    // them, so each is searched once: a cell full of "[" stays linear.
    qsizetype close = -1;
    qsizetype end = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == u'[') {
            if (close <= i) {
                close = text.indexOf(u']', i + 1);
                if (close < 0)
                    close = none;
            }
            if (close + 1 < text.size() && text.at(close + 1) == u'(') {
                if (end <= close + 1) {
                    end = text.indexOf(u')', close + 2);
                    if (end < 0)
                        end = none;
                }
                if (end < none) {
                    const QString linkText = text.mid(i + 1, close - i - 1);
                    out += isIDToken(normalizeValue(linkText)) ? linkText : text.mid(i, end - i + 1);
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

// Takes backticks off either end even without a partner. Splitting "`AB-1, AB-2`" leaves "`AB-1"
// and "AB-2`", which normalizeValue() cannot unwrap.
QString IssueDocument::strippingStrayBackticks(const QString& text)
{
    QStringView s(text);
    while (s.startsWith(u'`'))
        s = s.mid(1);
    while (s.endsWith(u'`'))
        s.chop(1);
    return trim(s);
}

// The strike must open the text but may close before its end, so "~~AB-1~~ done" counts. It needs
// the text before normalizeValue(), which removes the tildes.
bool IssueDocument::isStruck(const QString& text)
{
    const QString s = strippingStrayBackticks(trim(text));
    return s.startsWith(u"~~") && s.indexOf(u"~~", 2) >= 0;
}

QList<IssueDocument::Ref> IssueDocument::refDetails(const std::optional<QString>& cell)
{
    QList<Ref> refs;
    if (!cell || cell->isEmpty())
        return refs;
    const QString unwrapped = unwrappingIDLinks(*cell);
    qsizetype start = 0;
    // Runs one step past the last character so that the final piece is handled without a separator
    // after it.
    for (qsizetype i = 0; i <= unwrapped.size(); ++i) {
        if (i < unwrapped.size()) {
            const QChar c = unwrapped.at(i);
            if (c != u',' && c != u'·' && c != u'/')
                continue;
        }
        const QString piece = unwrapped.mid(start, i - start);
        start = i + 1;
        const QString t = trim(piece);
        // The piece is kept in two forms: v, cleaned, for the id, and t, with its marks, for the
        // strike test. Empty pieces and placeholders are dropped.
        const QString v = strippingStrayBackticks(normalizeValue(piece));
        if (v.isEmpty())
            continue;
        if (isIDToken(v)) {
            refs.append({v, isStruck(t)});
            continue;
        }
        // A note after the id is cut off, so "AB-1 (login first)" refers to "AB-1". Text with no
        // leading id stays as a reference in full, and callers must expect ids that are no tokens.
        qsizetype end = 0;
        while (end < t.size() && t.at(end) != u' ')
            ++end;
        const QString word = t.left(end);
        const QString normalizedWord = strippingStrayBackticks(normalizeValue(word));
        if (isIDToken(normalizedWord))
            refs.append({normalizedWord, isStruck(word)});
        else
            refs.append({v, isStruck(t)});
    }
    return refs;
}

// In every result, token followed by note is the trimmed cell again, with the space before the
// note kept. rewritten() relies on this to swap the word and leave the rest alone.
IssueDocument::StatusCell IssueDocument::statusCell(const QString& cell)
{
    const QString t = trim(cell);
    if (t.isEmpty())
        return {};
    if (t.startsWith(u'`')) {
        const qsizetype close = t.indexOf(u'`', 1);
        if (close > 0) {
            const QString token = t.left(close + 1);
            // Empty backticks are how a row without status is written: they hold no word.
            return {token, close == 1 ? QString() : normalizeValue(token), t.mid(close + 1)};
        }
    }
    // The whole cell is tried before its first word, so a known status containing a space is not
    // cut in two.
    const QString n = normalizeValue(t);
    if (IssueStatus::parse(n).isKnown())
        return {t, n, {}};
    qsizetype space = 0;
    while (space < t.size() && t.at(space) != u' ' && t.at(space) != u'\t')
        ++space;
    if (space == t.size())
        return {t, n, {}};
    const QString head = t.left(space);
    const QString rest = t.mid(space);
    const QString headWord = normalizeValue(head);
    // An unquoted first word is split off only when it is a known status and a note mark follows.
    // Otherwise the full text is the word, so a sentence that merely begins with a status is not
    // shortened.
    if (IssueStatus::parse(headWord).isKnown() && startsWithNoteMark(HorizontalSpace::trimmed(rest)))
        return {head, headWord, rest};
    return {t, n, {}};
}

// Keeps the quoting and the note: "`open` — waiting" given "done" becomes "`done` — waiting".
QString IssueDocument::StatusCell::rewritten(const QString& newWord) const
{
    // Without a word, a bare note would be read as the status itself; empty backticks keep its place.
    if (wrappedInBackticks(token) || (newWord.isEmpty() && !note.isEmpty()))
        return u'`' + newWord + u'`' + note;
    return newWord + note;
}

namespace {

// A table row of exactly two cells, key and value as written. The line is an index into the list
// given to walk(), which setField() uses to address the same row.
struct FieldRow {
    qsizetype line = 0;
    QStringList cells;
};

// The reader's one pass over the lines. The edits find their rows through it too, so a row they change
// is always the row the reader reads.
struct Walk {
    IssueDocument::Heading heading;
    QList<FieldRow> fields;
    QList<IssueDocument::Section> sections;
    // Set by any table line above the first "## " section, including separators and rows that give
    // no field.
    bool hasMetaTable = false;
};

Walk walk(const QList<QStringView>& lines)
{
    Walk result;
    bool inFence = false;
    bool sectionStarted = false;
    // A two-cell row waits here because the line below decides what it is: a separator row makes
    // it the table's header and drops it, while another row, plain text, a section or the end of
    // the file makes it a field.
    std::optional<FieldRow> pending;
    std::optional<QString> sectionTitle;
    QStringList sectionLines;

    const auto commit = [&] {
        if (pending)
            result.fields.append(*pending);
        pending.reset();
    };
    const auto closeSection = [&] {
        if (sectionTitle)
            result.sections.append({*sectionTitle, MarkdownCheckbox::progress(sectionLines.join(u'\n'))});
        sectionTitle.reset();
        sectionLines.clear();
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView raw = lines[i];
        const QStringView t = testForm(raw);
        if (t.startsWith(u"```")) {
            // Fenced lines still belong to the section's text; they are only kept from being read
            // as headings or table rows.
            if (sectionTitle)
                sectionLines.append(raw.toString());
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            if (sectionTitle)
                sectionLines.append(raw.toString());
            continue;
        }
        // Once a heading is set, later "# " lines are treated as ordinary text.
        if (t.startsWith(u"# ") && result.heading.id.isEmpty() && result.heading.title.isEmpty()) {
            result.heading = IssueDocument::splitHeading(trim(t.mid(2)));
            continue;
        }
        if (t.startsWith(u"## ")) {
            commit();
            closeSection();
            sectionTitle = trim(t.mid(3));
            sectionStarted = true;
            continue;
        }
        // Fields come only from tables above the first section; setField() stops at the same
        // place.
        if (t.startsWith(u'|') && !sectionStarted) {
            result.hasMetaTable = true;
            const QString line = t.toString();
            if (IssueDocument::isSeparatorRow(line)) {
                pending.reset();
            } else {
                // Runs before the cell count is checked, so a row of three cells gives no field
                // itself but still confirms the one above it.
                commit();
                const QStringList cells = IssueDocument::tableCells(line);
                if (cells.size() == 2)
                    pending = FieldRow{i, cells};
            }
            continue;
        }
        if (!sectionStarted)
            commit();
        if (sectionTitle)
            sectionLines.append(raw.toString());
    }
    // A file may end on a table row or inside a section, with no later line to flush them.
    commit();
    closeSection();
    return result;
}

} // namespace

IssueDocument IssueDocument::parse(const QString& markdown, const QString& fileName)
{
    IssueDocument doc;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;

    Walk w = walk(QStringView(markdown).split(u'\n'));
    // The raw cell is kept beside the normalised one because statusCell() and refDetails() need
    // the backticks and strike marks that normalising removes.
    for (const FieldRow& row : std::as_const(w.fields))
        doc.fields.append({normalizeValue(row.cells[0]), normalizeValue(row.cells[1]), row.cells[1]});
    doc.sections = std::move(w.sections);
    doc.hasMetaTable = w.hasMetaTable;
    const Heading& heading = w.heading;

    // The heading comes first, then the number at the start of the file name, then the whole stem.
    // "AB-12-login.md" headed "# Login fails" gets the id "AB-12" and the title "Login fails".
    if (!heading.id.isEmpty())
        doc.id = heading.id;
    else
        doc.id = leadingID(stem).value_or(stem);
    if (!heading.title.isEmpty())
        doc.title = heading.title;
    else if (!heading.id.isEmpty())
        doc.title = heading.id;
    else
        doc.title = stem;
    // Counted over the whole text, so checkboxes above the first section are included, unlike in
    // the sections' own figures.
    doc.progress = MarkdownCheckbox::progress(markdown);
    return doc;
}

std::optional<QString> IssueDocument::value(const QStringList& names) const
{
    for (const Field& field : fields) {
        if (equalsAny(field.key, names)) {
            // The first matching field settles it: when it is empty, a later field with the same
            // key is not consulted.
            if (field.value.isEmpty())
                return std::nullopt;
            return field.value;
        }
    }
    return std::nullopt;
}

// Returns an empty or placeholder cell as it stands, so nullopt means that no such field exists.
// setField() needs that difference when it reads its result back.
std::optional<QString> IssueDocument::rawValue(const QStringList& names) const
{
    for (const Field& field : fields) {
        if (equalsAny(field.key, names))
            return field.rawValue;
    }
    return std::nullopt;
}

// Gives the key as the file spells it, without its wrappers, and not the listed name it matched.
std::optional<QString> IssueDocument::key(const QStringList& names) const
{
    for (const Field& field : fields) {
        if (equalsAny(field.key, names))
            return field.key;
    }
    return std::nullopt;
}

// Struck references are included and duplicates stay; refDetails() is the way to tell struck ones
// apart.
QStringList IssueDocument::blockedBy() const
{
    QStringList ids;
    for (const Ref& ref : refDetails(rawValue(predecessorKeys())))
        ids.append(ref.id);
    return ids;
}

QStringList IssueDocument::blocks() const
{
    QStringList ids;
    for (const Ref& ref : refDetails(rawValue(successorKeys())))
        ids.append(ref.id);
    return ids;
}

IssueDocument::StatusCell IssueDocument::statusCell() const
{
    const std::optional<QString> raw = rawValue(statusKeys());
    return raw ? statusCell(*raw) : StatusCell{};
}

// A missing row, a placeholder and empty backticks all give nullopt.
std::optional<QString> IssueDocument::status() const
{
    const QString word = statusCell().word;
    if (word.isEmpty())
        return std::nullopt;
    return word;
}

std::optional<QString> IssueDocument::statusNote() const
{
    static constexpr QStringView marks[] = {u"—", u"–", u"-", u"→", u",", u":", u"·"};
    const QString cell = statusCell().note;
    QStringView note = HorizontalSpace::trimmed(cell);
    // Several marks in a row come off, so "— → moved" gives "moved". An opening bracket is not in
    // the list, so "(blocked)" keeps its brackets.
    for (bool removed = true; removed && !note.isEmpty();) {
        removed = false;
        for (QStringView mark : marks) {
            if (note.startsWith(mark)) {
                note = HorizontalSpace::trimmed(note.mid(mark.size()));
                removed = true;
                break;
            }
        }
    }
    if (note.isEmpty())
        return std::nullopt;
    return note.toString();
}

QString IssueDocument::restyle(const QString& value, const QString& oldCell)
{
    const QString old = trim(oldCell);
    if (wrappedInBackticks(old))
        return u'`' + value + u'`';
    if (old.startsWith(u"**") && old.endsWith(u"**"))
        return old.size() >= 4 ? u"**"_s + value + u"**"_s : value;
    return value;
}

std::optional<QString> IssueDocument::setField(const QString& markdown, const QString& key,
                                               const QString& value, bool verbatim)
{
    QStringList lines = markdown.split(u'\n');
    bool inFence = false;
    qsizetype lastTable = -1;
    bool backticked = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView t = testForm(lines[i]);
        if (t.startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        if (t.startsWith(u"## "))
            break;
        if (!t.startsWith(u'|'))
            continue;
        // Separator rows count as well, so a table with nothing but a header gets its first row
        // below the separator.
        lastTable = i;
        const QString line = t.toString();
        if (isSeparatorRow(line))
            continue;
        const QStringList cells = tableCells(line);
        if (cells.size() == 2 && wrappedInBackticks(cells[1]))
            backticked = true;
    }
    // An edit needs a table above the first section; none is created here.
    if (lastTable < 0)
        return std::nullopt;

    // The row to change is the first field the reader takes for the key; a table's own header row is
    // none, so a key found only there gets a row of its own.
    qsizetype target = -1;
    {
        // These views point into lines, so they are confined to this block and gone before a line
        // is changed.
        QList<QStringView> views;
        views.reserve(lines.size());
        for (const QString& line : std::as_const(lines))
            views.append(line);
        for (const FieldRow& row : walk(views).fields) {
            if (normalizeValue(row.cells[0]).compare(key, Qt::CaseInsensitive) == 0) {
                target = row.line;
                break;
            }
        }
    }

    QString newValue = value.isEmpty() ? u"—"_s : value;
    // A file with CRLF line ends keeps them on the line written.
    const auto lineEnd = [&](qsizetype i) { return lines[i].endsWith(u'\r') ? u"\r"_s : QString(); };
    if (target >= 0) {
        const QStringList cells = tableCells(testForm(lines[target]).toString());
        // The placeholder is written bare; quoting from the old cell is carried over only to a
        // real value.
        if (!verbatim && !value.isEmpty())
            newValue = restyle(value, cells[1]);
        // The key cell goes back exactly as it was written, so a bold or quoted key keeps its
        // marks.
        lines[target] = leadingIndent(lines[target]).toString() + u"| "_s + cells[0] + u" | "_s + newValue +
                        u" |"_s + lineEnd(target);
    } else {
        // A new row follows the style of the table: one quoted value among the existing two-cell
        // rows is enough to quote this one.
        if (!value.isEmpty() && backticked)
            newValue = u'`' + value + u'`';
        lines.insert(lastTable + 1, leadingIndent(lines[lastTable]).toString() + u"| "_s + key + u" | "_s +
                                        newValue + u" |"_s + lineEnd(lastTable));
    }
    QString result = lines.join(u'\n');

    // A value or key the table cannot hold (a pipe, a line break) would change other cells or rows.
    const IssueDocument edited = parse(result, QString());
    const std::optional<QString> readBack = edited.rawValue({key});
    // Both sides are normalised, so added quoting or the "—" written for an empty value is no
    // difference. An unquoted "a|b" makes the row three cells long, which is no field, and the
    // edit is given up.
    if (!readBack || normalizeValue(*readBack) != normalizeValue(value))
        return std::nullopt;
    return result;
}

QString IssueDocument::appendingRef(const QString& id, const QString& cell)
{
    const QString c = trim(cell);
    // An id already listed, in any letter case and even if struck, leaves the cell exactly as it
    // was passed in.
    for (const Ref& ref : refDetails(c)) {
        if (ref.id.compare(id, Qt::CaseInsensitive) == 0)
            return cell;
    }
    const QString base = normalizeValue(c).isEmpty() ? QString() : c;
    // The cell's own style is continued: "AB-1" becomes "AB-1 · CD-2", a quoted "`AB-1`" becomes
    // "`AB-1` · `CD-2`", and an empty or placeholder cell becomes "`CD-2`". The middle dot is one
    // of the separators refDetails() splits at.
    if (!base.isEmpty() && !base.contains(u'`'))
        return base + u" · "_s + id;
    const QString quoted = u'`' + id + u'`';
    return base.isEmpty() ? quoted : base + u" · "_s + quoted;
}
