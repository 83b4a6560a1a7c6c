#pragma once
// BOARD.md read into its issue rows and the order of its "## " sections. Rows are found by each table's
// header row; cells that are no id token give no row. Pure string processing without failures.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace IssueBoard {

struct Row {
    QString id;
    QString title; // the id when the title cell is missing or empty
    std::optional<QString> link;
    QString milestone; // title of the "## " section holding the row; empty before the first
    std::optional<QString> area;
    std::optional<QString> priority;
    std::optional<QString> estimate;
    std::optional<QString> status; // the status word as written, not yet parsed
    bool operator==(const Row&) const = default;
};

struct Board {
    QList<Row> rows;
    QStringList milestoneOrder; // distinct non-empty "## " titles, first occurrence only
    bool operator==(const Board&) const = default;
};

struct Link {
    QString text;
    std::optional<QString> target;
    bool operator==(const Link&) const = default;
};

// Header names of the board's columns; a header cell, normalised and lowercased, names a column when it
// equals or starts with one of them.
namespace Columns {
const QStringList& id();
const QStringList& title();
const QStringList& area();
const QStringList& priority();
const QStringList& estimate();
const QStringList& status();
} // namespace Columns

// The first header cell, left to right, that names the column.
std::optional<qsizetype> columnIndex(const QStringList& names, const QStringList& header);

Board parse(const QString& markdown);
// "[text](target)" spanning the whole trimmed cell; any other cell is text alone.
Link splitLink(const QString& cell);

} // namespace IssueBoard
