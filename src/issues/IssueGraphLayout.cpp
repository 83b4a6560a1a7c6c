#include "IssueGraphLayout.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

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
// and one per lane of an edge in a column, so no strings are built or hashed during the sweeps. A lane's id
// is the card slot count plus the index of its point in the layout's point block, so a relation's lanes have
// consecutive ids and a lane writes its point without looking its relation up. Plain integers, so
// reordering a column of hundreds of lanes copies no strings. Every slot is written whole where it is made,
// so the block of all slots is left uninitialised until then.
// A lane has one neighbour on each side and keeps both ids in its slot, so a sweep reads nothing else for it.
struct Slot {
    int id;
    int left;  // lane slots: the id of the neighbour on the left; node slots: ~ the index of the first node
               // with that key
    int right; // lane slots: the id of the neighbour on the right
    int node() const { return ~left; }
};

// Neighbour lists of the node slots in one block; a lane has one neighbour on each side and keeps them in
// its slot, so a long relation adds no list entries for the columns it passes.
struct Adjacency {
    QList<int> offsets; // slot s owns targets[offsets[s] .. offsets[s + 1])
    QList<int> targets;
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
    const int cardSlots = int(slotIDOf.size()); // node slots have the first ids, lanes the ones after
    QList<int> depths;
    for (const Node& node : graph.nodes)
        depths.append(node.depth);
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    QHash<int, int> colOf;
    for (qsizetype i = 0; i < depths.size(); ++i)
        colOf.insert(depths[i], int(i));
    const int columnCount = int(depths.size());

