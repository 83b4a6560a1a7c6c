/*
 * Checks where the graph drawing puts cards and which points its relation lines run through.
 * plainLayout works the drawing out in a slow, direct way, and the random test demands an equal
 * result from IssueGraph::layout; the other tests fix small drawings by their numbers. Depths
 * become columns, long relations get lane slots in the columns they pass, sweeps reorder the
 * slots, and positions follow from that order. A deliberate change to a distance or a tie rule has
 * to be made in plainLayout too.
 */
#include "IssuePrinters.h"

#include <issues/IssueGraphLayout.h>

#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using IssueGraph::Graph;

namespace {

IssueGraph::Node card(const QString& key, int depth)
{
    IssueGraph::Node node;
    node.id = key.toUpper();
    node.key = key;
    node.depth = depth;
    return node;
}

IssueGraph::Edge edge(const QString& from, const QString& to)
{
    return {from, to, false, false, true, true};
}

// A link stores an offset and a count into the layout's shared point list; the copy makes its
// points a list that can be compared.
QList<QPointF> pointsOf(const IssueGraph::Layout& layout, const IssueGraph::Link& link)
{
    const std::span<const QPointF> points = layout.pointsOf(link);
    return {points.begin(), points.end()};
}

// The pointer leads into the layout passed in, so it must not outlive it, and it is null for an
// unknown key.
const IssueGraph::Placement* placement(const IssueGraph::Layout& layout, const QString& key)
{
    for (const auto& p : layout.placements) {
        if (p.node.key == key)
            return &p;
    }
    return nullptr;
}

QStringList order(const IssueGraph::Layout& layout)
{
    QStringList keys;
    for (const auto& p : layout.placements)
        keys << u"%1:%2:%3"_s.arg(p.node.key).arg(p.column).arg(p.row);
    return keys;
}

// The drawing rules written plainly: every slot named by text ("n:" and the key, or "l:", the edge index,
// "@" and the column), columns as lists of names, a stable sort by barycentre in every sweep. Slow, but
// plainly what the layout must give.
IssueGraph::Layout plainLayout(const Graph& g)
{
    IssueGraph::Layout result;
    if (g.nodes.isEmpty())
        return result;
    QHash<QString, int> depthOf;
    QList<int> depths;
    for (const auto& n : g.nodes) {
        depthOf.insert(n.key, n.depth);
        depths << n.depth;
    }
    // Columns are ranks among the distinct depths, so depths 0, 3 and 9 become columns 0, 1 and 2.
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    const auto col = [&](const QString& key) { return int(depths.indexOf(depthOf.value(key))); };
    QList<QStringList> columns(depths.size());
    for (const auto& n : g.nodes)
        columns[col(n.key)] << u"n:"_s + n.key;
    for (auto& c : columns)
        std::stable_sort(c.begin(), c.end());
    QHash<QString, QStringList> left, right;
    const auto lane = [](qsizetype e, int c) { return u"l:%1@%2"_s.arg(e).arg(c); };
    // Lanes are added after the cards are sorted, so they start below them, in edge order. A
    // relation from column 0 to column 3 gets a lane in column 1 and one in 2, chained through
    // left and right so that each hop joins neighbouring columns.
    for (qsizetype e = 0; e < g.edges.size(); ++e) {
        const QString from = g.edges[e].from, to = g.edges[e].to;
        // Relations with an unknown end, and those that run backward or stay in one column, take
        // no lane and do not affect the order.
        if (!depthOf.contains(from) || !depthOf.contains(to) || col(from) >= col(to))
            continue;
        QString prev = u"n:"_s + from;
        for (int c = col(from) + 1; c <= col(to); ++c) {
            const QString here = c == col(to) ? u"n:"_s + to : lane(e, c);
            if (c < col(to))
                columns[c] << here;
            right[prev] << here;
            left[here] << prev;
            prev = here;
        }
    }
    // Sorts column c by the mean position of each slot's neighbours in the column near. A slot
    // without neighbours uses its own index as the mean, which holds it about where it was.
    const auto reorder = [&](int c, int near, const QHash<QString, QStringList>& map) {
        QHash<QString, int> at;
        for (int i = 0; i < columns[near].size(); ++i)
            at.insert(columns[near][i], i);
        QList<std::pair<double, QString>> keyed;
        for (int i = 0; i < columns[c].size(); ++i) {
            double sum = 0;
            int placed = 0;
            for (const QString& n : map.value(columns[c][i]))
                if (at.contains(n)) {
                    sum += at.value(n);
                    ++placed;
                }
            keyed.append({placed ? sum / placed : double(i), columns[c][i]});
        }
        // Equal means keep their former order, so the sort has to be stable.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int i = 0; i < keyed.size(); ++i)
            columns[c][i] = keyed[i].second;
    };
    // Sweeps alternate between left to right by left neighbours and right to left by right
    // neighbours. Within a sweep a column sees the new order of the one handled before it, so the
    // column order of these loops matters.
    for (int s = 0; s < 4 && columns.size() > 1; ++s) {
        if (s % 2 == 0)
            for (int c = 1; c < columns.size(); ++c)
                reorder(c, c - 1, left);
        else
            for (int c = int(columns.size()) - 2; c >= 0; --c)
                reorder(c, c + 1, right);
    }
    QHash<QString, QRectF> frames;
    QHash<QString, QPointF> lanes;
    double bottom = 24;
    for (int c = 0; c < columns.size(); ++c) {
        double y = 24;
        int row = 0;
        for (const QString& slot : columns[c]) {
            // The step of 286 is a card's width of 210 and the gap of 76, after a margin of 24.
            const double x = 24 + c * 286;
            if (slot.startsWith(u"n:"_s)) {
                const QString key = slot.mid(2);
                const auto n = std::find_if(g.nodes.begin(), g.nodes.end(),
                                            [&](const auto& node) { return node.key == key; });
                // Only cards advance the row, while lanes still take height: a card is 56 high
                // with 14 below it, a lane slot is 13 high and crossed at its middle, 6.5 down.
                result.placements.append({*n, c, row++, QRectF(x, y, 210, 56)});
                frames.insert(key, QRectF(x, y, 210, 56));
                y += 70;
            } else {
                lanes.insert(slot, QPointF(x + 105, y + 6.5));
                y += 13;
            }
        }
        bottom = std::max(bottom, y);
    }
    for (qsizetype e = 0; e < g.edges.size(); ++e) {
        const auto& edge = g.edges[e];
        if (!frames.contains(edge.from) || !frames.contains(edge.to))
            continue;
        const QRectF a = frames.value(edge.from), b = frames.value(edge.to);
        QList<QPointF> points{QPointF(a.right(), a.center().y())};
        // A relation inside one column counts as backward too. Such a line ends at the target's
        // right edge and has just two points; a forward one enters at the left edge.
        const bool backward = col(edge.from) >= col(edge.to);
        if (backward) {
            points << QPointF(b.right(), b.center().y());
        } else {
            for (int c = col(edge.from) + 1; c < col(edge.to); ++c)
                points << lanes.value(lane(e, c));
            points << QPointF(b.left(), b.center().y());
        }
        // The offset is read before the points are appended, so it marks the link's first point.
        result.links << IssueGraph::Link{
            edge.from,   edge.to, int(result.points.size()), int(points.size()), edge.resolved,
            edge.struck, backward};
        result.points << points;
    }
    const qsizetype n = columns.size();
    // bottom includes the 14 below the last card, which comes off before the margin is added. For
    // one card, 24 + 70 = 94, less 14 and plus 24, gives a height of 104.
    result.size = QSizeF(n * 210 + 48 + (n - 1) * 76, std::max(bottom - 14, 24.0) + 24);
    return result;
}

} // namespace

