/*
 * Spreads nodes over one column per status, sorts the cards and then the columns, and last lists
 * the known statuses that got no column. rank() supplies the column order, and words settle ties.
 * The queries on a finished Board find columns by comparing statuses and return copies, so the
 * board itself stays as it was.
 */
#include "IssueKanban.h"

#include "NaturalOrder.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace IssueKanban {

int rank(const IssueStatus& status)
{
    // With no default label, a compiler that checks enum switches can warn here when a kind is
    // added.
    switch (status.kind()) {
    case IssueStatus::Kind::todo:
        return 0;
    case IssueStatus::Kind::doing:
        return 1;
    case IssueStatus::Kind::blocked:
        return 2;
    case IssueStatus::Kind::review:
        return 3;
    case IssueStatus::Kind::done:
        return 4;
    case IssueStatus::Kind::cancelled:
        return 5;
    case IssueStatus::Kind::other:
        return 6;
    case IssueStatus::Kind::unset:
        break;
    }
    return 7;
}

QString Column::id() const
{
    if (status.kind() == IssueStatus::Kind::unset)
        return u"(unset)"_s;
    return status.canonicalWord();
}

Board board(const QList<IssueGraph::Node>& nodes)
{
    Board result;
    for (const IssueGraph::Node& node : nodes) {
        // The same == decides here, in the known-status check and in the queries, so a status has
        // at most one column. The iterator is not used after columns.append(), which may move the
        // elements.
        auto column = std::find_if(result.columns.begin(), result.columns.end(),
                                   [&](const Column& c) { return c.status == node.status; });
        if (column == result.columns.end())
            result.columns.append({node.status, {node}});
        else
            column->cards.append(node);
    }
    for (Column& column : result.columns) {
        std::stable_sort(column.cards.begin(), column.cards.end(),
                         [](const IssueGraph::Node& a, const IssueGraph::Node& b) {
                             return NaturalOrder::less(a.id, b.id);
                         });
    }
    std::stable_sort(result.columns.begin(), result.columns.end(), [](const Column& a, const Column& b) {
        const int ra = rank(a.status);
        const int rb = rank(b.status);
        if (ra != rb)
            return ra < rb;
        // Matters above all for rank 6, which all words of kind `other` share; without it their
        // columns would stand in the order the nodes came.
        return NaturalOrder::less(a.status.word(), b.status.word());
    });
    for (const IssueStatus& status : IssueStatus::knownStatuses()) {
        const bool present = std::any_of(result.columns.begin(), result.columns.end(),
                                         [&](const Column& c) { return c.status == status; });
        if (!present)
            result.emptyKnownStatuses.append(status);
    }
    return result;
}

Board Board::filtered(const std::optional<IssueStatus>& status) const
{
    // A status without a column gives a board with no columns, which differs from the whole board
    // returned for nullopt.
    if (!status)
        return *this;
    Board result;
    for (const Column& column : columns) {
        if (column.status == *status)
            result.columns.append(column);
    }
    return result;
}

QList<IssueGraph::Node> Board::cards(const IssueStatus& status) const
{
    // The first match is enough, as board() makes no second column for a status; no match gives an
    // empty list.
    for (const Column& column : columns) {
        if (column.status == status)
            return column.cards;
    }
    return {};
}

int Board::cardCount() const
{
    int count = 0;
    for (const Column& column : columns)
        count += int(column.cards.size());
    return count;
}

} // namespace IssueKanban
