#include "IssueGraphLayout.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr double margin = 24;
constexpr double cardWidth = 210;
constexpr double cardHeight = 56;
constexpr double columnPitch = 286;
constexpr double rowPitch = 70;
constexpr double laneHeight = 13;
constexpr double laneMiddle = 6.5;
constexpr int sweeps = 4;

// One entry of a column. Slots are matched across columns by `id`, which stands for the text key of the
// drawing rules ("n:" and the node key, or "l:", the edge index, "@" and the column): one id per node key
// and one per lane of an edge in a column, so no strings are built or hashed during the sweeps.
struct Slot {
    int id = 0;
    int edge = -1; // lane slots: the index of the edge passing through; -1 for a node slot
    QString node;  // node slots: the node key
};

double columnX(int column)
{
    return margin + column * columnPitch;
}

} // namespace

namespace IssueGraph {

Layout layout(const Graph& graph)
{
    if (graph.nodes.isEmpty())
        return {};

    QHash<QString, int> depthOf;
    QHash<QString, const Node*> nodeOf;
    QHash<QString, int> slotIDOf;
    for (const Node& node : graph.nodes) {
        if (nodeOf.contains(node.key))
            continue;
        depthOf.insert(node.key, node.depth);
        nodeOf.insert(node.key, &node);
        slotIDOf.insert(node.key, int(slotIDOf.size()));
    }
    int slotCount = int(slotIDOf.size());
    QList<int> depths;
    for (const Node& node : graph.nodes)
        depths.append(node.depth);
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    QHash<int, int> colOf;
    for (qsizetype i = 0; i < depths.size(); ++i)
        colOf.insert(depths[i], int(i));
    const int columnCount = int(depths.size());

    QList<QList<Slot>> columns(columnCount);
    for (const Node& node : graph.nodes)
        columns[colOf.value(node.depth)].append({slotIDOf.value(node.key), -1, node.key});

    const auto columnOf = [&](const QString& key) -> std::optional<int> {
        const auto depth = depthOf.constFind(key);
        if (depth == depthOf.constEnd())
            return std::nullopt;
        return colOf.value(*depth);
    };
    struct Span {
        int from = 0;
        int to = 0;
        int firstLane = 0; // slot id of the lane in column from + 1
    };
    QList<std::optional<Span>> spans(graph.edges.size());
    for (int i = 0; i < graph.edges.size(); ++i) {
        const std::optional<int> fc = columnOf(graph.edges[i].from);
        const std::optional<int> tc = columnOf(graph.edges[i].to);
        if (!fc || !tc || *fc >= *tc)
            continue;
        spans[i] = Span{*fc, *tc, slotCount};
        for (int c = *fc + 1; c < *tc; ++c)
            columns[c].append({slotCount++, i, {}});
    }

    // Neighbours along each spanning edge: node, its lanes column by column, node.
    QList<QList<int>> left(slotCount);
    QList<QList<int>> right(slotCount);
    for (int i = 0; i < graph.edges.size(); ++i) {
        if (!spans[i])
            continue;
        const Span& s = *spans[i];
        int previous = slotIDOf.value(graph.edges[i].from);
        for (int c = s.from + 1; c <= s.to; ++c) {
            const int next = c < s.to ? s.firstLane + (c - s.from - 1) : slotIDOf.value(graph.edges[i].to);
            left[next].append(previous);
            right[previous].append(next);
            previous = next;
        }
    }

    // Cards in key order, then lanes in edge order.
    for (QList<Slot>& column : columns) {
        std::stable_sort(column.begin(), column.end(), [](const Slot& a, const Slot& b) {
            if ((a.edge < 0) != (b.edge < 0))
                return a.edge < 0;
            return a.edge < 0 ? a.node < b.node : a.edge < b.edge;
        });
    }

    QList<double> position(slotCount, -1);
    const auto reorder = [&](int c, int neighbour, const QList<QList<int>>& map) {
        const QList<Slot>& near = columns[neighbour];
        for (qsizetype i = 0; i < near.size(); ++i)
            position[near[i].id] = double(i);
        QList<std::pair<double, qsizetype>> order;
        order.reserve(columns[c].size());
        for (qsizetype i = 0; i < columns[c].size(); ++i) {
            double sum = 0;
            int count = 0;
            for (int id : map[columns[c][i].id]) {
                if (position[id] >= 0) {
                    sum += position[id];
                    ++count;
                }
            }
            order.append({count > 0 ? sum / count : double(i), i});
        }
        for (const Slot& slot : near)
            position[slot.id] = -1;
        std::stable_sort(order.begin(), order.end());
        QList<Slot> sorted;
        sorted.reserve(order.size());
        for (const auto& [bary, i] : std::as_const(order))
            sorted.append(columns[c][i]);
        columns[c] = sorted;
    };
    if (columnCount > 1) {
        for (int s = 0; s < sweeps; ++s) {
            if (s % 2 == 0) {
                for (int c = 1; c < columnCount; ++c)
                    reorder(c, c - 1, left);
            } else {
                for (int c = columnCount - 2; c >= 0; --c)
                    reorder(c, c + 1, right);
            }
        }
    }

    Layout result;
    QList<double> laneY(slotCount, -1);
    QHash<QString, QRectF> frames;
    double bottom = margin;
    for (int c = 0; c < columnCount; ++c) {
        const double x = columnX(c);
        double y = margin;
        int row = 0;
        for (const Slot& slot : std::as_const(columns[c])) {
            if (slot.edge < 0) {
                if (const Node* node = nodeOf.value(slot.node)) {
                    const QRectF frame(x, y, cardWidth, cardHeight);
                    result.placements.append({*node, c, row, frame});
                    if (!frames.contains(slot.node))
                        frames.insert(slot.node, frame);
                }
                ++row;
                y += rowPitch;
            } else {
                laneY[slot.id] = y + laneMiddle;
                y += laneHeight;
            }
        }
        bottom = std::max(bottom, y);
    }

    for (int i = 0; i < graph.edges.size(); ++i) {
        const Edge& edge = graph.edges[i];
        const auto from = frames.constFind(edge.from);
        const auto to = frames.constFind(edge.to);
        if (from == frames.constEnd() || to == frames.constEnd())
            continue;
        Link link{edge.from, edge.to, {}, edge.resolved, edge.struck, false};
        if (spans[i]) {
            const Span& s = *spans[i];
            link.points.append(QPointF(from->right(), from->center().y()));
            for (int c = s.from + 1; c < s.to; ++c) {
                const double y = laneY[s.firstLane + (c - s.from - 1)];
                link.points.append(QPointF(columnX(c) + cardWidth / 2, y >= 0 ? y : from->center().y()));
            }
            link.points.append(QPointF(to->left(), to->center().y()));
        } else {
            link.points = {QPointF(from->right(), from->center().y()),
                           QPointF(to->right(), to->center().y())};
            link.backward = true;
        }
        result.links.append(link);
    }

    const double width = columnCount * cardWidth + 2 * margin + (columnCount - 1) * (columnPitch - cardWidth);
    const double height = std::max(bottom - (rowPitch - cardHeight), margin) + margin;
    result.size = QSizeF(width, height);
    return result;
}

} // namespace IssueGraph
