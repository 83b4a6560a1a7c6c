#pragma once
// The issue window's cache of what the graph views ask for on every update: the scoped graph and its
// layout, the highlighted chain and the kanban board of unrelated issues. Each is computed again only when
// its inputs changed; one memo per window, main thread only.

#include <issues/IssueGraph.h>
#include <issues/IssueGraphLayout.h>
#include <issues/IssueKanban.h>

#include <QSet>
#include <QString>
#include <optional>
#include <utility>

class IssueGraphMemo {
public:
    // The graph narrowed to `scope` (nullopt: all milestones) and its layout.
    std::pair<IssueGraph::Graph, IssueGraph::Layout> prepared(const IssueGraph::Graph& graph,
                                                              const std::optional<QString>& scope);
    // The chain through `from` in the graph of the last prepared(); nullopt for no issue or an unknown one.
    std::optional<QSet<QString>> chain(const IssueGraph::Graph& graph, const std::optional<QString>& from);
    // The kanban board of the graph's issues without relations.
    IssueKanban::Board isolatedBoard(const IssueGraph::Graph& graph);

    // How often each was computed, for the tests of the cache.
    int layoutComputations() const { return m_layoutComputations; }
    int chainComputations() const { return m_chainComputations; }
    int boardComputations() const { return m_boardComputations; }

private:
    std::optional<IssueGraph::Graph> m_graph;
    std::optional<std::optional<QString>> m_scope;
    std::optional<IssueGraph::Graph> m_scoped;
    std::optional<IssueGraph::Layout> m_layout;
    std::optional<std::optional<QString>> m_chainFor;
    std::optional<QSet<QString>> m_chain;
    std::optional<IssueGraph::Graph> m_boardGraph;
    std::optional<IssueKanban::Board> m_board;
    int m_layoutComputations = 0;
    int m_chainComputations = 0;
    int m_boardComputations = 0;
};