TEST(IssueGraphLayout, RandomGraphsGiveThePlainRulesDrawing)
{
    // The fixed seed repeats the same graphs in every run of a build, so a failing round can be
    // found again.
    std::mt19937 rng(19);
    // Small graphs meet every tie often; deep ones carry long runs of lanes past many cards.
    struct Size {
        int rounds;
        int cards;
        int layers;
    };
    for (const Size size : {Size{300, 40, 9}, Size{25, 250, 60}})
        for (int round = 0; round < size.rounds; ++round) {
            Graph g;
            const int count = 1 + int(rng() % size.cards);
            const int layers = 1 + int(rng() % size.layers);
            // The index in the key stays below 1000, which keeps keys unique while the random part
            // mixes their order. Depths are multiples of 3, so there are gaps to close.
            for (int i = 0; i < count; ++i)
                g.nodes << card(u"k%1"_s.arg(rng() % 1000 * 1000 + i), int(rng() % layers) * 3);
            const int edges = int(rng() % (count * 3 + 1));
            for (int e = 0; e < edges; ++e) {
                // Now and then a relation to a key that is no card.
                const QString from = g.nodes[rng() % count].key;
                const QString to = rng() % 17 == 0 ? u"gone"_s : g.nodes[rng() % count].key;
                g.edges << edge(from, to);
                g.edges.last().resolved = rng() % 3 == 0;
            }
            SCOPED_TRACE(testing::Message() << size.cards << " cards, round " << round);
            const IssueGraph::Layout fast = IssueGraph::layout(g);
            const IssueGraph::Layout plain = plainLayout(g);
            ASSERT_EQ(order(fast), order(plain));
            ASSERT_EQ(fast, plain);
        }
}

