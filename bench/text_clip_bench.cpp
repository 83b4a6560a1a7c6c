// Clipping large tool outputs to the chat's byte budgets.

#include <core/text/UTF8Clip.h>

#include <benchmark/benchmark.h>

static void BM_ClipLargeOutput(benchmark::State& state)
{
    const QString text = QStringLiteral("로그 line 👍🏽 ").repeated(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(UTF8Clip::prefix(text, 4000));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ClipLargeOutput)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
