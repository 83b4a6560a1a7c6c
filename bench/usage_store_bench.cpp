// Recording 100,000 usage events into usage.sqlite, and folding them into hourly counts.

#include <core/usage/UsageStore.h>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kEvents = 100'000;

const QDateTime kStart(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);

QStringList signalNames()
{
    QStringList names;
    for (int i = 0; i < 32; ++i)
        names << QStringLiteral("signal_%1").arg(i);
    return names;
}

// Events spread over five days, so the roll-up writes thousands of buckets.
void recordEvents(UsageStore& store, const QStringList& names)
{
    const QString versions[] = {QStringLiteral("1.4.2 (87)"), QStringLiteral("1.5.0 (90)")};
    for (int i = 0; i < kEvents; ++i)
        store.record(names.at(i % names.size()), kStart.addSecs(i * 4), versions[i % 2]);
    store.totals(std::nullopt, std::nullopt); // waits until every queued insert has run
}

} // namespace

static void BM_UsageRecord100k(benchmark::State& state)
{
    const QStringList names = signalNames();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_unique<UsageStore>(dir.filePath(QStringLiteral("usage.sqlite")));
        state.ResumeTiming();
        recordEvents(*store, names);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["events_per_second"] = benchmark::Counter(
        static_cast<double>(kEvents) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UsageRecord100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_UsageRollUp100k(benchmark::State& state)
{
    const QStringList names = signalNames();
    int buckets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_unique<UsageStore>(dir.filePath(QStringLiteral("usage.sqlite")));
        recordEvents(*store, names);
        state.ResumeTiming();
        buckets = store->rollUp(kStart.addDays(10));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["buckets"] = buckets;
}
BENCHMARK(BM_UsageRollUp100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
