#include "IssueGraphLayout.h"

#include <QHash>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr double margin = 24;
constexpr double cardWidth = 210;
constexpr double cardHeight = 56;
constexpr double columnPitch = 286;
constexpr double rowPitch = 70;
constexpr double laneHeight = 13;
constexpr double laneMiddle = 6.5;
constexpr int sweeps = 4;

double columnX(int column)
{
    return margin + column * columnPitch;
}

// The order of a sweep. Every card and every relation's run of lanes is one item. The items of the column a
// sweep step stands on, and the new items of the next column, are kept in one sequence (a treap); a step
// inserts the next column's new items and removes the items that end, so a relation's lanes cost nothing
// per column it passes: a sweep costs the cards and relations, not their lanes.
// A removed item is filed just before the item that followed it, and the items filed before an item come
// before it, later ones first. That gives one order of all items whose restriction to every column is the
// column's order: two items that shared a column kept their order until the first of them was removed.
class LiveOrder {
public:
    void reset(int count)
    {
        nodes.assign(size_t(count) + 1, Node{});
        // Fixed priorities: the shape never changes the result, and a fixed shape keeps timings steady.
        std::uint32_t state = 0x9e3779b9u;
        for (Node& node : nodes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            node.priority = state;
        }
        root = 0;
        filed.assign(size_t(count) + 1, 0);
        nextFiled.assign(size_t(count) + 1, 0);
        slotOf.assign(size_t(count), 0);
        itemOf.assign(size_t(count) + 1, 0);
        freeSlots.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            freeSlots[size_t(i)] = count - i;
    }

    // Tree nodes live in slots, taken and given back as items come and go, so the few dozen nodes of a
    // sequence stay close together in memory; slot 0 is the empty child.
    void insertAfter(int after, int item) // after < 0: at the front
    {
        const int x = freeSlots.back();
        freeSlots.pop_back();
        slotOf[size_t(item)] = x;
        itemOf[size_t(x)] = item;
        if (root == 0) {
            root = x;
            return;
        }
        const int a = after < 0 ? 0 : slotOf[size_t(after)];
        int n = after < 0 ? root : nodes[size_t(a)].right;
        if (after >= 0 && n == 0) {
            nodes[size_t(a)].right = x;
            nodes[size_t(x)].parent = a;
        } else {
            while (nodes[size_t(n)].left != 0)
                n = nodes[size_t(n)].left;
            nodes[size_t(n)].left = x;
            nodes[size_t(x)].parent = n;
        }
        // A new item is not live yet, so no count above it changes; rotations keep the counts right.
        while (nodes[size_t(x)].parent != 0 &&
               nodes[size_t(x)].priority > nodes[size_t(nodes[size_t(x)].parent)].priority)
            rotateUp(x);
    }

    void setLive(int item, bool live)
    {
        const int x = slotOf[size_t(item)];
        Node& node = nodes[size_t(x)];
        if (node.live == int(live))
            return;
        node.live = int(live);
        const int change = live ? 1 : -1;
        for (int n = x, p = node.parent; p != 0; n = p, p = nodes[size_t(p)].parent)
            nodes[size_t(p)].liveLeft += nodes[size_t(p)].left == n ? change : 0;
    }

    // The live items before an item.
    int rank(int item) const
    {
        int n = slotOf[size_t(item)];
        int before = nodes[size_t(n)].liveLeft;
        for (int p = nodes[size_t(n)].parent; p != 0; n = p, p = nodes[size_t(p)].parent) {
            const Node& up = nodes[size_t(p)];
            before += up.right == n ? up.liveLeft + up.live : 0;
        }
        return before;
    }

    // The live item with `before` live items before it; before < the live count.
    int select(int before) const
    {
        int n = root;
        for (;;) {
            const Node& node = nodes[size_t(n)];
            if (before < node.liveLeft) {
                n = node.left;
            } else if (before == node.liveLeft && node.live) {
                return itemOf[size_t(n)];
            } else {
                before -= node.liveLeft + node.live;
                n = node.right;
            }
        }
    }

