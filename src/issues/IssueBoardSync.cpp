#include "IssueBoardSync.h"

#include "IssueBoard.h"
#include "IssueDocument.h"
#include "IssueGraph.h"
#include "IssueStatus.h"

#include <core/text/HorizontalSpace.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QStringList& countNames()
{
    static const QStringList names = {u"개수"_s, u"count"_s, u"수"_s, u"건수"_s};
    return names;
}

QString headerName(const QString& cell)
{
    return IssueDocument::normalizeValue(cell).toLower();
}

bool countsIssues(const IssueStatus& status, const QList<IssueBoardSync::Entry>& entries)
{
    if (status.kind() != IssueStatus::Kind::other)
        return status.isKnown();
    return std::ranges::any_of(entries, [&](const IssueBoardSync::Entry& entry) {
        return IssueStatus::parse(entry.status) == status;
    });
}

bool isSummaryHeader(const QStringList& header)
{
    return header.size() == 2 && IssueBoard::Columns::status().contains(headerName(header[0])) &&
           countNames().contains(headerName(header[1]));
}

QString orDash(const std::optional<QString>& value)
{
    return value ? *value : u"—"_s;
}

// The columns as the board reader finds them, so an added row is read back as the issue it was written
// for: an id column it does not name is column 0, a title column it does not name the one after the id.
struct HeaderColumns {
    qsizetype id = 0;
    qsizetype title = 1;
    std::optional<qsizetype> area;
    std::optional<qsizetype> priority;
    std::optional<qsizetype> estimate;
    std::optional<qsizetype> status;

    explicit HeaderColumns(const QStringList& header)
    {
        namespace Names = IssueBoard::Columns;
        id = IssueBoard::columnIndex(Names::id(), header).value_or(0);
        title = IssueBoard::columnIndex(Names::title(), header).value_or(id + 1);
        area = IssueBoard::columnIndex(Names::area(), header);
        priority = IssueBoard::columnIndex(Names::priority(), header);
        estimate = IssueBoard::columnIndex(Names::estimate(), header);
        status = IssueBoard::columnIndex(Names::status(), header);
    }
};

QString cellFor(const IssueBoardSync::Entry& entry, const HeaderColumns& columns, qsizetype column)
{
    if (column == columns.id)
        return u'[' + entry.id + u"]("_s + entry.fileName + u')';
    // A named column comes before the title the reader only guesses next to the id.
    if (column == columns.status)
        return u'`' + entry.status + u'`';
    if (column == columns.area)
        return orDash(entry.area);
    if (column == columns.priority)
        return orDash(entry.priority);
    if (column == columns.estimate)
        return orDash(entry.estimate);
    if (column == columns.title)
        return entry.title;
    return u"—"_s;
}

QString row(const IssueBoardSync::Entry& entry, const QStringList& header)
{
    const HeaderColumns columns(header);
    QStringList cells;
    // A "|" inside a title would end its cell and shift the row's later columns, and the next sync would
    // overwrite the misplaced status cell; a line break would split the row.
    for (qsizetype i = 0; i < header.size(); ++i) {
        QString cell = cellFor(entry, columns, i);
        cell.replace(u'|', u'/').replace(u'\n', u' ').replace(u'\r', u' ');
        cells.append(cell);
    }
    return u"| "_s + cells.join(u" | "_s) + u" |"_s;
}

// The id a board row of this header is read as.
QString rowID(const QStringList& cells, const QStringList& header)
{
    const qsizetype idColumn = HeaderColumns(header).id;
    if (idColumn >= cells.size())
        return {};
    const QString id = IssueDocument::normalizeValue(IssueBoard::splitLink(cells[idColumn]).text);
    return IssueDocument::isIDToken(id) ? id : QString();
}

QString indentOf(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && (line.at(n) == u' ' || line.at(n) == u'\t'))
        ++n;
    return line.left(n).toString();
}

// A carriage return before the line feed belongs to the line end and stays there.
QString lineEnd(const QString& line)
{
    return line.endsWith(u'\r') ? u"\r"_s : QString();
}