TEST(IssueGraphLayout, EmptyAndSingleCard)
{
    EXPECT_EQ(IssueGraph::layout(Graph{}), IssueGraph::Layout{});
    Graph one;
    one.nodes = {card(u"a"_s, 0)};
    const IssueGraph::Layout layout = IssueGraph::layout(one);
    ASSERT_EQ(layout.placements.size(), 1);
    EXPECT_EQ(layout.placements[0].frame, QRectF(24, 24, 210, 56));
    EXPECT_EQ(layout.size, QSizeF(258, 104));
}

TEST(IssueGraphLayout, LongRelationRunsThroughLaneSlots)
{
    Graph g;
    g.nodes = {card(u"a"_s, 0), card(u"c"_s, 1), card(u"d"_s, 2), card(u"b"_s, 3)};
    g.edges = {edge(u"a"_s, u"b"_s)};
    g.edges[0].resolved = true;
    const IssueGraph::Layout layout = IssueGraph::layout(g);
    ASSERT_EQ(layout.links.size(), 1);
    const IssueGraph::Link& link = layout.links[0];
    // The line leaves a at 24 + 210 = 234, at half its height, 24 + 28 = 52. In the middle columns
    // a card takes the first 70, so the lane starts at 94 and is crossed at 100.5; x is 310 + 105
    // = 415, then 596 + 105 = 701.
    EXPECT_EQ(pointsOf(layout, link), (QList<QPointF>{{234, 52}, {415, 100.5}, {701, 100.5}, {882, 52}}));
    EXPECT_FALSE(link.backward);
    EXPECT_TRUE(link.resolved);
    EXPECT_EQ(layout.size, QSizeF(24 + 3 * 286 + 210 + 24, 107 - 14 + 24));
}

TEST(IssueGraphLayout, CardsAfterALaneKeepTheirRowButMoveDown)
{
    Graph g;
    g.nodes = {card(u"x"_s, 0), card(u"r"_s, 1), card(u"q"_s, 1), card(u"p"_s, 1), card(u"z"_s, 2)};
    g.edges = {edge(u"x"_s, u"z"_s)};
    const IssueGraph::Layout layout = IssueGraph::layout(g);
    // The lane's mean is x's position 0, equal to p's own index, so the stable sort puts it after
    // p and before q. q keeps row 1 but starts 13 lower.
    EXPECT_EQ(order(layout), (QStringList{u"x:0:0"_s, u"p:1:0"_s, u"q:1:1"_s, u"r:1:2"_s, u"z:2:0"_s}));
    EXPECT_EQ(placement(layout, u"q"_s)->frame.topLeft(), QPointF(310, 24 + 70 + 13));
    EXPECT_EQ(pointsOf(layout, layout.links[0]).value(1), QPointF(415, 100.5));
    // The column of three cards and a lane ends at 247.
    EXPECT_EQ(layout.size.height(), 257);
}