    // Takes an item out of the sequence, filed before the item that followed it.
    void remove(int item)
    {
        setLive(item, false);
        const int x = slotOf[size_t(item)];
        int next = nodes[size_t(x)].right;
        if (next != 0) {
            while (nodes[size_t(next)].left != 0)
                next = nodes[size_t(next)].left;
        } else {
            int n = x;
            next = nodes[size_t(x)].parent;
            while (next != 0 && nodes[size_t(next)].right == n) {
                n = next;
                next = nodes[size_t(next)].parent;
            }
        }
        // Filing goes by item + 1; 0 files after the last item.
        const int before = next == 0 ? 0 : itemOf[size_t(next)] + 1;
        nextFiled[size_t(item) + 1] = filed[size_t(before)];
        filed[size_t(before)] = item + 1;
        // Down to a leaf, then off; x is not live, so no count changes.
        for (;;) {
            const Node& node = nodes[size_t(x)];
            if (node.left == 0 && node.right == 0)
                break;
            const int child = node.left == 0    ? node.right
                              : node.right == 0 ? node.left
                              : nodes[size_t(node.left)].priority > nodes[size_t(node.right)].priority
                                  ? node.left
                                  : node.right;
            rotateUp(child);
        }
        const int p = nodes[size_t(x)].parent;
        if (p == 0)
            root = 0;
        else if (nodes[size_t(p)].left == x)
            nodes[size_t(p)].left = 0;
        else
            nodes[size_t(p)].right = 0;
        nodes[size_t(x)] = Node{0, 0, 0, 0, nodes[size_t(x)].priority, 0};
        freeSlots.push_back(x);
    }

    // Numbers every item ever inserted, in the one order.
    void number(std::vector<int>& place)
    {
        int next = 0;
        const auto withFiled = [&](int top) {
            stack.clear();
            stack.push_back({top, filed[size_t(top)]});
            while (!stack.empty()) {
                const int child = stack.back().second;
                if (child != 0) {
                    stack.back().second = nextFiled[size_t(child)];
                    stack.push_back({child, filed[size_t(child)]});
                } else {
                    place[size_t(stack.back().first) - 1] = next++;
                    stack.pop_back();
                }
            }
        };
        std::vector<int> path;
        for (int n = root; n != 0 || !path.empty();) {
            while (n != 0) {
                path.push_back(n);
                n = nodes[size_t(n)].left;
            }
            n = path.back();
            path.pop_back();
            withFiled(itemOf[size_t(n)] + 1);
            n = nodes[size_t(n)].right;
        }
        for (int x = filed[0]; x != 0; x = nextFiled[size_t(x)])
            withFiled(x);
    }

private:
    struct Node {
        int left = 0;
        int right = 0;
        int parent = 0;
        int liveLeft = 0; // live items in the left subtree
        std::uint32_t priority = 0;
        int live = 0;
    };

    void rotateUp(int x)
    {
        Node& nx = nodes[size_t(x)];
        const int p = nx.parent;
        Node& np = nodes[size_t(p)];
        const int g = np.parent;
        if (np.left == x) {
            // p's left subtree was x's whole subtree; it keeps x's right part.
            np.liveLeft -= nx.liveLeft + nx.live;
            np.left = nx.right;
            if (nx.right != 0)
                nodes[size_t(nx.right)].parent = p;
            nx.right = p;
        } else {
            nx.liveLeft += np.liveLeft + np.live;
            np.right = nx.left;
            if (nx.left != 0)
                nodes[size_t(nx.left)].parent = p;
            nx.left = p;
        }
        np.parent = x;
        nx.parent = g;
        if (g == 0)
            root = x;
        else if (nodes[size_t(g)].left == p)
            nodes[size_t(g)].left = x;
        else
            nodes[size_t(g)].right = x;
    }

    std::vector<Node> nodes;
    int root = 0;
    std::vector<int> slotOf;
    std::vector<int> itemOf;
    std::vector<int> freeSlots;
    std::vector<int> filed;     // per item + 1: the first item (+ 1) filed before it; 0: none
    std::vector<int> nextFiled; // the next item filed before the same item
    std::vector<std::pair<int, int>> stack;
};

} // namespace

