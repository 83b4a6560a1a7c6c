#include "IssueBoardSync.h"

#include "IssueBoard.h"
#include "IssueDocument.h"
#include "IssueGraph.h"
#include "IssueStatus.h"

#include <core/HorizontalSpace.h>

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QStringList& countNames()
{
    static const QStringList names = {u"개수"_s, u"count"_s, u"수"_s, u"건수"_s};
    return names;
}

bool matches(const QString& cell, const QStringList& names)
{
    return std::ranges::any_of(names, [&](const QString& name) { return cell.startsWith(name); });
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

QString cellFor(const IssueBoardSync::Entry& entry, const QString& headerCell)
{
    const QString name = headerName(headerCell);
    using namespace IssueBoard;
    if (matches(name, Columns::id()))
        return u'[' + entry.id + u"]("_s + entry.fileName + u')';
    if (matches(name, Columns::title()))
        return entry.title;
    if (matches(name, Columns::area()))
        return orDash(entry.area);
    if (matches(name, Columns::priority()))
        return orDash(entry.priority);
    if (matches(name, Columns::estimate()))
        return orDash(entry.estimate);
    if (matches(name, Columns::status()))
        return u'`' + entry.status + u'`';
    return u"—"_s;
}

QString row(const IssueBoardSync::Entry& entry, const QStringList& header)
{
    QStringList cells;
    // A "|" inside a title would end its cell and shift the row's later columns.
    for (const QString& headerCell : header)
        cells.append(cellFor(entry, headerCell).replace(u'|', u'/'));
    return u"| "_s + cells.join(u" | "_s) + u" |"_s;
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
    std::optional<QStringList> header;
    std::optional<QStringList> candidate;
    bool summary = false;
    bool inFence = false;
    QSet<QString> seen;
    QHash<QString, Anchor> anchors;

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
            milestone = IssueGraph::milestoneKey(t.mid(3).toString());
            header.reset();
            candidate.reset();
            summary = false;
            continue;
        }
        if (!t.startsWith(u'|')) {
            header.reset();
            candidate.reset();
            summary = false;
            continue;
        }
        const QString line = t.toString();
        if (IssueDocument::isSeparatorRow(line)) {
            header = candidate;
            summary = header && isSummaryHeader(*header);
            candidate.reset();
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

        const qsizetype idColumn = IssueBoard::columnIndex(IssueBoard::Columns::id(), *header).value_or(0);
        if (idColumn >= cells.size())
            continue;
        const QString id = IssueDocument::normalizeValue(IssueBoard::splitLink(cells[idColumn]).text);
        if (!IssueDocument::isIDToken(id))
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
        const std::optional<qsizetype> statusColumn =
            IssueBoard::columnIndex(IssueBoard::Columns::status(), *header);
        if (!statusColumn || *statusColumn >= cells.size())
            continue;
        const IssueDocument::StatusCell cell = IssueDocument::statusCell(cells[*statusColumn]);
        // The empty backticks an added row gets for an issue without status mean no status; read as a
        // word they would be reported as a change at every sync.
        const QString word = cell.word == u"``"_s ? QString() : cell.word;
        if (word.compare(entry.status, Qt::CaseInsensitive) == 0)
            continue;
        result.statusChanges.append({id, word, entry.status});
        cells[*statusColumn] = cell.rewritten(entry.status);
        lines[i] = rebuilt(indent, cells, lineEnd(raw));
    }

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
            const auto anchor = anchors.constFind(IssueGraph::milestoneKey(entry->milestone));
            if (anchor == anchors.constEnd()) {
                result.unplaced.append(entry->id);
                continue;
            }
            insertions.append({anchor->line,
                               anchor->indent + row(*entry, anchor->header) + lineEnd(lines[anchor->line]),
                               entry->id});
        }
        std::ranges::stable_sort(insertions, std::greater{}, &Insertion::after);
        for (const Insertion& insertion : insertions) {
            lines.insert(insertion.after + 1, insertion.text);
            result.added.append(insertion.id);
        }
    }

    result.markdown = (bom ? QString(QChar(0xFEFF)) : QString()) + lines.join(u'\n');
    return result;
}

} // namespace IssueBoardSync
