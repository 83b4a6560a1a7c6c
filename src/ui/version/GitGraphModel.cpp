/*
 * Turns graph rows into table rows and precomputed drawing data. setContent() places the
 * working-tree row, builds the rendered rows and then has buildGraph() derive dots and edges from
 * them, all within one model reset. Rendered rows, dots and the per-row edge lists share the same
 * row numbers, which the delegate relies on when it asks for one row. data() answers for text,
 * tooltips and screen readers, with the working-tree row handled apart because it holds no commit.
 */
#include "GitGraphModel.h"

#include "ui/kit/AlertText.h"
#include "ui/version/GitLogColumns.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace GitGraphLayout;

namespace {

// Points in different lanes are joined by an S-curve whose control points sit at half height, so
// it leaves and arrives vertically. From (10, 12) to (26, 60) they are (10, 36) and (26, 36).
QPainterPath link(QPointF from, QPointF to)
{
    QPainterPath path(from);
    if (std::abs(from.x() - to.x()) < 0.5) {
        path.lineTo(to);
    } else {
        const double midY = (from.y() + to.y()) / 2;
        path.cubicTo(QPointF(from.x(), midY), QPointF(to.x(), midY), to);
    }
    return path;
}

} // namespace

GitGraphModel::GitGraphModel(QObject* parent) : QAbstractTableModel(parent) {}

void GitGraphModel::setContent(const QList<GitStatusReader::GraphRow>& rows, int uncommittedCount)
{
    // The rows and all that is derived from them change together between begin and end, so a view
    // does not read a new row count against old dots.
    beginResetModel();
    m_rows = rows;
    m_uncommitted = uncommittedCount;
    m_placement = workingTreePlacement(rows, uncommittedCount);
    m_rendered = renderRows(rows, m_placement);
    // Qualified because the member graphWidth() hides the layout function of the same name.
    m_graphWidth = GitGraphLayout::graphWidth(rows, m_placement);
    buildGraph();
    endResetModel();
}

void GitGraphModel::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
    // An empty model has no first or last cell to report. Only the date column depends on the
    // zone.
    if (!m_rendered.isEmpty())
        emit dataChanged(index(0, dateColumn), index(rowCount() - 1, dateColumn));
}

void GitGraphModel::buildGraph()
{
    m_edges.clear();
    m_dots.clear();
    // One empty list per rendered row, which addEdge fills with edge numbers.
    m_edgesByRow = QList<QList<int>>(m_rendered.size());
    const QHash<QString, IndexEntry> where = GitGraphLayout::index(m_rendered);
    // Stores the edge once and notes its number in each row from firstRow to lastRow, cut to the
    // existing rows. Numbers stay valid while m_edges grows, where pointers would not.
    auto addEdge = [this](Edge edge, int firstRow, int lastRow) {
        const int id = int(m_edges.size());
        m_edges.append(std::move(edge));
        for (int r = std::max(0, firstRow); r <= lastRow && r < m_edgesByRow.size(); ++r)
            m_edgesByRow[r].append(id);
    };
    // Each pass appends exactly one dot, also on the path that continues early. dot() indexes by
    // row without a check, so skipping one would shift all that follow.
    for (int i = 0; i < m_rendered.size(); ++i) {
        const RenderRow& row = m_rendered[i];
        const QPointF centre(laneX(row.lane), rowCentreY(i));
        if (row.isWorkingTree()) {
            m_dots.append({centre, GitGraphLayout::pendingColor(), true, false});
            // With no commits loaded the lookup finds nothing and the row stays unlinked.
            // Otherwise the edge runs from the bottom of the open circle to the top of HEAD's dot,
            // so no line shows inside the circle.
            if (const auto head = where.constFind(row.headHash); head != where.constEnd()) {
                const QPointF from(centre.x(), centre.y() + kWorkingTreeDotR);
                const QPointF to(laneX(head->lane), rowCentreY(head->row) - kDotR);
                addEdge({link(from, to), GitGraphLayout::pendingColor(), 1}, i, head->row);
            }
            continue;
        }
        const GitStatusReader::GitCommit& commit = row.commit->commit;
        m_dots.append({centre, laneColor(row.lane), false, commit.refs.contains(u"HEAD"_s)});
        for (int k = 0; k < commit.parents.size(); ++k) {
            const auto parent = where.constFind(commit.parents[k]);
            // A parent that is not among the rendered rows gets a half-transparent stub one row
            // long, straight down. It is entered for the next row too; after the last row addEdge
            // drops that entry.
            if (parent == where.constEnd()) {
                QPainterPath stub(centre);
                stub.lineTo(centre.x(), centre.y() + kRowHeight);
                addEdge({stub, laneColor(row.lane), 0.5}, i, i + 1);
                continue;
            }
            const QPointF to(laneX(parent->lane), rowCentreY(parent->row));
            // The line to the first parent keeps the commit's own colour, while further parents of
            // a merge use the colour of the lane they come from.
            const QColor color = laneColor(k == 0 ? row.lane : parent->lane);
            // Sorted with min and max because addEdge expects the upper row first, whichever order
            // the rows are in.
            addEdge({link(centre, to), color, 1}, std::min(i, parent->row), std::max(i, parent->row));
        }
    }
}