namespace IssueGraph {

namespace {

// Each node's column: the rank of its depth among the depths there are.
struct Columns {
    int nodeCount = 0;
    int columnCount = 0;
    std::vector<int> nodeColumn;
};

Columns columnsOf(const Graph& graph)
{
    Columns columns;
    columns.nodeCount = int(graph.nodes.size());
    QList<int> depths;
    depths.reserve(columns.nodeCount);
    for (const Node& node : graph.nodes)
        depths.append(node.depth);
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    columns.columnCount = int(depths.size());
    columns.nodeColumn.resize(static_cast<size_t>(columns.nodeCount));
    for (int i = 0; i < columns.nodeCount; ++i)
        columns.nodeColumn[size_t(i)] =
            int(std::lower_bound(depths.cbegin(), depths.cend(), graph.nodes[i].depth) - depths.cbegin());
    return columns;
}

struct Run {
    int from; // the columns of its two cards; lanes in the columns between
    int to;
    int firstPoint;
    int fromNode;
    int toNode;
};

// Per relation: its cards, and its points in the block (first -1: not drawn at all).
struct Ends {
    int fromNode = -1;
    int toNode = -1;
    int firstPoint = -1;
    int pointCount = 0;
    bool forward = false; // drawn left to right
};

// Cards are items 0 .. nodeCount - 1, one per node; a relation that passes columns is one item after them,
// standing for all its lanes.
struct Relations {
    std::vector<Run> runs;
    std::vector<Ends> ends;
    // Each card's neighbours on either side, in relation order: the other card, or the relation's item.
    std::vector<std::pair<int, int>> leftPairs;
    std::vector<std::pair<int, int>> rightPairs;
    int pointCount = 0;
};

Relations relationsOf(const Graph& graph, const Columns& columns)
{
    const int nodeCount = columns.nodeCount;
    QHash<QString, int> nodeIndexOf; // the first node of each key
    nodeIndexOf.reserve(nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
        if (!nodeIndexOf.contains(graph.nodes[i].key))
            nodeIndexOf.insert(graph.nodes[i].key, i);
    }
    Relations relations;
    relations.ends.resize(size_t(graph.edges.size()));
    int& pointCount = relations.pointCount;
    for (qsizetype i = 0; i < graph.edges.size(); ++i) {
        const int fromNode = nodeIndexOf.value(graph.edges[i].from, -1);
        const int toNode = nodeIndexOf.value(graph.edges[i].to, -1);
        if (fromNode < 0 || toNode < 0)
            continue;
        const int fc = columns.nodeColumn[size_t(fromNode)];
        const int tc = columns.nodeColumn[size_t(toNode)];
        Ends& e = relations.ends[size_t(i)];
        e = {fromNode, toNode, pointCount, fc < tc ? tc - fc + 1 : 2, fc < tc};
        pointCount += e.pointCount;
        if (!e.forward)
            continue;
        int leftOfTo = fromNode;
        int rightOfFrom = toNode;
        if (tc > fc + 1) {
            const int item = nodeCount + int(relations.runs.size());
            relations.runs.push_back({fc, tc, e.firstPoint, fromNode, toNode});
            leftOfTo = rightOfFrom = item;
        }
        relations.rightPairs.emplace_back(fromNode, rightOfFrom);
        relations.leftPairs.emplace_back(toNode, leftOfTo);
    }
    return relations;
}

// Lists in one block each: list k owns entries[offsets[k] .. offsets[k + 1]).
struct Lists {
    std::vector<int> offsets;
    std::vector<int> entries;
    std::span<const int> operator[](int k) const
    {
        return {entries.data() + offsets[size_t(k)], size_t(offsets[size_t(k) + 1] - offsets[size_t(k)])};
    }
};

Lists lists(int count, const std::vector<std::pair<int, int>>& pairs)
{
    Lists l;
    l.offsets.assign(size_t(count) + 1, 0);
    for (const auto& [k, v] : pairs)
        ++l.offsets[size_t(k) + 1];
    for (size_t k = 0; k < size_t(count); ++k)
        l.offsets[k + 1] += l.offsets[k];
    l.entries.resize(pairs.size());
    std::vector<int> fill(l.offsets.begin(), l.offsets.end() - 1);
    for (const auto& [k, v] : pairs)
        l.entries[size_t(fill[size_t(k)]++)] = v;
    return l;
}

// Who stands where: each card's neighbours on either side, each column's cards, and the lanes that begin
// and end in each column.
struct Neighbourhood {
    Lists left;
    Lists right;
    Lists cardsIn;
    Lists firstLaneIn;
    Lists lastLaneIn;
};

Neighbourhood neighbourhoodOf(const Columns& columns, const Relations& relations)
{
    const int nodeCount = columns.nodeCount;
    const std::vector<Run>& runs = relations.runs;
    Neighbourhood n;
    n.left = lists(nodeCount, relations.leftPairs);
    n.right = lists(nodeCount, relations.rightPairs);
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(size_t(nodeCount));
    for (int i = 0; i < nodeCount; ++i)
        pairs.emplace_back(columns.nodeColumn[size_t(i)], i);
    n.cardsIn = lists(columns.columnCount, pairs);
    pairs.clear();
    for (const Run& r : runs)
        pairs.emplace_back(r.from + 1, nodeCount + int(&r - runs.data()));
    n.firstLaneIn = lists(columns.columnCount, pairs);
    pairs.clear();
    for (const Run& r : runs)
        pairs.emplace_back(r.to - 1, nodeCount + int(&r - runs.data()));
    n.lastLaneIn = lists(columns.columnCount, pairs);
    return n;
}

// Within a column, places order the items as the column stands; a card also keeps its index there.
struct Places {
    std::vector<int> place;
    std::vector<int> cardIndex;
};

// The order before the sweeps: each column's cards in key order, then its lanes in relation order.
Places initialPlaces(const Graph& graph, const Columns& columns, const Neighbourhood& around, int itemCount)
{
    const int nodeCount = columns.nodeCount;
    Places places;
    places.place.resize(static_cast<size_t>(itemCount));
    places.cardIndex.resize(static_cast<size_t>(nodeCount));
    int next = 0;
    std::vector<int> column;
    for (int c = 0; c < columns.columnCount; ++c) {
        const std::span<const int> cards = around.cardsIn[c];
        column.assign(cards.begin(), cards.end());
        std::stable_sort(column.begin(), column.end(),
                         [&](int a, int b) { return graph.nodes[a].key < graph.nodes[b].key; });
        for (int i = 0; i < int(column.size()); ++i) {
            places.place[size_t(column[size_t(i)])] = next++;
            places.cardIndex[size_t(column[size_t(i)])] = i;
        }
    }
    for (int r = nodeCount; r < itemCount; ++r)
        places.place[size_t(r)] = next++;
    return places;
}

// Four barycentre sweeps. Each step sorts a column stably by its slots' barycentres in the neighbour
// column: a lane's is its own relation's lane or card there, so lanes that pass on keep their order and
// only the column's cards and the lanes that begin there are placed anew. Equal keys keep the column's
// order from before the step, which is the previous sweep's order of those items: their places.
class Sweeps {
public:
    Sweeps(const Columns& columns, const Relations& relations, const Neighbourhood& around, int itemCount,
           Places& places)
        : nodeCount(columns.nodeCount), columnCount(columns.columnCount), itemCount(itemCount),
          runs(relations.runs), around(around), place(places.place), cardIndex(places.cardIndex)
    {}

