// A reply that is mostly a table, streamed into the chat's reply view in 400 deltas inside a scrolled
// viewport, laid out after every delta as the chat would be. Rows already shown keep their views, so a
// delta costs about what its own rows cost, not what the whole table costs.

#include <ui/markdown/ChatResponseView.h>

#include "offscreen_main.h"

#include <QApplication>
#include <QScrollArea>
#include <benchmark/benchmark.h>

namespace {

QString tableReply(int rows)
{
    QString reply = QStringLiteral("변경된 파일입니다.\n\n| 파일 | 변경 | 상태 |\n|---|---|---|\n");
    for (int r = 0; r < rows; ++r)
        reply +=
            QStringLiteral("| src/file%1.cpp | **갱신** 로직과 [이슈](issues/ISS-%1.md) | 완료 |\n").arg(r);
    return reply;
}

void BM_StreamTableReply400Deltas(benchmark::State& state)
{
    const QString reply = tableReply(int(state.range(0)));
    const qsizetype deltas = 400;
    for (auto _ : state) {
        QScrollArea area;
        auto* view = new ChatResponseView;
        area.setWidget(view);
        area.setWidgetResizable(true);
        area.resize(640, 480);
        area.show();
        for (qsizetype i = 1; i <= deltas; ++i) {
            view->setText(reply.left(reply.size() * i / deltas));
            QApplication::processEvents();
        }
    }
}
BENCHMARK(BM_StreamTableReply400Deltas)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
