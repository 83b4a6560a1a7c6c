#include "SplitNode.h"

SplitNode::SplitNode(SplitLeaf leaf) : m_value(std::move(leaf)) {}

SplitNode::SplitNode(SplitBranch branch) : m_value(std::make_shared<const SplitBranch>(std::move(branch))) {}

QUuid SplitNode::id() const
{
    return isLeaf() ? leaf().id : branch().id;
}

bool SplitNode::operator==(const SplitNode& other) const
{
    if (isLeaf() != other.isLeaf())
        return false;
    return isLeaf() ? leaf() == other.leaf() : branch() == other.branch();
}

namespace SplitTree {

int leafCount(const SplitNode& node)
{
    if (node.isLeaf())
        return 1;
    int count = 0;
    for (const SplitNode& child : node.branch().children)
        count += leafCount(child);
    return count;
}

QList<SplitLeaf> allLeaves(const SplitNode& node)
{
    if (node.isLeaf())
        return {node.leaf()};
    QList<SplitLeaf> leaves;
    for (const SplitNode& child : node.branch().children)
        leaves += allLeaves(child);
    return leaves;
}

std::optional<SplitLeaf> leaf(const QUuid& id, const SplitNode& node)
{
    for (const SplitLeaf& candidate : allLeaves(node))
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

QUuid firstLeafId(const SplitNode& node)
{
    return node.isLeaf() ? node.leaf().id : firstLeafId(node.branch().children.first());
}

SplitNode mapNodeLeaf(const SplitNode& node, const QUuid& id, const std::function<void(SplitLeaf&)>& change)
{
    return mapLeaves(node, [&](const SplitLeaf& leaf) {
        SplitLeaf changed = leaf;
        if (leaf.id == id)
            change(changed);
        return changed;
    });
}

SplitNode mapLeaves(const SplitNode& node, const std::function<SplitLeaf(const SplitLeaf&)>& change)
{
    if (node.isLeaf())
        return change(node.leaf());
    SplitBranch branch = node.branch();
    for (SplitNode& child : branch.children)
        child = mapLeaves(child, change);
    return branch;
}

SplitNode splitting(const SplitNode& node, const QUuid& target, SplitAxis axis, const SplitLeaf& newLeaf)
{
    if (node.isLeaf()) {
        if (node.leaf().id != target)
            return node;
        return SplitBranch{QUuid::createUuid(), axis, {node, newLeaf}};
    }
    SplitBranch branch = node.branch();
    if (branch.axis == axis) {
        for (qsizetype i = 0; i < branch.children.size(); ++i) {
            const SplitNode& child = branch.children.at(i);
            if (child.isLeaf() && child.leaf().id == target) {
                branch.children.insert(i + 1, newLeaf);
                return branch;
            }
        }
    }
    for (SplitNode& child : branch.children)
        child = splitting(child, target, axis, newLeaf);
    return branch;
}

std::optional<SplitNode> removingLeaf(const SplitNode& node, const QUuid& id)
{
    if (node.isLeaf())
        return node.leaf().id == id ? std::nullopt : std::optional<SplitNode>(node);
    SplitBranch branch = node.branch();
    QList<SplitNode> kept;
    for (const SplitNode& child : std::as_const(branch.children))
        if (std::optional<SplitNode> rest = removingLeaf(child, id))
            kept.append(*rest);
    if (kept.isEmpty())
        return std::nullopt;
    if (kept.size() == 1)
        return kept.first();
    branch.children = kept;
    return SplitNode(branch);
}

} // namespace SplitTree