    void run()
    {
        for (int s = 0; s < sweeps; ++s)
            sweep(s % 2 == 0);
    }

private:
    struct Fresh {
        double key;
        int was; // place in the previous order
        int item;
        int card; // a lane's card in the neighbour column, whose rank is its key
    };

    void sweep(bool fromLeft)
    {
        order.reset(itemCount);
        // The column a sweep starts from keeps its order.
        const int start = fromLeft ? 0 : columnCount - 1;
        firstColumn.assign(around.cardsIn[start].begin(), around.cardsIn[start].end());
        std::sort(firstColumn.begin(), firstColumn.end(),
                  [&](int a, int b) { return place[size_t(a)] < place[size_t(b)]; });
        for (int i = 0, last = -1; i < int(firstColumn.size()); last = firstColumn[size_t(i)], ++i) {
            order.insertAfter(last, firstColumn[size_t(i)]);
            order.setLive(firstColumn[size_t(i)], true);
        }
        width = int(firstColumn.size()); // live items: the neighbour column
        for (int step = 1; step < columnCount; ++step)
            sweepColumn(fromLeft ? step : columnCount - 1 - step, fromLeft);
        order.number(place);
    }

    void sweepColumn(int c, bool fromLeft)
    {
        const Lists& leaving = fromLeft ? around.lastLaneIn : around.firstLaneIn;
        const int near = fromLeft ? c - 1 : c + 1;
        collectFresh(c, fromLeft);
        insertFresh(c, fromLeft);
        for (const int card : around.cardsIn[near])
            order.remove(card);
        for (const int run : leaving[near])
            order.remove(run);
        for (const Fresh& f : fresh)
            order.setLive(f.item, true);
        for (const int card : around.cardsIn[c])
            cardIndex[size_t(card)] = order.rank(card);
        width += int(fresh.size()) - int(around.cardsIn[near].size()) - int(leaving[near].size());
    }

