#include "IssuePrinters.h"

#include <issues/IssueGraphLayout.h>

#include <gtest/gtest.h>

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

} // namespace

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
    EXPECT_EQ(link.points, (QList<QPointF>{{234, 52}, {415, 100.5}, {701, 100.5}, {882, 52}}));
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
    EXPECT_EQ(order(layout), (QStringList{u"x:0:0"_s, u"p:1:0"_s, u"q:1:1"_s, u"r:1:2"_s, u"z:2:0"_s}));
    EXPECT_EQ(placement(layout, u"q"_s)->frame.topLeft(), QPointF(310, 24 + 70 + 13));
    EXPECT_EQ(layout.links[0].points.value(1), QPointF(415, 100.5));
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
    EXPECT_EQ(layout.links[0].points, (QList<QPointF>{{24 + 572 + 210, 52}, {234, 52}}));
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
    int backward = 0;
    for (const auto& link : layout.links)
        backward += link.backward ? 1 : 0;
    EXPECT_EQ(backward, 1);
    EXPECT_EQ(IssueGraph::layout(g), layout); // the same graph always gives the same drawing
}
