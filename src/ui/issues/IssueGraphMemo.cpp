#include "IssueGraphMemo.h"

std::pair<IssueGraph::Graph, IssueGraph::Layout> IssueGraphMemo::prepared(const IssueGraph::Graph& graph,
                                                                          const std::optional<QString>& scope)
{
    if (m_graph && m_scoped && m_layout && m_scope && *m_scope == scope && *m_graph == graph)
        return {*m_scoped, *m_layout};
    IssueGraph::Graph scoped = IssueGraph::scoped(graph, scope);
    IssueGraph::Layout layout = IssueGraph::layout(scoped);
    ++m_layoutComputations;
    m_graph = graph;
    m_scope = scope;
    m_scoped = scoped;
    m_layout = layout;
    // The chain belongs to the graph it was walked in.
    m_chainFor.reset();
    m_chain.reset();
    return {scoped, layout};
}

std::optional<QSet<QString>> IssueGraphMemo::chain(const IssueGraph::Graph& graph,
                                                   const std::optional<QString>& from)
{
    if (m_chainFor && *m_chainFor == from)
        return m_chain;
    std::optional<QSet<QString>> result;
    if (from) {
        ++m_chainComputations;
        QSet<QString> keys = graph.chain(*from);
        if (!keys.isEmpty())
            result = std::move(keys);
    }
    m_chainFor = from;
    m_chain = result;
    return result;
}

IssueKanban::Board IssueGraphMemo::isolatedBoard(const IssueGraph::Graph& graph)
{
    if (m_boardGraph && m_board && *m_boardGraph == graph)
        return *m_board;
    ++m_boardComputations;
    m_boardGraph = graph;
    m_board = IssueKanban::board(graph.isolatedNodes);
    return *m_board;
}
