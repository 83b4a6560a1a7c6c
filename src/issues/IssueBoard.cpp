/*
 * Reads a Markdown board line by line and builds a row from each table line whose id cell holds an
 * id token. parse() carries the current section title and two headers: a table line waits as the
 * candidate until a separator row promotes it, and the lines below are then read against it by
 * row(). A heading or a line outside a table clears both, so one table's columns do not carry over
 * to the next. Columns are found by name through columnIndex(), while the cleaning of cell text is
 * left to IssueDocument.
 */
#include "IssueBoard.h"

#include "IssueDocument.h"

#include <core/text/HorizontalSpace.h>

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// A missing column, a row too short for it and a placeholder such as "—" all come out as nullopt.
std::optional<QString> cell(const QStringList& cells, std::optional<qsizetype> column)
{
    if (!column || *column >= cells.size())
        return std::nullopt;
    const QString value = IssueDocument::normalizeValue(cells[*column]);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<IssueBoard::Row> row(const QStringList& cells, const QStringList& header,
                                   const QString& milestone)
{
    // A header that names no id column still gives rows, with the ids taken from column 0. The
    // token test below then drops lines such as totals.
    const qsizetype idColumn = IssueBoard::columnIndex(IssueBoard::Columns::id(), header).value_or(0);
    if (idColumn >= cells.size())
        return std::nullopt;
    const IssueBoard::Link idCell = IssueBoard::splitLink(cells[idColumn]);
    const QString id = IssueDocument::normalizeValue(idCell.text);
    if (!IssueDocument::isIDToken(id))
        return std::nullopt;

    IssueBoard::Row result;
    result.id = id;
    const qsizetype titleColumn =
        IssueBoard::columnIndex(IssueBoard::Columns::title(), header).value_or(idColumn + 1);
    // A title may be a link as well, but only its text is kept; the row's link comes from the id
    // cell.
    if (titleColumn < cells.size())
        result.title = IssueDocument::normalizeValue(IssueBoard::splitLink(cells[titleColumn]).text);
    if (result.title.isEmpty())
        result.title = id;
    result.area = cell(cells, IssueBoard::columnIndex(IssueBoard::Columns::area(), header));
    result.priority = cell(cells, IssueBoard::columnIndex(IssueBoard::Columns::priority(), header));
    result.estimate = cell(cells, IssueBoard::columnIndex(IssueBoard::Columns::estimate(), header));
    if (const std::optional<QString> status =
            cell(cells, IssueBoard::columnIndex(IssueBoard::Columns::status(), header))) {
        // A cell like "`done` — shipped" gives just "done", and empty backticks leave the status
        // unset.
        const QString word = IssueDocument::statusCell(*status).word;
        if (!word.isEmpty())
            result.status = word;
    }
    result.link = idCell.target;
    result.milestone = milestone;
    return result;
}

} // namespace

namespace IssueBoard {

namespace Columns {

// Names in these lists must be lower case, because columnIndex() lowers only the header cell.
const QStringList& id()
{
    static const QStringList names = {u"id"_s, u"아이디"_s, u"번호"_s, u"이슈"_s};
    return names;
}

const QStringList& title()
{
    static const QStringList names = {u"제목"_s, u"title"_s, u"이름"_s, u"요약"_s};
    return names;
}

const QStringList& area()
{
    static const QStringList names = {u"영역"_s, u"area"_s, u"분야"_s};
    return names;
}

const QStringList& priority()
{
    static const QStringList names = {u"우선"_s, u"우선순위"_s, u"priority"_s, u"p"_s};
    return names;
}

const QStringList& estimate()
{
    static const QStringList names = {u"추정"_s, u"estimate"_s, u"예상"_s, u"규모"_s};
    return names;
}

// IssueBoardSync also checks a summary table's first header against this list, there by whole
// equality and not by prefix.
const QStringList& status()
{
    static const QStringList names = {u"상태"_s, u"status"_s, u"state"_s};
    return names;
}

} // namespace Columns

std::optional<qsizetype> columnIndex(const QStringList& names, const QStringList& header)
{
    // The header is the outer loop, so the leftmost matching cell wins whatever the order of the
    // names.
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString cell = IssueDocument::normalizeValue(header[i]).toLower();
        for (const QString& name : names) {
            if (cell.startsWith(name))
                return i;
        }
    }
    return std::nullopt;
}

Link splitLink(const QString& cellText)
{
    const QString t = HorizontalSpace::trimmed(cellText).toString();
    // For "[AB-1](ab-1.md)", 15 characters long, close is 5 and targetStart is 7, so the target is
    // the 7 characters before the final ")". That bracket is the cell's last character, so a
    // target with brackets of its own stays whole.
    if (t.startsWith(u'[') && t.endsWith(u')')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0 && close + 1 < t.size() && t.at(close + 1) == u'(') {
            const qsizetype targetStart = close + 2;
            return {HorizontalSpace::trimmed(QStringView(t).mid(1, close - 1)).toString(),
                    HorizontalSpace::trimmed(QStringView(t).mid(targetStart, t.size() - 1 - targetStart))
                        .toString()};
        }
    }
    return {t, std::nullopt};
}

Board parse(const QString& markdown)
{
    Board board;
    QString milestone;
    std::optional<QStringList> header;
    std::optional<QStringList> candidate;
    bool inFence = false;
    QSet<QString> seenMilestones;
    for (QStringView raw : QStringView(markdown).split(u'\n')) {
        const QStringView t = HorizontalSpace::trimmed(raw.endsWith(u'\r') ? raw.chopped(1) : raw);
        // Fences are tested before anything else, so headings and tables inside a code block are
        // not read.
        if (t.startsWith(u"```")) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        if (t.startsWith(u"## ")) {
            milestone = HorizontalSpace::trimmed(t.mid(3)).toString();
            // A repeated title still becomes the current milestone for the rows below; only its
            // second entry in the order is skipped.
            if (!milestone.isEmpty() && !seenMilestones.contains(milestone)) {
                seenMilestones.insert(milestone);
                board.milestoneOrder.append(milestone);
            }
            header.reset();
            candidate.reset();
            continue;
        }
        if (!t.startsWith(u'|')) {
            header.reset();
            candidate.reset();
            continue;
        }
        const QString line = t.toString();
        if (IssueDocument::isSeparatorRow(line)) {
            header = candidate;
            candidate.reset();
            continue;
        }
        const QStringList cells = IssueDocument::tableCells(line);
        if (!header) {
            // Each table line before the separator replaces the candidate, so the line directly
            // above the separator becomes the header.
            candidate = cells;
        } else if (std::optional<Row> r = row(cells, *header, milestone)) {
            board.rows.append(*r);
        }
    }
    return board;
}

} // namespace IssueBoard