// The pointers refer to m_edges and become invalid with the next setContent(). They come in the
// order the edges were added, so later edges are painted over earlier ones.
QList<const GitGraphModel::Edge*> GitGraphModel::edgesThrough(int row) const
{
    QList<const Edge*> out;
    if (row < 0 || row >= m_edgesByRow.size())
        return out;
    for (int id : m_edgesByRow[row])
        out.append(&m_edges[id]);
    return out;
}

// Searches the rows in order and returns the first match; the working-tree row is found by its
// fixed key.
std::optional<int> GitGraphModel::rowOfKey(const QString& key) const
{
    for (int i = 0; i < m_rendered.size(); ++i)
        if (m_rendered[i].key() == key)
            return i;
    return std::nullopt;
}

int GitGraphModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children, as a table model must report.
    return parent.isValid() ? 0 : int(m_rendered.size());
}

int GitGraphModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString GitGraphModel::graphText(const RenderRow& row)
{
    QString text = u"그래프 줄기 "_s + QString::number(row.lane + 1);
    if (!row.commit)
        return text;
    // The total is at least the row's own lane, so lane index 2 with a lane count of 2 reads 3 / 3
    // and not 3 / 2.
    text += u" / "_s + QString::number(std::max(row.commit->laneCount, row.lane + 1));
    if (row.commit->commit.parents.size() > 1)
        text += u", 병합 커밋"_s;
    return text;
}

QVariant GitGraphModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RenderRow& row = m_rendered[index.row()];
    // Answered for every column, since the delegate asks each cell for the key and for whether it
    // belongs to the working-tree row.
    if (role == keyRole)
        return row.key();
    if (role == isWorkingTreeRole)
        return row.isWorkingTree();
    // The graph cell is read by the line its dot sits on, counted from the left.
    if (index.column() == graphColumn && role == Qt::AccessibleTextRole)
        return graphText(row);
    if (row.isWorkingTree()) {
        // The row has no commit yet: its empty cells say so to a screen reader.
        if (role == Qt::AccessibleTextRole) {
            switch (index.column()) {
            case commitColumn:
                return u"커밋 전"_s;
            case authorColumn:
                return u"작성자 없음"_s;
            case dateColumn:
                return u"날짜 없음"_s;
            default:
                break;
            }
        }
        // Only the description cell has text here; the delegate lets that title run across the
        // empty cells beside it.
        if (index.column() != descriptionColumn)
            return {};
        if (role == Qt::DisplayRole)
            return QString::number(m_uncommitted) + u" uncommitted changes"_s;
        if (role == Qt::ToolTipRole)
            return u"눌러서 어떤 파일이 바뀌었는지 아래에서 봅니다"_s;
        return {};
    }
    // Reading the commit is valid only from here on, as working-tree rows have all returned above.
    const GitStatusReader::GitCommit& commit = row.commit->commit;
    if (role == refsRole && index.column() == descriptionColumn)
        return orderedRefs(commit.refs);
    switch (index.column()) {
    case descriptionColumn:
        if (role == Qt::DisplayRole)
            return commit.subject;
        if (role == Qt::ToolTipRole)
            return AlertText::plainToolTip(commit.subject);
        if (role == Qt::AccessibleTextRole) {
            QStringList parts{commit.subject};
            for (const QString& ref : orderedRefs(commit.refs))
                parts.append(u"브랜치 "_s + ref);
            return parts.join(u", "_s);
        }
        if (role == Qt::AccessibleDescriptionRole && !orderedRefs(commit.refs).isEmpty())
            return tokenHint();
        break;
    case commitColumn:
        if (role == Qt::DisplayRole)
            return commit.hash.left(7);
        // The edit role carries the full hash, which the delegate compares with the copied and
        // hovered values.
        if (role == Qt::ToolTipRole || role == Qt::EditRole)
            return commit.hash;
        if (role == Qt::AccessibleTextRole)
            return u"커밋 해시 "_s + commit.hash.left(7);
        if (role == Qt::AccessibleDescriptionRole)
            return tokenHint();
        break;
    case authorColumn:
        if (role == Qt::DisplayRole)
            return GitLogColumns::authorDisplay(commit.author, commit.authorEmail);
        if (role == Qt::ToolTipRole)
            return AlertText::plainToolTip(GitLogColumns::authorHelp(commit.author, commit.authorEmail));
        break;
    case dateColumn:
        if (role == Qt::DisplayRole)
            return GitLogColumns::dateDisplay(commit.timestamp, m_zone);
        break;
    default:
        break;
    }
    return {};
}

QVariant GitGraphModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount_)
        return {};
    // The titles have to stay in the order of the Column enum, because the section number is the
    // index.
    static const QString titles[] = {u"그래프"_s, u"설명"_s, u"커밋"_s, u"작성자"_s, u"날짜"_s};
    return titles[section];
}
