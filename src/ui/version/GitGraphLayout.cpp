/*
 * Works out the geometry of the commit graph from plain values, without keeping state.
 * workingTreePlacement() decides where the row of uncommitted changes goes, renderRows() inserts
 * it among the commits, and index() then maps hashes to the resulting rows. That order matters,
 * because inserting the row moves HEAD and all rows after it down by one.
 */
#include "GitGraphLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using GitStatusReader::GraphRow;

namespace GitGraphLayout {

std::optional<int> headRowIndex(const QList<GraphRow>& rows)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].commit.refs.contains(u"HEAD"_s))
            return i;
    return std::nullopt;
}

// Tells whether a straight line down to HEAD would run into something: a row above it sitting in
// its lane or linking to a parent there. With HEAD on row 0 nothing lies above, so the lane is
// free.
bool headLaneBusyAbove(const QList<GraphRow>& rows, int headRow)
{
    if (headRow < 1 || headRow >= rows.size())
        return false;
    const int lane = rows[headRow].lane;
    for (int i = 0; i < headRow; ++i)
        if (rows[i].lane == lane || rows[i].parentLanes.contains(lane))
            return true;
    return false;
}

// Lanes count from 0, so the largest lane count is itself the first lane that no row uses: with at
// most 3 lanes this is lane 3.
int spareLane(const QList<GraphRow>& rows)
{
    if (rows.isEmpty())
        return 1;
    int most = rows.first().laneCount;
    for (const GraphRow& row : rows)
        most = std::max(most, row.laneCount);
    return most;
}

std::optional<WorkingTreePlacement> workingTreePlacement(const QList<GraphRow>& rows, int uncommittedCount)
{
    if (uncommittedCount < 1)
        return std::nullopt;
    const std::optional<int> head = headRowIndex(rows);
    // Before the first commit there are no rows and no HEAD to hang the changes on: they are the only row,
    // linked to nothing. HEAD outside the loaded rows gives no row.
    if (!head)
        return rows.isEmpty() ? std::optional(WorkingTreePlacement{0, 0, {}, true}) : std::nullopt;
    const GraphRow& row = rows[*head];
    // A free lane lets the new row sit directly above HEAD; otherwise it moves to the spare lane
    // and its edge curves back.
    if (!headLaneBusyAbove(rows, *head))
        return WorkingTreePlacement{*head, row.lane, row.commit.hash, true};
    return WorkingTreePlacement{*head, spareLane(rows), row.commit.hash, false};
}

double graphWidth(const QList<GraphRow>& rows, const std::optional<WorkingTreePlacement>& placement)
{
    int lanes = 1;
    if (!rows.isEmpty()) {
        lanes = rows.first().laneCount;
        for (const GraphRow& row : rows)
            lanes = std::max(lanes, row.laneCount);
    }
    // The placement may use the spare lane, one past the widest row: lane 3 needs 4 lanes, giving
    // 16 * 4 + 20 = 84.
    if (placement)
        lanes = std::max(lanes, placement->lane + 1);
    return kLaneWidth * lanes + 20;
}

std::optional<int> rowIndex(double y, int rowCount)
{
    if (!std::isfinite(y) || y < 0)
        return std::nullopt;
    // Range-checked as a double, since converting an out-of-range value to int is undefined. For
    // example, y = 50 gives 2.08 and so row 2.
    const double r = std::trunc(y / kRowHeight);
    if (r >= double(std::numeric_limits<int>::max()) || r >= rowCount)
        return std::nullopt;
    return int(r);
}

QStringList orderedRefs(const QStringList& refs)
{
    QStringList out;
    for (const QString& ref : refs)
        if (ref != u"origin/HEAD"_s)
            out.append(ref);
    auto rank = [](const QString& ref) {
        return ref == u"HEAD"_s ? 0 : ref.startsWith(u"origin/"_s) ? 2 : 1;
    };
    // HEAD first, then local names, then origin/ ones. The stable sort keeps the given order
    // within each group.
    std::stable_sort(out.begin(), out.end(),
                     [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
    return out;
}

QString refDisplay(const QString& name)
{
    if (name.size() < 29)
        return name;
    // A shortened name has 14 + 1 + 11 = 26 characters.
    return name.left(14) + u"…"_s + name.right(11);
}

QList<RenderRow> renderRows(const QList<GraphRow>& rows, const std::optional<WorkingTreePlacement>& placement)
{
    QList<RenderRow> out;
    out.reserve(rows.size() + 1);
    for (const GraphRow& row : rows)
        out.append(RenderRow{row, row.lane, {}});
    if (placement) {
        // The clamp keeps the insertion inside the list; a position equal to its size appends.
        const int at = std::clamp(placement->insertRow, 0, int(out.size()));
        out.insert(at, RenderRow{std::nullopt, placement->lane, placement->headHash});
    }
    return out;
}

// Takes the rendered rows, so the numbers already count the working-tree row, which gets no entry
// itself.
QHash<QString, IndexEntry> index(const QList<RenderRow>& rendered)
{
    QHash<QString, IndexEntry> out;
    out.reserve(rendered.size());
    for (int i = 0; i < rendered.size(); ++i)
        if (rendered[i].commit)
            out.insert(rendered[i].commit->commit.hash, {i, rendered[i].lane});
    return out;
}

QColor laneColor(int lane)
{
    static const QColor palette[6] = {
        QColor::fromRgbF(0.04f, 0.52f, 1.0f),  QColor::fromRgbF(0.75f, 0.35f, 0.95f),
        QColor::fromRgbF(0.19f, 0.82f, 0.35f), QColor::fromRgbF(1.0f, 0.62f, 0.04f),
        QColor::fromRgbF(1.0f, 0.21f, 0.37f),  QColor::fromRgbF(0.39f, 0.82f, 1.0f),
    };
    // Colours repeat after six lanes: lane 7 gets the colour of lane 1.
    return palette[std::abs(lane % 6)];
}

double laneX(int lane)
{
    return 10 + kLaneWidth * lane;
}

double rowCentreY(int row)
{
    return kRowHeight * row + 12;
}

} // namespace GitGraphLayout