QString rebuilt(const QString& indent, const QStringList& cells, const QString& end)
{
    return indent + u"| "_s + cells.join(u" | "_s) + u" |"_s + end;
}

struct Anchor {
    qsizetype line = 0;
    QStringList header;
    QString indent;
};

// The section the folder setup writes for issues without a milestone.
QString sectionKey(const QString& title)
{
    const QString key = IssueGraph::milestoneKey(title);
    return key == u"마일스톤 미배정"_s ? QString() : key;
}

// An issue table by its header: one that names its id column, so that a table of number bands or
// notes under a milestone section never receives issue rows.
bool namesIssueRows(const QStringList& header)
{
    return IssueBoard::columnIndex(IssueBoard::Columns::id(), header).has_value();
}

struct Insertion {
    qsizetype after = 0;
    QString text;
    QString id;
};

} // namespace

namespace IssueBoardSync {

QString Plan::sheetID() const
{
    return QString::number(statusChanges.size()) + u'-' + QString::number(added.size()) + u'-' +
           QString::number(summaryChanges.size()) + u'-' + QString::number(markdown.size());
}

Plan plan(const QString& board, const QList<Entry>& entries, Scope scope)
{
    Plan result;
    // A byte-order mark is no part of the first line's text; it is given back in front of the result.
    const bool bom = board.startsWith(QChar(0xFEFF));
    QStringList lines = (bom ? board.mid(1) : board).split(u'\n');

    // When two entries share an id, the first one counts.
    QHash<QString, qsizetype> byID;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString key = entries[i].id.toLower();
        if (!byID.contains(key))
            byID.insert(key, i);
    }

    QString milestone;
    QString heading;
    std::optional<QStringList> header;
    std::optional<QStringList> candidate;
    // Table lines read under the current section before any separator row.
    bool tableWithoutSeparator = false;
    QSet<QString> sections;
    const auto noteTable = [&] {
        if (std::exchange(tableWithoutSeparator, false) && !result.tablesWithoutSeparator.contains(heading))
            result.tablesWithoutSeparator.append(heading);
    };
    bool summary = false;
    bool inFence = false;
    QSet<QString> seen;
    QHash<QString, Anchor> anchors;
    // A milestone's first issue table that has no row yet; its first row goes under the separator.
    QHash<QString, Anchor> emptyTables;

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        const QStringView t =
            HorizontalSpace::trimmed(raw.endsWith(u'\r') ? QStringView(raw).chopped(1) : raw);
        if (t.startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        if (t.startsWith(u"## ")) {
            noteTable();
            heading = HorizontalSpace::trimmed(t.mid(3)).toString();
            milestone = sectionKey(t.mid(3).toString());
            sections.insert(milestone);
            header.reset();
            candidate.reset();
            summary = false;
            continue;
        }
        if (!t.startsWith(u'|')) {
            noteTable();
            header.reset();
            candidate.reset();
            summary = false;
            continue;
        }
        const QString line = t.toString();
        // Lines of a table that never had its separator row: not read as a table, and said so.
        if (!header && candidate && !IssueDocument::isSeparatorRow(line) && !heading.isEmpty())
            tableWithoutSeparator = true;
        if (IssueDocument::isSeparatorRow(line)) {
            tableWithoutSeparator = false;
            // Read through the candidate, not the copy: GCC at -O2 takes the copied optional for
            // uninitialized.
            summary = candidate && isSummaryHeader(*candidate);
            header = std::exchange(candidate, std::nullopt);
            if (header && !summary && namesIssueRows(*header) && !emptyTables.contains(milestone))
                emptyTables.insert(milestone, {i, *header, indentOf(raw)});
            continue;
        }
        QStringList cells = IssueDocument::tableCells(line);
        if (!header) {
            candidate = cells;
            continue;
        }
        const QString indent = indentOf(raw);

        if (summary) {
            if (cells.size() < 2)
                continue;
            const QString status = IssueDocument::normalizeValue(cells[0]);
            if (status.isEmpty())
                continue;
            const IssueStatus wanted = IssueStatus::parse(status);
            // A total or any other row that names no status the issues can have keeps its figure.
            if (!countsIssues(wanted, entries))
                continue;
            const auto count = std::ranges::count_if(
                entries, [&](const Entry& entry) { return IssueStatus::parse(entry.status) == wanted; });
            const QString to = QString::number(count);
            const QString from = IssueDocument::normalizeValue(cells[1]);
            if (from != to) {
                result.summaryChanges.append({status, from, to});
                cells[1] = to;
                lines[i] = rebuilt(indent, cells, lineEnd(raw));
            }
            continue;
        }

        const QString id = rowID(cells, *header);
        if (id.isEmpty())
            continue;
        anchors.insert(milestone, {i, *header, indent});
        // A row whose cells do not line up with its header is not rewritten: its status column is unknown.
        if (cells.size() != header->size()) {
            if (byID.contains(id.toLower()))
                seen.insert(id.toLower());
            else
                result.untouchedBacklog.append(id);
            continue;
        }

        const auto found = byID.constFind(id.toLower());
        if (found == byID.constEnd()) {
            result.untouchedBacklog.append(id);
            continue;
        }
        seen.insert(id.toLower());
        const Entry& entry = entries[*found];
        const HeaderColumns columns(*header);
        // A status column that is also the id column would overwrite the id.
        if (!columns.status || *columns.status >= cells.size() || *columns.status == columns.id)
            continue;
        const IssueDocument::StatusCell cell = IssueDocument::statusCell(cells[*columns.status]);
        if (cell.word.compare(entry.status, Qt::CaseInsensitive) == 0)
            continue;
        const QString rewritten = cell.rewritten(entry.status);
        // A status the cell cannot hold so that it reads back (a stray backtick, a pipe) is left alone
        // rather than rewritten at every sync.
        if (rewritten.contains(u'|') || rewritten.contains(u'\n') ||
            IssueDocument::statusCell(rewritten).word.compare(entry.status, Qt::CaseInsensitive) != 0)
            continue;
        result.statusChanges.append({id, cell.word, entry.status});
        cells[*columns.status] = rewritten;
        lines[i] = rebuilt(indent, cells, lineEnd(raw));
    }

