// Stream decoding and dispatch: a long stream shaped like a real CLI session (the lines of a recorded Bash
// turn, with its text deltas multiplied) through ProjectChatDispatch::handleLine, against
// QJsonDocument::fromJson alone on the same lines. Decode plus dispatch may cost at most twice the parse:
// compare BM_HandleLine with BM_FromJsonAlone. "ratio" times both in one loop, where the parse runs markedly
// slower than on its own, so it reads lower than that comparison.

#include <agent/session/ProjectChat.h>
#include <core/process/EventLoopChoice.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

constexpr int kTurns = 20;
constexpr int kDeltasPerStretch = 100;

// Recorded line numbers (from 1) of the two streamed text pieces that get multiplied.
constexpr int kFirstDelta = 5;
constexpr int kSecondDelta = 22;

const QStringList& longStream()
{
    static const QStringList lines = [] {
        // The real CLI's output for one turn that asks for and runs a Bash command (CLI 2.1.346).
        QFile recording(QStringLiteral(VORN_STREAM_FIXTURES "/04-bash-allow.stdout.jsonl"));
        if (!recording.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(recording.fileName()));
        const QStringList turn = QString::fromUtf8(recording.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QStringList out;
        for (int t = 0; t < kTurns; ++t) {
            for (int n = 1; n <= turn.size(); ++n) {
                const int copies = (n == kFirstDelta || n == kSecondDelta) ? kDeltasPerStretch : 1;
                for (int c = 0; c < copies; ++c)
                    out << turn.at(n - 1);
            }
        }
        return out;
    }();
    return lines;
}

struct Counts {
    int resets = 0;
    int rowChanges = 0;
};

qint64 dispatchAll(const QStringList& lines, Counts& counts)
{
    ProjectChat chat(QUuid::createUuid(), QStringLiteral("bench"), QStringLiteral("/tmp"),
                     QStringLiteral("t"), std::nullopt);
    QObject::connect(chat.conversation(), &QAbstractItemModel::modelReset, [&] { ++counts.resets; });
    QObject::connect(chat.conversation(), &QAbstractItemModel::dataChanged, [&] { ++counts.rowChanges; });
    QObject::connect(chat.conversation(), &QAbstractItemModel::rowsInserted, [&] { ++counts.rowChanges; });
    QObject::connect(chat.conversation(), &QAbstractItemModel::rowsRemoved, [&] { ++counts.rowChanges; });
    QElapsedTimer clock;
    clock.start();
    for (const QString& line : lines)
        chat.dispatch().handleLine(line);
    return clock.nsecsElapsed();
}

qint64 parseAll(const QStringList& lines)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString& line : lines)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(line.toUtf8()));
    return clock.nsecsElapsed();
}

void BM_FromJsonAlone(benchmark::State& state)
{
    const QStringList& lines = longStream();
    for (auto _ : state)
        parseAll(lines);
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_FromJsonAlone)->Unit(benchmark::kMillisecond);

// The strict decoder alone, to tell its share from the dispatch's.
void BM_DecodeOnly(benchmark::State& state)
{
    const QStringList& lines = longStream();
    for (auto _ : state)
        for (const QString& line : lines)
            benchmark::DoNotOptimize(StreamLine::decode(line));
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

void BM_HandleLine(benchmark::State& state)
{
    const QStringList& lines = longStream();
    Counts counts;
    for (auto _ : state)
        dispatchAll(lines, counts);
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.counters["lines"] = double(lines.size());
    state.counters["resets"] = counts.resets;
    state.counters["rowChangesPerRun"] = double(counts.rowChanges) / double(state.iterations());
}
BENCHMARK(BM_HandleLine)->Unit(benchmark::kMillisecond);

// Both measured in the same iteration, so the ratio does not depend on the machine's speed.
void BM_DispatchOverParseRatio(benchmark::State& state)
{
    const QStringList& lines = longStream();
    Counts counts;
    qint64 dispatch = 0;
    qint64 parse = 0;
    for (auto _ : state) {
        parse += parseAll(lines);
        dispatch += dispatchAll(lines, counts);
    }
    state.counters["ratio"] = double(dispatch) / double(parse);
    state.counters["resets"] = counts.resets;
}
BENCHMARK(BM_DispatchOverParseRatio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The session's streaming timer needs an application object.
    EventLoopChoice::preferQtEventLoop(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