TEST(IssueGraphLayout, BackwardRelationHasTwoPointsAndNoLanes)
{
    Graph g;
    g.nodes = {card(u"a"_s, 0), card(u"m"_s, 1), card(u"b"_s, 2)};
    g.edges = {edge(u"b"_s, u"a"_s), edge(u"a"_s, u"m"_s)};
    g.edges[0].struck = true;
    const IssueGraph::Layout layout = IssueGraph::layout(g);
    ASSERT_EQ(layout.links.size(), 2);
    EXPECT_TRUE(layout.links[0].backward);
    EXPECT_TRUE(layout.links[0].struck);
    EXPECT_EQ(pointsOf(layout, layout.links[0]), (QList<QPointF>{{24 + 572 + 210, 52}, {234, 52}}));
    EXPECT_EQ(layout.size.height(), 104); // no lane slot in the middle column
}

TEST(IssueGraphLayout, SparseDepthsGiveAdjacentColumns)
{
    Graph g;
    g.nodes = {card(u"a"_s, 0), card(u"b"_s, 2), card(u"c"_s, 5)};
    const IssueGraph::Layout layout = IssueGraph::layout(g);
    QList<double> xs;
    for (const auto& p : layout.placements)
        xs << p.frame.x();
    EXPECT_EQ(xs, (QList<double>{24, 310, 596}));
}

TEST(IssueGraphLayout, SweepsUncrossRelationsAndLeaveUnlinkedSlotsInKeyOrder)
{
    Graph crossed;
    crossed.nodes = {card(u"a"_s, 0), card(u"b"_s, 0), card(u"c"_s, 1), card(u"d"_s, 1)};
    crossed.edges = {edge(u"a"_s, u"d"_s), edge(u"b"_s, u"c"_s)};
    // d follows a at position 0 and c follows b at position 1, so d rises above c although its key
    // sorts later.
    EXPECT_EQ(order(IssueGraph::layout(crossed)),
              (QStringList{u"a:0:0"_s, u"b:0:1"_s, u"d:1:0"_s, u"c:1:1"_s}));

    Graph loose;
    loose.nodes = {card(u"b"_s, 0), card(u"a"_s, 0), card(u"z"_s, 1), card(u"y"_s, 1), card(u"x-10"_s, 1)};
    EXPECT_EQ(order(IssueGraph::layout(loose)),
              (QStringList{u"a:0:0"_s, u"b:0:1"_s, u"x-10:1:0"_s, u"y:1:1"_s, u"z:1:2"_s}));
}

TEST(IssueGraphLayout, ABuiltGraphWithACycleIsDrawn)
{
    auto input = [](const QString& id, const QString& pre) {
        IssueGraph::Input in;
        in.id = id;
        in.title = id;
        in.blockedBy = {{pre, false}};
        return in;
    };
    const Graph g = IssueGraph::build(
        {input(u"A-1"_s, u"A-3"_s), input(u"A-2"_s, u"A-1"_s), input(u"A-3"_s, u"A-2"_s)}, {}, {});
    const IssueGraph::Layout layout = IssueGraph::layout(g);
    EXPECT_EQ(layout.placements.size(), 3);
    EXPECT_EQ(layout.links.size(), 3);
    // Which of the three relations runs backward is left open; only their number is fixed.
    int backward = 0;
    for (const auto& link : layout.links)
        backward += link.backward ? 1 : 0;
    EXPECT_EQ(backward, 1);
    EXPECT_EQ(IssueGraph::layout(g), layout); // the same graph always gives the same drawing
}
