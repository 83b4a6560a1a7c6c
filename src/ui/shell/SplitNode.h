#pragma once
// The main window's tree of session panes, a value: a leaf is one pane with its session tabs and the tab
// it shows; a branch lays two or more nodes side by side or one above the other. `SplitTree` holds the
// pure operations; each returns a new tree and leaves the one given as it was.

#include <QList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

enum class SplitAxis { horizontal, vertical };

struct SplitLeaf {
    QUuid id;
    QList<QUuid> tabs;
    std::optional<QUuid> selection;

    bool operator==(const SplitLeaf&) const = default;
};

struct SplitBranch;

class SplitNode {
public:
    SplitNode(SplitLeaf leaf);
    SplitNode(SplitBranch branch);

    bool isLeaf() const { return std::holds_alternative<SplitLeaf>(m_value); }
    const SplitLeaf& leaf() const { return std::get<SplitLeaf>(m_value); }
    // Only for a branch; boxed so that a branch can hold nodes.
    const SplitBranch& branch() const { return *std::get<std::shared_ptr<const SplitBranch>>(m_value); }
    QUuid id() const;

    bool operator==(const SplitNode& other) const;

private:
    std::variant<SplitLeaf, std::shared_ptr<const SplitBranch>> m_value;
};

struct SplitBranch {
    QUuid id;
    SplitAxis axis = SplitAxis::horizontal;
    QList<SplitNode> children;

    bool operator==(const SplitBranch&) const = default;
};

namespace SplitTree {

int leafCount(const SplitNode& node);
// Depth first, children in order: left to right, top to bottom.
QList<SplitLeaf> allLeaves(const SplitNode& node);
std::optional<SplitLeaf> leaf(const QUuid& id, const SplitNode& node);
QUuid firstLeafId(const SplitNode& node);
SplitNode mapNodeLeaf(const SplitNode& node, const QUuid& id, const std::function<void(SplitLeaf&)>& change);
SplitNode mapLeaves(const SplitNode& node, const std::function<SplitLeaf(const SplitLeaf&)>& change);
// Along the axis of the group that holds the target: a sibling right after it; else a two-pane group in
// its place, the existing pane first.
SplitNode splitting(const SplitNode& node, const QUuid& target, SplitAxis axis, const SplitLeaf& newLeaf);
// None when nothing is left; a branch left with one child gives way to that child.
std::optional<SplitNode> removingLeaf(const SplitNode& node, const QUuid& id);

} // namespace SplitTree
