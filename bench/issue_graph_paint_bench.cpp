// The graph mode's canvas for a folder of 600 issues: building, laying out and drawing the first frame
// against the layout alone, and one pan step of a zoomed-out canvas against an empty one of the same size.

#include "issue_graph_folder.h"
#include "offscreen_main.h"

#include <issues/IssueGraph.h>
#include <issues/IssueGraphLayout.h>
#include <ui/issues/IssueGraphCanvasView.h>
#include <ui/issues/IssueGraphStageView.h>

#include <QApplication>
#include <QList>
#include <QString>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Every stage in these benchmarks gets this size, so frame times can be compared from one
// benchmark to the next.
const QSize stageSize(1200, 760);

// Until its window is exposed, a widget's repaint draws nothing.
void showExposed(QWidget& stage)
{
    stage.resize(stageSize);
    stage.show();
    // Ending the process here keeps a run from reporting times for repaints that drew nothing.
    if (!QTest::qWaitForWindowExposed(&stage))
        qFatal("the stage was never exposed");
}

void BM_Layout600(benchmark::State& state)
{
    // The graph is built once before the loop, so the time covers the layout and freeing its
    // result, not the build.
    const IssueGraph::Graph graph = IssueGraph::build(issueGraphFolder(600), {}, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueGraph::layout(graph));
}

// The inputs and the exposed window are ready before timing starts. Each iteration then pays for
// the build, the layout, the picture, handing it to the stage and drawing it.
void BM_BuildLayoutFirstFrame600(benchmark::State& state)
{
    const QList<IssueGraph::Input> inputs = issueGraphFolder(600);
    IssueGraphStageView stage;
    showExposed(stage);
    for (auto _ : state) {
        const IssueGraph::Graph graph = IssueGraph::build(inputs, {}, {});
        auto picture = std::make_shared<IssueGraphCanvasPicture>(IssueGraph::layout(graph), std::nullopt,
                                                                 std::nullopt, true);
        stage.setPicture(picture, QString::number(state.iterations()));
        // repaint() draws before it returns, while update() would leave the drawing to an event
        // loop that does not run here.
        stage.repaint();
    }
}

// The parts of the first frame, to see where it goes.
void BM_Build600(benchmark::State& state)
{
    const QList<IssueGraph::Input> inputs = issueGraphFolder(600);
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueGraph::build(inputs, {}, {}));
}

void BM_Picture600(benchmark::State& state)
{
    // Build and layout both happen here, outside the loop, which leaves only the picture's
    // construction and release to be timed.
    const IssueGraph::Layout layout = IssueGraph::layout(IssueGraph::build(issueGraphFolder(600), {}, {}));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::make_shared<IssueGraphCanvasPicture>(layout, std::nullopt, std::nullopt, true));
}

void BM_FirstPaint600(benchmark::State& state)
{
    // One finished picture serves all iterations, so only setPicture and the repaint are timed.
    const auto picture = std::make_shared<IssueGraphCanvasPicture>(
        IssueGraph::layout(IssueGraph::build(issueGraphFolder(600), {}, {})), std::nullopt, std::nullopt,
        true);
    IssueGraphStageView stage;
    showExposed(stage);
    for (auto _ : state) {
        stage.setPicture(picture, QString::number(state.iterations()));
        stage.repaint();
    }
}

void panSteps(benchmark::State& state, std::shared_ptr<const IssueGraphPicture> picture)
{
    IssueGraphStageView stage;
    showExposed(stage);
    stage.setPicture(std::move(picture), QStringLiteral("*"));
    stage.setViewport({0.2, {0, 0}});
    // The first frame at this viewport is drawn before the loop, so the timed repaints are those
    // that follow a pan.
    stage.repaint();
    double step = -8;
    for (auto _ : state) {
        // Back and forth along the picture, so every step moves.
        const IssueGraphViewport before = stage.viewport();
        stage.panBy(QSizeF(step, 0));
        // An unchanged viewport means the pan had no room left in that direction. With step at -8
        // it becomes 8 and the pan is repeated, so that iteration calls panBy twice but still
        // repaints once.
        if (stage.viewport() == before) {
            step = -step;
            stage.panBy(QSizeF(step, 0));
        }
        stage.repaint();
    }
    // These are totals for the run, not averages per step, so read them against the iteration
    // count.
    state.counters["full_paints"] = stage.fullPaints();
    state.counters["strip_paints"] = stage.stripPaints();
}

// An empty picture of the same size as the 600-issue layout.
class EmptyPicture : public IssueGraphPicture {
public:
    explicit EmptyPicture(QSizeF size) : m_size(size) {}
    QSizeF size() const override { return m_size; }
    // With nothing drawn here, a pan step costs only the stage's own work, the baseline for the
    // 600-issue canvas.
    void paint(QPainter&, const QRectF&) const override {}
    std::optional<Hit> hitAt(const QPointF&) const override { return std::nullopt; }

private:
    QSizeF m_size;
};

void BM_PanStepZoomedOut600(benchmark::State& state)
{
    const IssueGraph::Graph graph = IssueGraph::build(issueGraphFolder(600), {}, {});
    panSteps(state, std::make_shared<IssueGraphCanvasPicture>(IssueGraph::layout(graph), std::nullopt,
                                                              std::nullopt, true));
}

void BM_PanStepEmpty(benchmark::State& state)
{
    // The graph is laid out only for its size, which gives the empty picture the same extent to
    // pan across.
    const IssueGraph::Graph graph = IssueGraph::build(issueGraphFolder(600), {}, {});
    panSteps(state, std::make_shared<EmptyPicture>(IssueGraph::layout(graph).size));
}

} // namespace

BENCHMARK(BM_Layout600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLayoutFirstFrame600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPaint600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanStepZoomedOut600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanStepEmpty)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The stage is a widget, and Qt widgets need a QApplication rather than a QCoreApplication.
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
