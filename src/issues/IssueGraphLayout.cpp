#include "IssueGraphLayout.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <span>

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
// and one per lane of an edge in a column, so no strings are built or hashed during the sweeps. Plain
// integers, so reordering a column of hundreds of lanes copies no strings.
struct Slot {
    int id = 0;
    int edge = -1; // lane slots: the index of the edge passing through; -1 for a node slot
    int node = -1; // node slots: the index of the first node with that key
    int left = -1; // lane slots: the one neighbour on each side
    int right = -1;
};

// Neighbour lists of the node slots in one block; a lane has one neighbour on each side and keeps them in
// its slot, so a long relation adds no list entries for the columns it passes.
struct Adjacency {
    QList<int> offsets; // slot s owns targets[offsets[s] .. offsets[s + 1])
    QList<int> targets;

    std::span<const int> of(int slot) const
    {
        return {targets.constData() + offsets[slot], size_t(offsets[slot + 1] - offsets[slot])};
    }
};

Adjacency adjacency(int slotCount, const QList<std::pair<int, int>>& pairs)
{
    Adjacency a;
    a.offsets.fill(0, slotCount + 1);
    int* offsets = a.offsets.data();
    for (const auto& [from, to] : pairs)
        ++offsets[from + 1];
    std::partial_sum(offsets, offsets + slotCount + 1, offsets);
    a.targets.resize(pairs.size());
    QList<int> fill(a.offsets.begin(), a.offsets.end() - 1);
    int* targets = a.targets.data();
    for (const auto& [from, to] : pairs)
        targets[fill[from]++] = to;
    return a;
}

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
    QHash<QString, int> nodeIndexOf; // first node of each key
    QHash<QString, int> slotIDOf;
    for (int i = 0; i < graph.nodes.size(); ++i) {
        const Node& node = graph.nodes[i];
        if (nodeIndexOf.contains(node.key))
            continue;
        depthOf.insert(node.key, node.depth);
        nodeIndexOf.insert(node.key, i);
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
        columns[colOf.value(node.depth)].append({slotIDOf.value(node.key), -1, nodeIndexOf.value(node.key)});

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
        // Neighbours along the edge: node, its lanes column by column, node.
        const int fromSlot = slotIDOf.value(graph.edges[i].from);
        const int toSlot = slotIDOf.value(graph.edges[i].to);
        spans[i] = Span{*fc, *tc, slotCount};
        for (int c = *fc + 1; c < *tc; ++c) {
            const int id = slotCount++;
            columns[c].append({id, i, -1, c == *fc + 1 ? fromSlot : id - 1, c + 1 == *tc ? toSlot : id + 1});
        }
    }

    // The node ends of each spanning edge: its first lane or the other node.
    QList<std::pair<int, int>> leftPairs;
    QList<std::pair<int, int>> rightPairs;
    for (int i = 0; i < graph.edges.size(); ++i) {
        if (!spans[i])
            continue;
        const Span& s = *spans[i];
        const int fromSlot = slotIDOf.value(graph.edges[i].from);
        const int toSlot = slotIDOf.value(graph.edges[i].to);
        const bool direct = s.to == s.from + 1;
        rightPairs.append({fromSlot, direct ? toSlot : s.firstLane});
        leftPairs.append({toSlot, direct ? fromSlot : s.firstLane + (s.to - s.from - 2)});
    }
    const Adjacency left = adjacency(slotCount, leftPairs);
    const Adjacency right = adjacency(slotCount, rightPairs);

    // Cards in key order, then lanes in edge order. Every column got its cards before its lanes, and its
    // lanes in edge order, so only the cards need sorting.
    for (QList<Slot>& column : columns) {
        const auto lanes =
            std::find_if(column.begin(), column.end(), [](const Slot& s) { return s.edge >= 0; });
        std::stable_sort(column.begin(), lanes, [&](const Slot& a, const Slot& b) {
            return graph.nodes[a.node].key < graph.nodes[b.node].key;
        });
    }

    QList<double> position(slotCount, -1);
    QList<std::pair<double, qsizetype>> order;
    QList<Slot> sorted;
    const auto reorder = [&](int c, int neighbour, const Adjacency& map, bool fromLeft) {
        const QList<Slot>& near = columns[neighbour];
        for (qsizetype i = 0; i < near.size(); ++i)
            position[near[i].id] = double(i);
        const QList<Slot>& column = columns[c];
        order.clear();
        for (qsizetype i = 0; i < column.size(); ++i) {
            const Slot& slot = column[i];
            if (slot.edge >= 0) {
                const double at = position[fromLeft ? slot.left : slot.right];
                order.append({at >= 0 ? at : double(i), i});
                continue;
            }
            double sum = 0;
            int count = 0;
            for (int id : map.of(slot.id)) {
                if (position[id] >= 0) {
                    sum += position[id];
                    ++count;
                }
            }
            order.append({count > 0 ? sum / count : double(i), i});
        }
        for (const Slot& slot : near)
            position[slot.id] = -1;
        // The index in the pair makes every key distinct, so this is the stable order by barycentre.
        std::sort(order.begin(), order.end());
        sorted.clear();
        for (const auto& [bary, i] : std::as_const(order))
            sorted.append(column[i]);
        columns[c].swap(sorted);
    };
    if (columnCount > 1) {
        for (int s = 0; s < sweeps; ++s) {
            if (s % 2 == 0) {
                for (int c = 1; c < columnCount; ++c)
                    reorder(c, c - 1, left, true);
            } else {
                for (int c = columnCount - 2; c >= 0; --c)
                    reorder(c, c + 1, right, false);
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
                const Node& node = graph.nodes[slot.node];
                const QRectF frame(x, y, cardWidth, cardHeight);
                result.placements.append({node, c, row, frame});
                if (!frames.contains(node.key))
                    frames.insert(node.key, frame);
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
            link.points.reserve(s.to - s.from + 1);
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
