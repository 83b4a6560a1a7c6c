// The version window's hot paths on a repository of about 4,000 commits with topic branches and merges: the
// whole status load (nine git commands, two 300-commit histories, lanes, porcelain status) and the lane
// layout alone over 300 and 3,000 commits.

#include <core/EventLoopChoice.h>
#include <git/GitProcess.h>
#include <git/GitStatusReader.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kMainCommits = 2000;
constexpr int kTopicEvery = 8;
constexpr int kTopicLength = 8;

// A fast-import stream: a main line where every 8th commit starts a topic branch of 8 commits whose dates
// interleave with the next 24 main commits, so several topics are open at once and the date-ordered graph
// needs several lanes; two of every three topics are merged back 24 commits later, the rest stay open.
QByteArray historyStream()
{
    QByteArray stream;
    int mark = 0;
    const auto at = [](int mainIndex, int offset) { return 1700000000 + qint64(mainIndex) * 10 + offset; };
    const auto commit = [&](const QByteArray& ref, qint64 time, int from, int merge, const QByteArray& file) {
        ++mark;
        const QByteArray message = "commit " + QByteArray::number(mark) + '\n';
        const QByteArray content = "change " + QByteArray::number(mark) + '\n';
        stream += "commit " + ref + "\nmark :" + QByteArray::number(mark) +
                  "\ncommitter Bench <bench@example.com> " + QByteArray::number(time) + " +0000\ndata " +
                  QByteArray::number(message.size()) + '\n' + message;
        if (from > 0)
            stream += "from :" + QByteArray::number(from) + '\n';
        if (merge > 0)
            stream += "merge :" + QByteArray::number(merge) + '\n';
        stream +=
            "M 644 inline " + file + "\ndata " + QByteArray::number(content.size()) + '\n' + content + '\n';
        return mark;
    };
    QHash<int, int> mergeAt; // main index -> topic tip to merge there
    int main = 0;
    for (int i = 0; i < kMainCommits; ++i) {
        main = commit("refs/heads/main", at(i, 0), main, mergeAt.take(i),
                      "src/file" + QByteArray::number(i % 40) + ".txt");
        if (i % kTopicEvery != 0)
            continue;
        const int topicNumber = i / kTopicEvery;
        const QByteArray ref = "refs/heads/topic-" + QByteArray::number(topicNumber);
        int tip = main;
        for (int j = 0; j < kTopicLength; ++j)
            tip = commit(ref, at(i + 3 * j, 5), tip, 0, "topic/t" + QByteArray::number(topicNumber) + ".txt");
        if (topicNumber % 3 != 2)
            mergeAt.insert(i + 3 * kTopicLength, tip);
    }
    return stream;
}

struct Repository {
    QTemporaryDir dir;
    QString path;
    QString git;

    Repository()
    {
        path = dir.path() + QStringLiteral("/repo");
        QDir().mkpath(path);
        git = GitProcess::gitURL().value_or(QString());
        run({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        GitProcess::run(git, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, path,
                        QString::fromUtf8(historyStream()));
        run({QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"),
             QStringLiteral("main")});
        // A few working-tree changes for the porcelain listing.
        for (int i = 0; i < 5; ++i) {
            QFile file(path + QStringLiteral("/src/file%1.txt").arg(i));
            if (file.open(QIODevice::Append))
                file.write("edited\n");
        }
    }

    QString run(const QStringList& args) const { return GitProcess::run(git, args, path).out; }
};

Repository& repository()
{
    static Repository repo;
    return repo;
}

QList<GitStatusReader::GitCommit> allCommits(int count)
{
    return GitStatusReader::parseLog(
        repository().run({QStringLiteral("log"), QStringLiteral("--all"), QStringLiteral("--date-order"),
                          QStringLiteral("--parents"), QStringLiteral("-n"), QString::number(count),
                          GitStatusReader::prettyFormat()}));
}

void BM_StatusLoad(benchmark::State& state)
{
    const QString path = repository().path;
    for (auto _ : state) {
        const auto status = GitStatusReader::loadNow(path, int(state.range(0)));
        if (!status || status->graphRows.size() != state.range(0))
            state.SkipWithError("the status did not load a full window");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_StatusLoad)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_LaneLayout(benchmark::State& state)
{
    const QList<GitStatusReader::GitCommit> commits = allCommits(int(state.range(0)));
    if (commits.size() != state.range(0)) {
        state.SkipWithError("the repository has fewer commits than asked for");
        return;
    }
    int lanes = 0;
    for (auto _ : state) {
        const auto rows = GitStatusReader::layout(commits);
        lanes = std::max_element(rows.cbegin(), rows.cend(), [](const auto& a, const auto& b) {
                    return a.laneCount < b.laneCount;
                })->laneCount;
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["widest"] = lanes;
}
BENCHMARK(BM_LaneLayout)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_ParseLog(benchmark::State& state)
{
    const QString text =
        repository().run({QStringLiteral("log"), QStringLiteral("--all"), QStringLiteral("--date-order"),
                          QStringLiteral("--parents"), QStringLiteral("-n"), QStringLiteral("301"),
                          GitStatusReader::prettyFormat()});
    for (auto _ : state)
        benchmark::DoNotOptimize(GitStatusReader::parseLog(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_ParseLog)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Each git command waits on a local event loop, which needs an application object.
    EventLoopChoice::preferQtEventLoop(argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
