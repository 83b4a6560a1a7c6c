// The version window's hot paths on a repository of about 4,000 commits with topic branches and merges and an
// upstream both sides of which moved: the whole status load (six git commands, two 300-commit histories,
// lanes, porcelain status), that load against the slowest of its commands run alone, and the lane layout
// alone over 300 and 3,000 commits.

#include <core/process/EventLoopChoice.h>
#include <git/GitPorcelainStatus.h>
#include <git/GitProcess.h>
#include <git/GitStatusReader.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>
#include <chrono>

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
        // An upstream 30 commits behind with 3 commits of its own, so the distance is counted too; made
        // without touching the working tree.
        QString tip = run({QStringLiteral("rev-parse"), QStringLiteral("main~30")}).trimmed();
        for (int i = 0; i < 3; ++i)
            tip = run({QStringLiteral("-c"), QStringLiteral("user.name=Bench"), QStringLiteral("-c"),
                       QStringLiteral("user.email=bench@example.com"), QStringLiteral("commit-tree"),
                       tip + QStringLiteral("^{tree}"), QStringLiteral("-p"), tip, QStringLiteral("-m"),
                       QStringLiteral("theirs")})
                      .trimmed();
        run({QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/main"), tip});
        run({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
             path + QStringLiteral("/.git")});
        run({QStringLiteral("config"), QStringLiteral("branch.main.remote"), QStringLiteral("origin")});
        run({QStringLiteral("config"), QStringLiteral("branch.main.merge"),
             QStringLiteral("refs/heads/main")});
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

// The load of a 300-commit window against its own commands run one by one: "ratio" is the load over the
// slowest command alone, "sum_ms" what the commands cost one after another. "together_ms" is the same
// commands started all at once on the pool without the reader, and "floor" that over the slowest alone:
// what the machine allows when it cannot run them all side by side. "start_ms" is one `git version` and
// "six_starts_ms" six of them started at once.
void BM_StatusLoadAgainstSlowestCommand(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Repository& repo = repository();
    const QString count = QStringLiteral("301");
    const QString format = GitStatusReader::prettyFormat();
    // The reader's commands.
    const QList<QStringList> commands = {
        {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"), QStringLiteral("--abbrev-ref"),
         QStringLiteral("HEAD")},
        {QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("--parents"),
         QStringLiteral("-n"), count, format},
        {QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("--exclude=refs/stash"),
         QStringLiteral("--exclude=refs/notes/*"), QStringLiteral("--all"), QStringLiteral("--date-order"),
         QStringLiteral("--parents"), QStringLiteral("-n"), count, format},
        GitPorcelainStatus::arguments(),
        {QStringLiteral("branch"), QStringLiteral("--no-column"),
         QStringLiteral("--format=%(refname:short)")},
        {QStringLiteral("remote")},
    };
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    Clock::duration loading{}, slowest{}, sum{}, together{}, oneStart{}, sixStarts{};
    const auto runOne = [&repo](const QStringList& args) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(GitProcess::run(repo.git, args, repo.path));
        return Clock::now() - t0;
    };
    // All of `list` started at once on the pool, until the last one ends.
    const auto runTogether = [&repo](const QList<QStringList>& list) {
        const auto t0 = Clock::now();
        QList<QFuture<GitProcess::Result>> running;
        for (const QStringList& args : list)
            running << QtConcurrent::run(
                [&repo, args] { return GitProcess::run(repo.git, args, repo.path); });
        for (QFuture<GitProcess::Result>& command : running)
            command.waitForFinished();
        return Clock::now() - t0;
    };
    const QStringList version = {QStringLiteral("version")};
    for (auto _ : state) {
        // What starting a process costs here, alone and six at once: where starts cannot run side by side,
        // "floor" cannot come near 1 however the reader schedules its commands.
        oneStart += runOne(version);
        sixStarts += runTogether(QList<QStringList>(commands.size(), version));

        Clock::duration longest{};
        for (const QStringList& args : commands) {
            const auto spent = runOne(args);
            longest = std::max(longest, spent);
            sum += spent;
        }
        slowest += longest;
        together += runTogether(commands);
        const auto t0 = Clock::now();
        const auto status = GitStatusReader::loadNow(repo.path, 300);
        loading += Clock::now() - t0;
        if (!status || !status->hasRemote || status->behind != 3) {
            const std::string seen = status ? "remote " + std::to_string(status->hasRemote) + " ahead " +
                                                  std::to_string(status->ahead) + " behind " +
                                                  std::to_string(status->behind)
                                            : std::string("no status");
            state.SkipWithError(("the status did not load the upstream distance: " + seen).c_str());
        }
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = seconds(loading) * 1e3 / n;
    state.counters["slowest_ms"] = seconds(slowest) * 1e3 / n;
    state.counters["sum_ms"] = seconds(sum) * 1e3 / n;
    state.counters["ratio"] = seconds(loading) / std::max(seconds(slowest), 1e-12);
    state.counters["together_ms"] = seconds(together) * 1e3 / n;
    state.counters["floor"] = seconds(together) / std::max(seconds(slowest), 1e-12);
    state.counters["start_ms"] = seconds(oneStart) * 1e3 / n;
    state.counters["six_starts_ms"] = seconds(sixStarts) * 1e3 / n;
}
BENCHMARK(BM_StatusLoadAgainstSlowestCommand)->Unit(benchmark::kMillisecond)->Iterations(20);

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
