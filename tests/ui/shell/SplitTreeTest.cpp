#include <ui/shell/SplitNode.h>

#include <gtest/gtest.h>

namespace {

SplitLeaf leaf(QList<QUuid> tabs = {}, std::optional<QUuid> selection = std::nullopt)
{
    return SplitLeaf{QUuid::createUuid(), std::move(tabs), selection};
}

QList<QUuid> leafIds(const SplitNode& node)
{
    QList<QUuid> ids;
    for (const SplitLeaf& l : SplitTree::allLeaves(node))
        ids.append(l.id);
    return ids;
}

TEST(SplitTree, SplittingAlongTheGroupsAxisAddsASiblingElseNestsAGroupInThePanesPlace)
{
    const SplitLeaf a = leaf();
    const SplitLeaf b = leaf();
    const SplitLeaf c = leaf();
    const SplitLeaf a2 = leaf();

    // The root pane becomes the first child of a new group and keeps its id.
    const SplitNode ab = SplitTree::splitting(a, a.id, SplitAxis::horizontal, b);
    ASSERT_FALSE(ab.isLeaf());
    EXPECT_EQ(ab.branch().axis, SplitAxis::horizontal);
    EXPECT_EQ(leafIds(ab), (QList<QUuid>{a.id, b.id}));

    // The same axis again: one group of three, the new pane right after the split one.
    const SplitNode abc = SplitTree::splitting(ab, b.id, SplitAxis::horizontal, c);
    EXPECT_EQ(abc.branch().id, ab.branch().id);
    EXPECT_EQ(abc.branch().children.size(), 3);
    EXPECT_EQ(leafIds(abc), (QList<QUuid>{a.id, b.id, c.id}));
    const SplitNode acb = SplitTree::splitting(ab, a.id, SplitAxis::horizontal, c);
    EXPECT_EQ(leafIds(acb), (QList<QUuid>{a.id, c.id, b.id}));

    // The other axis: a vertical group [A, A2] in A's place; the outer group keeps its id.
    const SplitNode nested = SplitTree::splitting(ab, a.id, SplitAxis::vertical, a2);
    EXPECT_EQ(nested.branch().id, ab.branch().id);
    const SplitNode& inner = nested.branch().children.first();
    ASSERT_FALSE(inner.isLeaf());
    EXPECT_EQ(inner.branch().axis, SplitAxis::vertical);
    EXPECT_EQ(leafIds(inner), (QList<QUuid>{a.id, a2.id}));

    // An unknown target changes nothing.
    EXPECT_EQ(SplitTree::splitting(ab, QUuid::createUuid(), SplitAxis::vertical, c), ab);
}

TEST(SplitTree, RemovingALeafCollapsesGroupsButNeverMergesThem)
{
    const SplitLeaf a = leaf(), b = leaf(), c = leaf(), d = leaf();
    const SplitNode ab = SplitBranch{QUuid::createUuid(), SplitAxis::horizontal, {a, b}};
    EXPECT_EQ(*SplitTree::removingLeaf(ab, b.id), SplitNode(a));

    const QUuid abcId = QUuid::createUuid();
    const SplitNode abc = SplitBranch{abcId, SplitAxis::horizontal, {a, b, c}};
    const SplitNode ac = *SplitTree::removingLeaf(abc, b.id);
    EXPECT_EQ(ac.branch().id, abcId);
    EXPECT_EQ(leafIds(ac), (QList<QUuid>{a.id, c.id}));

    // [A, v[B, h[C, D]]] without B: [A, h[C, D]], two horizontal groups kept apart.
    const SplitNode cd = SplitBranch{QUuid::createUuid(), SplitAxis::horizontal, {c, d}};
    const SplitNode tree = SplitBranch{QUuid::createUuid(),
                                       SplitAxis::horizontal,
                                       {a, SplitBranch{QUuid::createUuid(), SplitAxis::vertical, {b, cd}}}};
    const SplitNode rest = *SplitTree::removingLeaf(tree, b.id);
    ASSERT_EQ(rest.branch().children.size(), 2);
    EXPECT_EQ(rest.branch().children.at(1), cd);

    EXPECT_FALSE(SplitTree::removingLeaf(SplitNode(a), a.id).has_value());
}

TEST(SplitTree, LookupsWalkInTreeOrder)
{
    const QUuid s1 = QUuid::createUuid();
    const SplitLeaf a = leaf({s1}, s1), b = leaf(), c = leaf();
    const SplitNode tree = SplitBranch{QUuid::createUuid(),
                                       SplitAxis::vertical,
                                       {SplitBranch{QUuid::createUuid(), SplitAxis::horizontal, {b, c}}, a}};
    EXPECT_EQ(SplitTree::leafCount(tree), 3);
    EXPECT_EQ(SplitTree::firstLeafId(tree), b.id);
    EXPECT_EQ(leafIds(tree), (QList<QUuid>{b.id, c.id, a.id}));
    EXPECT_EQ(SplitTree::leaf(a.id, tree), a);
    EXPECT_FALSE(SplitTree::leaf(QUuid::createUuid(), tree));
    const SplitNode changed = SplitTree::mapNodeLeaf(tree, c.id, [&](SplitLeaf& l) { l.tabs = {s1}; });
    EXPECT_EQ(SplitTree::leaf(c.id, changed)->tabs, QList<QUuid>{s1});
    EXPECT_EQ(SplitTree::leaf(b.id, changed), b);
    EXPECT_EQ(changed.branch().id, tree.branch().id);
}

} // namespace