    // The column's new items with their keys, in the order they are placed.
    void collectFresh(int c, bool fromLeft)
    {
        const Lists& neighbours = fromLeft ? around.left : around.right;
        const Lists& entering = fromLeft ? around.firstLaneIn : around.lastLaneIn;
        fresh.clear();
        // Lanes that begin at one card come together, so its rank is looked up once for them.
        int lastCard = -1;
        int lastRank = 0;
        for (const int run : entering[c]) {
            const Run& r = runs[size_t(run - nodeCount)];
            const int card = fromLeft ? r.fromNode : r.toNode;
            if (card != lastCard) {
                lastCard = card;
                lastRank = order.rank(card);
            }
            fresh.push_back({double(lastRank), place[size_t(run)], run, card});
        }
        for (const int card : around.cardsIn[c]) {
            const std::span<const int> near = neighbours[card];
            double key = cardIndex[size_t(card)]; // no neighbour there: it stays where it stood
            if (!near.empty()) {
                double sum = 0;
                for (const int n : near)
                    sum += order.rank(n);
                key = sum / double(near.size());
            }
            fresh.push_back({key, place[size_t(card)], card, -1});
        }
        std::sort(fresh.begin(), fresh.end(), [](const Fresh& a, const Fresh& b) {
            return a.key < b.key || (a.key == b.key && a.was < b.was);
        });
    }

    // Each new item goes after the last item of the neighbour column whose key is below its own; a lane
    // passing on with an equal key goes first if it stood first.
    void insertFresh(int c, bool fromLeft)
    {
        const auto passesOn = [&](int item) {
            if (item < nodeCount)
                return false;
            const Run& r = runs[size_t(item - nodeCount)];
            return fromLeft ? r.to > c : r.from < c;
        };
        int lastAnchor = -2;
        int lastItem = -1;
        for (const Fresh& f : fresh) {
            // The rank of the item the new one follows, and that item where it is known.
            int anchor;
            int after = -1;
            if (f.card >= 0) {
                anchor = int(f.key); // its card is no passing lane, so the lane follows it
                after = f.card;
            } else if (const double whole = std::floor(f.key); whole >= width) {
                anchor = width - 1;
            } else if (whole != f.key) {
                anchor = int(whole);
            } else {
                anchor = int(whole);
                after = order.select(anchor);
                if (passesOn(after) && f.was < place[size_t(after)]) {
                    --anchor;
                    after = -1;
                }
            }
            if (anchor == lastAnchor)
                after = lastItem;
            else if (after < 0 && anchor >= 0)
                after = order.select(anchor);
            order.insertAfter(after, f.item);
            lastAnchor = anchor;
            lastItem = f.item;
        }
    }

