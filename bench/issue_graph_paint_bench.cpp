// The graph mode's canvas for a folder of 600 issues: building, laying out and drawing the first frame
// against the layout alone, and one pan step of a zoomed-out canvas against an empty one of the same size.

#include <issues/IssueGraph.h>
#include <issues/IssueGraphLayout.h>
#include <ui/issues/IssueGraphCanvasView.h>
#include <ui/issues/IssueGraphStageView.h>

#include <QApplication>
#include <QList>
#include <QString>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The folder of bench_issue_graph: chains with relations that skip layers, some struck, some done.
QList<IssueGraph::Input> folder(int count)
{
    QList<IssueGraph::Input> inputs;
    const auto id = [](int n) { return QStringLiteral("ISS-%1").arg(n, 3, 10, QLatin1Char('0')); };
    for (int i = 1; i <= count; ++i) {
        IssueGraph::Input in;
        in.id = id(i);
        in.title = QStringLiteral("Issue number %1").arg(i);
        in.status = i % 4 == 0 ? QStringLiteral("done") : QStringLiteral("todo");
        in.milestone = QStringLiteral("M%1 — stage").arg(i / 40);
        const int near = i - 1 - i % 5;
        if (near >= 1)
            in.blockedBy.append({id(near), i % 11 == 0});
        if (i % 3 == 0 && i / 2 >= 1 && i / 2 != near)
            in.blockedBy.append({id(i / 2), false});
        if (i % 5 != 4 && i + 1 <= count)
            in.blocks.append({id(i + 1), false});
        if (2 * i <= count)
            in.blocks.append({id(2 * i), false});
        inputs.append(in);
    }
    return inputs;
}

const QSize stageSize(1200, 760);

void BM_Layout600(benchmark::State& state)
{
    const IssueGraph::Graph graph = IssueGraph::build(folder(600), {}, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueGraph::layout(graph));
}

void BM_BuildLayoutFirstFrame600(benchmark::State& state)
{
    const QList<IssueGraph::Input> inputs = folder(600);
    IssueGraphStageView stage;
    stage.resize(stageSize);
    stage.show();
    for (auto _ : state) {
        const IssueGraph::Graph graph = IssueGraph::build(inputs, {}, {});
        auto picture = std::make_shared<IssueGraphCanvasPicture>(IssueGraph::layout(graph), std::nullopt,
                                                                 std::nullopt, true);
        stage.setPicture(picture, QString::number(state.iterations()));
        stage.repaint();
    }
}

void panSteps(benchmark::State& state, std::shared_ptr<const IssueGraphPicture> picture)
{
    IssueGraphStageView stage;
    stage.resize(stageSize);
    stage.show();
    stage.setPicture(std::move(picture), QStringLiteral("*"));
    stage.setViewport({0.2, {0, 0}});
    stage.repaint();
    double step = -8;
    for (auto _ : state) {
        // Back and forth along the picture, so every step moves.
        const IssueGraphViewport before = stage.viewport();
        stage.panBy(QSizeF(step, 0));
        if (stage.viewport() == before) {
            step = -step;
            stage.panBy(QSizeF(step, 0));
        }
        stage.repaint();
    }
}

// An empty picture of the same size as the 600-issue layout.
class EmptyPicture : public IssueGraphPicture {
public:
    explicit EmptyPicture(QSizeF size) : m_size(size) {}
    QSizeF size() const override { return m_size; }
    void paint(QPainter&, const QRectF&) const override {}
    std::optional<Hit> hitAt(const QPointF&) const override { return std::nullopt; }

private:
    QSizeF m_size;
};

void BM_PanStepZoomedOut600(benchmark::State& state)
{
    const IssueGraph::Graph graph = IssueGraph::build(folder(600), {}, {});
    panSteps(state, std::make_shared<IssueGraphCanvasPicture>(IssueGraph::layout(graph), std::nullopt,
                                                              std::nullopt, true));
}

void BM_PanStepEmpty(benchmark::State& state)
{
    const IssueGraph::Graph graph = IssueGraph::build(folder(600), {}, {});
    panSteps(state, std::make_shared<EmptyPicture>(IssueGraph::layout(graph).size));
}

} // namespace

BENCHMARK(BM_Layout600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLayoutFirstFrame600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepZoomedOut600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStepEmpty)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
