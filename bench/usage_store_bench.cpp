// Recording 100,000 usage events into usage.sqlite, folding them into hourly counts, and opening a store
// that holds all the hourly counts it keeps (400 days), which checks the whole file for damage first.

#include <core/usage/UsageStore.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

// 400 days of hours, each with every one of 32 names under two versions: 614,400 hourly rows.
static void BM_UsageOpenFullStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("usage.sqlite"));
    UsageStore(path).record(QStringLiteral("signal_0"), kStart, QStringLiteral("1.4.2 (87)"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const int filled = sqlite3_exec(
        db,
        "WITH RECURSIVE hours(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM hours WHERE i < 9599),"
        " names(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM names WHERE n < 31),"
        " versions(v) AS (VALUES ('1.4.2 (87)'), ('1.5.0 (90)'))"
        " INSERT INTO hourly (hour, name, version, count)"
        " SELECT strftime('%Y-%m-%dT%H', 1772323200 + i * 3600, 'unixepoch'), 'signal_' || n, v, 1 + n"
        " FROM hours, names, versions",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (filled != SQLITE_OK) {
        state.SkipWithError("could not fill the store");
        return;
    }
    for (auto _ : state) {
        auto store = std::make_unique<UsageStore>(path, UsageStore::Opening::wait);
        state.PauseTiming();
        if (store->openNotice())
            state.SkipWithError("the full store was taken for a damaged one");
        store.reset();
        state.ResumeTiming();
    }
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_UsageOpenFullStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
