#pragma once
// The issues without any relation as a kanban board: one column per status that has cards, known statuses
// first in their order, then other words in natural order, then unset.

#include "IssueGraph.h"
#include "IssueStatus.h"

#include <QList>
#include <QString>
#include <optional>

namespace IssueKanban {

struct Column {
    IssueStatus status;
    QList<IssueGraph::Node> cards; // natural order of their ids
    bool operator==(const Column&) const = default;

    // The status word; "(unset)" for unset.
    QString id() const;
};

struct Board {
    QList<Column> columns;
    QList<IssueStatus> emptyKnownStatuses; // known statuses without a column, in their order
    bool operator==(const Board&) const = default;

    // nullopt: the board unchanged; a status: only its column, no empty statuses.
    Board filtered(const std::optional<IssueStatus>& status) const;
    QList<IssueGraph::Node> cards(const IssueStatus& status) const;
    int cardCount() const;
};

Board board(const QList<IssueGraph::Node>& nodes);
// todo 0 ... cancelled 5, every other word 6, unset 7; the issue list orders statuses the same way.
int rank(const IssueStatus& status);

} // namespace IssueKanban
