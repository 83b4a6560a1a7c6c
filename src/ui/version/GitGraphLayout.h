#pragma once
// Where the history's rows and lanes go: the working-tree row above HEAD, the rendered rows, the graph's
// width, the row under a point and the order of ref tokens. Pure; the commit graph view draws from it.

#include <git/GitStatusReader.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace GitGraphLayout {

inline constexpr double kRowHeight = 24;
inline constexpr double kLaneWidth = 16;
inline constexpr double kDotR = 4.5;
inline constexpr double kWorkingTreeDotR = 7.0;
inline constexpr double kWorkingTreeLineWidth = 2.5;
inline constexpr double kEdgeWidth = 3.0;

// The grey of the row of uncommitted changes: its dot, its edge to HEAD and its symbol in the detail pane.
inline QColor pendingColor()
{
    return QColor::fromRgbF(0.58f, 0.60f, 0.63f, 1.0f);
}

// The selection key of the row of uncommitted changes.
inline QString workingTreeKey()
{
    return QStringLiteral("working-tree");
}

struct WorkingTreePlacement {
    int insertRow = 0;
    int lane = 0;
    QString headHash;
    bool straight = true;
    bool operator==(const WorkingTreePlacement&) const = default;
};

// One drawn row: a commit, or (without a commit) the working-tree row in `lane` above `headHash`.
struct RenderRow {
    std::optional<GitStatusReader::GraphRow> commit;
    int lane = 0;
    QString headHash;
    bool isWorkingTree() const { return !commit.has_value(); }
    QString key() const { return commit ? commit->commit.hash : workingTreeKey(); }
    bool operator==(const RenderRow&) const = default;
};

struct IndexEntry {
    int row = 0;
    int lane = 0;
};

std::optional<int> headRowIndex(const QList<GitStatusReader::GraphRow>& rows);
bool headLaneBusyAbove(const QList<GitStatusReader::GraphRow>& rows, int headRow);
int spareLane(const QList<GitStatusReader::GraphRow>& rows);
std::optional<WorkingTreePlacement> workingTreePlacement(const QList<GitStatusReader::GraphRow>& rows,
                                                         int uncommittedCount);
double graphWidth(const QList<GitStatusReader::GraphRow>& rows,
                  const std::optional<WorkingTreePlacement>& placement);
std::optional<int> rowIndex(double y, int rowCount);
QStringList orderedRefs(const QStringList& refs);
// A ref name as its token shows it: whole under 29 characters, else 14, "…" and the last 11.
QString refDisplay(const QString& name);
QList<RenderRow> renderRows(const QList<GitStatusReader::GraphRow>& rows,
                            const std::optional<WorkingTreePlacement>& placement);
QHash<QString, IndexEntry> index(const QList<RenderRow>& rendered);
QColor laneColor(int lane);
double laneX(int lane);
double rowCentreY(int row);

} // namespace GitGraphLayout