    const int nodeCount;
    const int columnCount;
    const int itemCount;
    const std::vector<Run>& runs;
    const Neighbourhood& around;
    std::vector<int>& place;
    std::vector<int>& cardIndex;
    LiveOrder order;
    std::vector<Fresh> fresh;
    std::vector<int> firstColumn;
    int width = 0;
};

void appendLinks(const Graph& graph, const std::vector<Ends>& ends, Layout& result)
{
    result.links.reserve(graph.edges.size());
    for (qsizetype i = 0; i < graph.edges.size(); ++i) {
        const Ends& e = ends[size_t(i)];
        if (e.firstPoint < 0)
            continue;
        const Edge& edge = graph.edges[i];
        result.links.append(
            Link{edge.from, edge.to, e.firstPoint, e.pointCount, edge.resolved, edge.struck, !e.forward});
    }
}

// The columns top to bottom: the items live in a column, in the last sweep's order. Each card is placed and
// each lane's point set; the cards' frames by node, and the lowest top reached.
double placeColumns(const Graph& graph, const Columns& columns, const Relations& relations,
                    const Neighbourhood& around, const std::vector<int>& place, int itemCount,
                    std::vector<QRectF>& frameOf, Layout& result)
{
    const int nodeCount = columns.nodeCount;
    // Per place: a card's node, or where a relation's lane points start (the point of column c is at that
    // index plus c).
    std::vector<int> codeAt(static_cast<size_t>(itemCount));
    std::vector<std::uint64_t> live((size_t(itemCount) + 63) / 64, 0);
    std::vector<std::uint64_t> isCard(live.size(), 0);
    for (int item = 0; item < itemCount; ++item) {
        const size_t p = size_t(place[size_t(item)]);
        if (item < nodeCount) {
            codeAt[p] = item;
            isCard[p / 64] |= std::uint64_t(1) << (p % 64);
        } else {
            const Run& r = relations.runs[size_t(item - nodeCount)];
            codeAt[p] = r.firstPoint - r.from;
        }
    }
    const auto mark = [&](int item, bool on) {
        const size_t p = size_t(place[size_t(item)]);
        if (on)
            live[p / 64] |= std::uint64_t(1) << (p % 64);
        else
            live[p / 64] &= ~(std::uint64_t(1) << (p % 64));
    };
    QPointF* const points = result.points.data();
    double bottom = margin;
    for (int c = 0; c < columns.columnCount; ++c) {
        if (c > 0) {
            for (const int card : around.cardsIn[c - 1])
                mark(card, false);
            for (const int run : around.lastLaneIn[c - 1])
                mark(run, false);
        }
        for (const int card : around.cardsIn[c])
            mark(card, true);
        for (const int run : around.firstLaneIn[c])
            mark(run, true);
        const double x = columnX(c);
        const double laneX = x + cardWidth / 2;
        // Counted, not summed: the same values, with no chain of additions through a column of lanes.
        int row = 0;
        int lanes = 0;
        const auto top = [&] { return margin + row * rowPitch + lanes * laneHeight; };
        for (size_t w = 0; w < live.size(); ++w) {
            const std::uint64_t cards = isCard[w];
            for (std::uint64_t bits = live[w]; bits != 0; bits &= bits - 1) {
                const int bit = std::countr_zero(bits);
                const int code = codeAt[w * 64 + size_t(bit)];
                if (!((cards >> bit) & 1)) {
                    points[code + c] = QPointF(laneX, top() + laneMiddle);
                    ++lanes;
                    continue;
                }
                const QRectF frame(x, top(), cardWidth, cardHeight);
                result.placements.append({graph.nodes[code], c, row, frame});
                frameOf[size_t(code)] = frame;
                ++row;
            }
        }
        bottom = std::max(bottom, top());
    }
    return bottom;
}

// Each drawn relation's first and last points on its cards' sides.
void attachEnds(const std::vector<Ends>& ends, const std::vector<QRectF>& frameOf, QPointF* points)
{
    for (const Ends& e : ends) {
        if (e.firstPoint < 0)
            continue;
        const QRectF& from = frameOf[size_t(e.fromNode)];
        const QRectF& to = frameOf[size_t(e.toNode)];
        points[e.firstPoint] = QPointF(from.right(), from.center().y());
        points[e.firstPoint + e.pointCount - 1] =
            e.forward ? QPointF(to.left(), to.center().y()) : QPointF(to.right(), to.center().y());
    }
}

} // namespace

Layout layout(const Graph& graph)
{
    if (graph.nodes.isEmpty())
        return {};

    const Columns columns = columnsOf(graph);
    const Relations relations = relationsOf(graph, columns);
    const int itemCount = columns.nodeCount + int(relations.runs.size());
    const Neighbourhood around = neighbourhoodOf(columns, relations);
    Places places = initialPlaces(graph, columns, around, itemCount);
    if (columns.columnCount > 1)
        Sweeps(columns, relations, around, itemCount, places).run();

    Layout result;
    appendLinks(graph, relations.ends, result);
    result.points.resize(relations.pointCount);
    std::vector<QRectF> frameOf(static_cast<size_t>(columns.nodeCount));
    result.placements.reserve(columns.nodeCount);
    const double bottom =
        placeColumns(graph, columns, relations, around, places.place, itemCount, frameOf, result);
    attachEnds(relations.ends, frameOf, result.points.data());

    const int columnCount = columns.columnCount;
    const double width = columnCount * cardWidth + 2 * margin + (columnCount - 1) * (columnPitch - cardWidth);
    const double height = std::max(bottom - (rowPitch - cardHeight), margin) + margin;
    result.size = QSizeF(width, height);
    return result;
}

} // namespace IssueGraph