    // An edge drawn left to right; to == from for one that is not.
    struct Span {
        int from = 0;
        int to = 0;
        int firstPoint = -1; // of its link in the point block; -1: not drawn at all
        int fromSlot = 0;
        int toSlot = 0;
        bool drawn() const { return to > from; }
    };
    const auto columnOf = [&](const QString& key) -> std::optional<int> {
        const auto depth = depthOf.constFind(key);
        if (depth == depthOf.constEnd())
            return std::nullopt;
        return colOf.value(*depth);
    };
    // All columns live in one block, each its cards then its lanes in edge order; counting first lets every
    // slot be written in place, so a graph of many long relations makes no growing lists.
    std::vector<int> nodeColumn(size_t(graph.nodes.size()));
    std::vector<int> cardCount(size_t(columnCount), 0);
    std::vector<int> laneCount(size_t(columnCount) + 1, 0);
    for (qsizetype i = 0; i < graph.nodes.size(); ++i) {
        nodeColumn[size_t(i)] = colOf.value(graph.nodes[i].depth);
        ++cardCount[size_t(nodeColumn[size_t(i)])];
    }
    // Every node key has a card, so a relation is drawn when both its keys are nodes.
    std::vector<Span> spans(size_t(graph.edges.size()));
    int pointCount = 0;
    for (qsizetype i = 0; i < graph.edges.size(); ++i) {
        const std::optional<int> fc = columnOf(graph.edges[i].from);
        const std::optional<int> tc = columnOf(graph.edges[i].to);
        if (!fc || !tc)
            continue;
        Span& s = spans[size_t(i)];
        s.firstPoint = pointCount;
        s.fromSlot = slotIDOf.value(graph.edges[i].from);
        s.toSlot = slotIDOf.value(graph.edges[i].to);
        if (*fc >= *tc) {
            pointCount += 2;
            continue;
        }
        s.from = *fc;
        s.to = *tc;
        pointCount += *tc - *fc + 1;
        ++laneCount[size_t(*fc + 1)];
        --laneCount[size_t(*tc)];
    }
    const int slotCount = cardSlots + pointCount; // the link ends' ids stay unused
    std::partial_sum(laneCount.begin(), laneCount.end(), laneCount.begin());
    std::vector<int> start(size_t(columnCount) + 1, 0);
    for (int c = 0; c < columnCount; ++c)
        start[size_t(c) + 1] = start[size_t(c)] + cardCount[size_t(c)] + laneCount[size_t(c)];
    // The slot block and the position table are as long as all lanes together, megabytes for a large
    // folder: each thread keeps its own between calls instead of asking for fresh pages on every layout.
    // A position is stored plus the sweep step's base, which only grows, so entries of earlier steps read
    // as unplaced without being cleared.
    thread_local std::vector<Slot> cellBlock;
    thread_local std::vector<int> positionBlock; // below positionBase between steps
    thread_local int positionBase = 0;
    if (cellBlock.size() < size_t(start.back()))
        cellBlock.resize(size_t(start.back()));
    if (positionBlock.size() < size_t(slotCount))
        positionBlock.resize(size_t(slotCount), -1);
    Slot* const cells = cellBlock.data();
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (qsizetype i = 0; i < graph.nodes.size(); ++i) {
            const QString& key = graph.nodes[i].key;
            cells[size_t(fill[size_t(nodeColumn[size_t(i)])]++)] = {slotIDOf.value(key),
                                                                    ~nodeIndexOf.value(key), 0};
        }
        // A relation's middle lanes neighbour its own lanes; only the first and last reach a card.
        int* const next = fill.data();
        for (const Span& s : spans) {
            if (!s.drawn())
                continue;
            const int firstLane = cardSlots + s.firstPoint + 1;
            const int lastLane = firstLane + (s.to - s.from - 2);
            for (int c = s.from + 1, id = firstLane; c < s.to; ++c, ++id)
                cells[next[c]++] = {id, id == firstLane ? s.fromSlot : id - 1,
                                    id == lastLane ? s.toSlot : id + 1};
        }
    }

    // The node ends of each spanning edge: its first lane or the other node.
    QList<std::pair<int, int>> leftPairs;
    QList<std::pair<int, int>> rightPairs;
    for (const Span& s : spans) {
        if (!s.drawn())
            continue;
        const bool direct = s.to == s.from + 1;
        const int firstLane = cardSlots + s.firstPoint + 1;
        rightPairs.append({s.fromSlot, direct ? s.toSlot : firstLane});
        leftPairs.append({s.toSlot, direct ? s.fromSlot : firstLane + (s.to - s.from - 2)});
    }
    // Only cards look their neighbours up in a list, so the lists cover the card slots alone.
    const Adjacency left = adjacency(cardSlots, leftPairs);
    const Adjacency right = adjacency(cardSlots, rightPairs);

    // Cards in key order, then lanes in edge order. Every column got its cards before its lanes, and its
    // lanes in edge order, so only the cards need sorting.
    for (int c = 0; c < columnCount; ++c) {
        Slot* first = cells + start[size_t(c)];
        std::stable_sort(first, first + cardCount[size_t(c)], [&](const Slot& a, const Slot& b) {
            return graph.nodes[a.node()].key < graph.nodes[b.node()].key;
        });
    }

    // Barycentres are averages of positions in the neighbour column, or a slot's own index where it has no
    // placed neighbour, so all lie in [0, width). A counting sort on their whole part gives buckets whose
    // entries stand in index order already; an insertion sort of each bucket by barycentre then gives the
    // stable order by barycentre in linear time. A lane's key is one neighbour's position, so a bucket
    // holds a lane or two and a few cards at most.
    // Lanes far outnumber cards in a graph of long relations, so the loops below touch plain arrays only and
    // a lane costs a few loads and stores per sweep.
    int widest = 0;
    for (int c = 0; c < columnCount; ++c)
        widest = std::max(widest, start[size_t(c) + 1] - start[size_t(c)]);
    std::vector<double> keyOf(static_cast<size_t>(widest));
    std::vector<double> sortedKey(static_cast<size_t>(widest));
    std::vector<int> bucketEnd(size_t(widest) + 1);
    std::vector<Slot> sorted(static_cast<size_t>(widest));
    const auto reorder = [&](int c, int neighbour, const Adjacency& map, bool fromLeft) {
        int* const at = positionBlock.data();
        const Slot* const near = cells + start[size_t(neighbour)];
        const int nearCount = start[size_t(neighbour) + 1] - start[size_t(neighbour)];
        if (positionBase > std::numeric_limits<int>::max() - nearCount) {
            std::fill(positionBlock.begin(), positionBlock.end(), -1);
            positionBase = 0;
        }
        const int base = positionBase;
        positionBase += nearCount;
        for (int i = 0; i < nearCount; ++i)
            at[near[i].id] = base + i;
        Slot* const column = cells + start[size_t(c)];
        const int count = start[size_t(c) + 1] - start[size_t(c)];
        double* const key = keyOf.data();
        const int* const offsets = map.offsets.constData();
        const int* const targets = map.targets.constData();
        int* const ends = bucketEnd.data();
        const int buckets = std::max(nearCount, count);
        std::fill(ends, ends + buckets + 1, 0);
        for (int i = 0; i < count; ++i) {
            const Slot& slot = column[i];
            double k;
            if (slot.id >= cardSlots) {
                const int p = at[fromLeft ? slot.left : slot.right] - base;
                k = p >= 0 ? p : i;
            } else {
                double sum = 0;
                int placed = 0;
                for (int t = offsets[slot.id], last = offsets[slot.id + 1]; t < last; ++t) {
                    const int p = at[targets[t]] - base;
                    if (p >= 0) {
                        sum += p;
                        ++placed;
                    }
                }
                k = placed > 0 ? sum / placed : i;
            }
            key[i] = k;
            ++ends[int(k) + 1];
        }
        for (int b = 0; b < buckets; ++b)
            ends[b + 1] += ends[b];
        Slot* const out = sorted.data();
        double* const outKey = sortedKey.data();
        for (int i = 0; i < count; ++i) {
            const int to = ends[int(key[i])]++;
            out[to] = column[i];
            outKey[to] = key[i];
        }
        // Each bucket's start has moved on to its end; entries came in index order, so an insertion sort that
        // moves only past larger keys keeps equal keys in index order.
        for (int b = 0, begin = 0; begin < count; ++b) {
            const int end = ends[b];
            for (int j = begin + 1; j < end; ++j) {
                const Slot moving = out[j];
                const double k = outKey[j];
                int h = j;
                for (; h > begin && outKey[h - 1] > k; --h) {
                    out[h] = out[h - 1];
                    outKey[h] = outKey[h - 1];
                }
                out[h] = moving;
                outKey[h] = k;
            }
            begin = end;
        }
        std::copy(out, out + count, column);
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

    // All lines share one block of points, so a layout asks for it once instead of once per relation; lanes
    // write their points straight into it as the columns are placed.
    // The points are written out of order into a block kept between calls, then copied whole into the
    // layout's own list, so the list is neither filled twice nor grown.
    thread_local QList<QPointF> pointBlock;
    if (pointBlock.size() < pointCount)
        pointBlock.resize(pointCount);
    QPointF* const points = pointBlock.data();
    Layout result;
    result.links.reserve(graph.edges.size());
    for (qsizetype i = 0; i < graph.edges.size(); ++i) {
        const Span& s = spans[size_t(i)];
        if (s.firstPoint < 0)
            continue;
        const Edge& edge = graph.edges[i];
        result.links.append(Link{edge.from, edge.to, s.firstPoint, s.drawn() ? s.to - s.from + 1 : 2,
                                 edge.resolved, edge.struck, !s.drawn()});
    }

    // The first card of each key, by its slot id.
    std::vector<QRectF> frameOf(static_cast<size_t>(cardSlots));
    std::vector<char> framed(size_t(cardSlots), 0);
    result.placements.reserve(graph.nodes.size());
    double bottom = margin;
    for (int c = 0; c < columnCount; ++c) {
        const double x = columnX(c);
        const double laneX = x + cardWidth / 2;
        double y = margin;
        int row = 0;
        const Slot* slot = cells + start[size_t(c)];
        const Slot* const last = cells + start[size_t(c) + 1];
        for (; slot != last; ++slot) {
            if (slot->id >= cardSlots) {
                points[slot->id - cardSlots] = QPointF(laneX, y + laneMiddle);
                y += laneHeight;
                continue;
            }
            const Node& node = graph.nodes[slot->node()];
            const QRectF frame(x, y, cardWidth, cardHeight);
            result.placements.append({node, c, row, frame});
            if (!framed[size_t(slot->id)]) {
                framed[size_t(slot->id)] = 1;
                frameOf[size_t(slot->id)] = frame;
            }
            ++row;
            y += rowPitch;
        }
        bottom = std::max(bottom, y);
    }

    for (const Span& s : spans) {
        if (s.firstPoint < 0)
            continue;
        const QRectF& from = frameOf[size_t(s.fromSlot)];
        const QRectF& to = frameOf[size_t(s.toSlot)];
        points[s.firstPoint] = QPointF(from.right(), from.center().y());
        if (s.drawn())
            points[s.firstPoint + s.to - s.from] = QPointF(to.left(), to.center().y());
        else
            points[s.firstPoint + 1] = QPointF(to.right(), to.center().y());
    }

    result.points = QList<QPointF>(pointBlock.cbegin(), pointBlock.cbegin() + pointCount);

    const double width = columnCount * cardWidth + 2 * margin + (columnCount - 1) * (columnPitch - cardWidth);
    const double height = std::max(bottom - (rowPitch - cardHeight), margin) + margin;
    result.size = QSizeF(width, height);
    return result;
}

} // namespace IssueGraph
