#pragma once
// BOARD.md brought in line with the issue files: status cells that disagree are rewritten, summary tables
// recounted and, in the full scope, rows for issues missing from the board inserted after the last issue
// row of their milestone's tables. Never deletes a row or makes a section or table; every other line stays
// as written. Pure: the caller writes the plan's text.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace IssueBoardSync {

// The facts of one issue file.
struct Entry {
    QString id;
    QString title;
    QString status; // empty when the file has none
    QString milestone;
    std::optional<QString> area;
    std::optional<QString> priority;
    std::optional<QString> estimate;
    QString fileName; // link target of an added row
    bool operator==(const Entry&) const = default;
};

// automatic follows a status edit (cells and counts only); full is the board-sync sheet.
enum class Scope { automatic, full };

struct StatusChange {
    QString id;
    QString from;
    QString to;
    bool operator==(const StatusChange&) const = default;
};

struct SummaryChange {
    QString status;
    QString from;
    QString to;
    bool operator==(const SummaryChange&) const = default;
};

struct Plan {
    QString markdown;
    QList<StatusChange> statusChanges;
    QStringList added;
    QStringList unplaced;
    // Of `unplaced`, those whose milestone has a section, but no issue table the sync reads there.
    QStringList unplacedInSection;
    // The headings of the sections whose table lines have no separator row (|---|): no table is read there.
    QStringList tablesWithoutSeparator;
    QList<SummaryChange> summaryChanges;
    QStringList untouchedBacklog; // board rows without an issue file; they stay
    QStringList deferredRows;     // automatic scope: issues missing from the board
    bool operator==(const Plan&) const = default;

    // Status changes, added rows, summary changes and text length joined by "-": the sheet's plan identity.
    QString sheetID() const;
};

Plan plan(const QString& board, const QList<Entry>& entries, Scope scope);

} // namespace IssueBoardSync
