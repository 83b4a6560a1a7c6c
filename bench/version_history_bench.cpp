// The version window's history view on 3,000 commits with several open lanes: building the model (placement,
// rendered rows, per-row edge lists) and painting one screenful of rows, as a scroll repaints it.

#include <git/GitStatusReader.h>
#include <ui/version/GitGraphDelegate.h>
#include <ui/version/GitGraphModel.h>

#include "offscreen_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <benchmark/benchmark.h>

namespace {

// Newest first: a main line with a topic branch forking every 6 commits and merging 18 commits later.
QList<GitStatusReader::GitCommit> commits(int count)
{
    QList<GitStatusReader::GitCommit> out;
    for (int i = 0; i < count; ++i) {
        GitStatusReader::GitCommit commit;
        commit.hash = QString::number(i).rightJustified(40, u'0');
        commit.subject = QStringLiteral("커밋 %1: a subject of ordinary length").arg(i);
        commit.author = QStringLiteral("Bench");
        commit.timestamp = 1700000000 - i * 60;
        if (i + 1 < count)
            commit.parents.append(QString::number(i + 1).rightJustified(40, u'0'));
        if (i % 6 == 0 && i + 18 < count)
            commit.parents.append(QString::number(i + 18).rightJustified(40, u'0'));
        if (i % 50 == 0)
            commit.refs = {QStringLiteral("tag-%1").arg(i), QStringLiteral("origin/topic-%1").arg(i)};
        out.append(commit);
    }
    out.first().refs = {QStringLiteral("HEAD"), QStringLiteral("main")};
    return out;
}

void BM_ModelBuild(benchmark::State& state)
{
    const QList<GitStatusReader::GraphRow> rows = GitStatusReader::layout(commits(int(state.range(0))));
    GitGraphModel model;
    for (auto _ : state) {
        model.setContent(rows, 3);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ModelBuild)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_PaintScreenful(benchmark::State& state)
{
    GitGraphModel model;
    model.setContent(GitStatusReader::layout(commits(3000)), 3);
    GitGraphDelegate delegate(model);
    QImage image(720, 40 * 24, QImage::Format_ARGB32_Premultiplied);
    const int widths[] = {120, 330, 76, 130, 116};
    int first = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        option.fontMetrics = QFontMetrics(option.font);
        option.palette = QApplication::palette();
        for (int row = 0; row < 40; ++row) {
            int x = 0;
            for (int column = 0; column < GitGraphModel::columnCount_; ++column) {
                option.rect = QRect(x, row * 24, widths[column], 24);
                delegate.paint(&painter, option, model.index(first + row, column));
                x += widths[column];
            }
        }
        first = (first + 40) % (model.rowCount() - 40);
    }
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