    noteTable();

    QList<const Entry*> missing;
    for (const Entry& entry : entries) {
        if (!seen.contains(entry.id.toLower()))
            missing.append(&entry);
    }

    if (scope == Scope::automatic) {
        for (const Entry* entry : missing)
            result.deferredRows.append(entry->id);
    } else {
        QList<Insertion> insertions;
        for (const Entry* entry : missing) {
            const QString key = IssueGraph::milestoneKey(entry->milestone);
            const Anchor* anchor = anchors.contains(key)       ? &anchors[key]
                                   : emptyTables.contains(key) ? &emptyTables[key]
                                                               : nullptr;
            if (!anchor) {
                result.unplaced.append(entry->id);
                if (sections.contains(key))
                    result.unplacedInSection.append(entry->id);
                continue;
            }
            // A row for an id given twice carries the status of the entry that counts, as its cell is
            // compared with that one at the next sync.
            Entry counted = *entry;
            counted.status = entries[byID.value(entry->id.toLower())].status;
            const QString text = row(counted, anchor->header);
            // An id the reader would not take back from the row would be added again at every sync.
            const QString readBack = rowID(IssueDocument::tableCells(text), anchor->header);
            if (readBack.isEmpty() || readBack.toLower() != entry->id.toLower()) {
                result.unplaced.append(entry->id);
                continue;
            }
            insertions.append(
                {anchor->line, anchor->indent + text + lineEnd(lines[anchor->line]), entry->id});
        }
        // In board order, and in entry order under one anchor: each row goes below the rows inserted
        // before it, so a table's new rows read in the order of their issues.
        std::ranges::stable_sort(insertions, std::less{}, &Insertion::after);
        qsizetype shift = 0;
        for (const Insertion& insertion : insertions) {
            lines.insert(insertion.after + 1 + shift, insertion.text);
            ++shift;
            result.added.append(insertion.id);
        }
    }

    result.markdown = (bom ? QString(QChar(0xFEFF)) : QString()) + lines.join(u'\n');
    return result;
}

} // namespace IssueBoardSync
