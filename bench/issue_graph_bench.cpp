// Building and laying out the dependency graph of a folder of a few hundred issues, as the issue window
// does on every reload and scope change.

#include "issue_graph_folder.h"

#include <issues/IssueGraph.h>
#include <issues/IssueGraphLayout.h>

#include <QList>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

void BM_IssueGraphBuild(benchmark::State& state)
{
    const QList<IssueGraph::Input> inputs = issueGraphFolder(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueGraph::build(inputs, {}, {}));
}

void BM_IssueGraphLayout(benchmark::State& state)
{
    const IssueGraph::Graph graph = IssueGraph::build(issueGraphFolder(int(state.range(0))), {}, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueGraph::layout(graph));
    qsizetype lanes = 0;
    for (const IssueGraph::Link& link : IssueGraph::layout(graph).links)
        lanes += link.pointCount - 2;
    state.counters["edges"] = double(graph.edges.size());
    state.counters["lanes"] = double(lanes);
}

} // namespace

BENCHMARK(BM_IssueGraphBuild)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueGraphLayout)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
