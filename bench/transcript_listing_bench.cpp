// Listing a project's resume list over a large transcript folder, against two floors measured on
// the same files: a stat of every file, and reading the first and last 64 KiB of every file.

#include <agent/transcripts/ClaudeSessionHistory.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 2000;
constexpr qint64 kTotalBytes = 1000LL * 1000 * 1000;
// envelope() repeats this path as a literal. Change both together, so that the records name the
// directory the listing asks for.
const QString kCwd = QStringLiteral("/home/dev/src/my proj_1.x");

// Leaves the object open after a comma, so the caller must add at least one member and the closing
// brace. n fills the last UUID group, padded to twelve digits: 7 becomes 000000000007.
QByteArray envelope(const char* type, int n)
{
    return QByteArrayLiteral("{\"parentUuid\":\"00000000-0000-4000-8000-") +
           QByteArray::number(n).rightJustified(12, '0') +
           "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"/home/dev/src/my proj_1.x\","
           "\"sessionId\":\"s\",\"version\":\"2.1.346\",\"gitBranch\":\"main\",\"type\":\"" +
           type + "\",\"timestamp\":\"2026-01-05T10:00:00.000Z\",";
}

// The text goes in unescaped, so it must not contain quotes, backslashes or control characters.
QByteArray userLine(const QByteArray& text, int n)
{
    return envelope("user", n) + "\"message\":{\"role\":\"user\",\"content\":\"" + text + "\"}}\n";
}

QByteArray assistantLine(int n)
{
    return envelope("assistant", n) +
           "\"message\":{\"model\":\"claude-sonnet-5-5\",\"role\":\"assistant\",\"content\":[{\"type\":"
           "\"text\","
           "\"text\":\"Looking at the build files now.\"},{\"type\":\"tool_use\",\"id\":\"toolu_" +
           QByteArray::number(n) +
           "\",\"name\":\"Read\",\"input\":{\"file_path\":\"/home/dev/src/"
           "a.cpp\"}}],\"usage\":{\"input_tokens\":3,"
           "\"output_tokens\":120,\"cache_read_input_tokens\":40000}}}\n";
}

// Called with the same n as assistantLine(), so that tool_use_id names the call it answers. bytes
// is the length of the filler, not of the whole line.
QByteArray toolResultLine(int n, qsizetype bytes)
{
    return envelope("user", n) + "\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"toolu_" +
           QByteArray::number(n) + "\",\"type\":\"tool_result\",\"content\":\"" + QByteArray(bytes, 'x') +
           "\"}]}}\n";
}

QByteArray titleLine(int file)
{
    return "{\"type\":\"ai-title\",\"aiTitle\":\"Generated title " + QByteArray::number(file) +
           "\",\"sessionId\":\"s\"}\n";
}

// 2,000 transcripts of about 1 GB: a third titled near the head, a third with the title appended at
// the end, a third never titled; sizes spread between 50 KB and 950 KB.
class Fixture {
public:
    Fixture()
    {
        m_root = m_dir.path() + QStringLiteral("/projects");
        const QString folder = m_root + u'/' + ClaudeSessionHistory::projectFolderName(kCwd);
        QDir().mkpath(folder);
        // The fixed seed gives the same sizes on every run. The inner loop draws from it too, so
        // changing one range shifts the files that follow.
        QRandomGenerator rng(7);
        const qint64 mean = kTotalBytes / kFiles;
        for (int f = 0; f < kFiles; ++f) {
            // The mean is 500,000, so the target is 50,000 plus a draw from 0 to 899,999.
            const qint64 target = mean / 10 + qint64(rng.bounded(int(mean * 18 / 10)));
            QByteArray data = "{\"type\":\"file-history-snapshot\",\"messageId\":\"m\",\"snapshot\":{},"
                              "\"isSnapshotUpdate\":false}\n";
            data += userLine("Please fix the failing build in module " + QByteArray::number(f), 0);
            if (f % 3 == 0)
                data += titleLine(f);
            // The size is checked before each pair of lines, so a file can pass its target by up
            // to one pair plus the closing lines.
            for (int n = 1; data.size() < target; ++n) {
                data += assistantLine(n);
                data += toolResultLine(n, 1500 + rng.bounded(6000));
            }
            // The closing assistant line still follows, so this title is not the last line of the
            // file, though it lies well within the final 64 KiB.
            if (f % 3 == 1)
                data += titleLine(f);
            data += assistantLine(0);
            QFile file(folder + QStringLiteral("/%1.jsonl").arg(f, 8, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(data);
            m_bytes += data.size();
            m_paths << file.fileName();
        }
    }
    QString root() const { return m_root; }
    const QStringList& paths() const { return m_paths; }
    qint64 bytes() const { return m_bytes; }

private:
    QTemporaryDir m_dir;
    QString m_root;
    QStringList m_paths;
    qint64 m_bytes = 0;
};

// Built on the first call. Each benchmark makes that call before its timed loop, so writing the
// files is not measured. The static lives until exit, when QTemporaryDir deletes the tree.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_FloorStatAll(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        for (const QString& path : f.paths()) {
            struct stat st {};
            benchmark::DoNotOptimize(::stat(QFile::encodeName(path).constData(), &st));
        }
    }
    state.counters["files"] = f.paths().size();
    state.counters["MB"] = double(f.bytes()) / 1e6;
}

void BM_FloorHeadAndTail64K(benchmark::State& state)
{
    Fixture& f = fixture();
    // Both reads overwrite this one buffer, since only the cost of reading matters.
    QByteArray buf(65536, Qt::Uninitialized);
    for (auto _ : state) {
        for (const QString& path : f.paths()) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            benchmark::DoNotOptimize(::pread(fd, buf.data(), 65536, 0));
            // A file under 64 KiB, which a target near 50,000 can give, would yield a negative
            // offset. It is read from the start again instead.
            benchmark::DoNotOptimize(::pread(fd, buf.data(), 65536, std::max<off_t>(0, st.st_size - 65536)));
            ::close(fd);
        }
    }
}

void BM_ListWithTitles(benchmark::State& state)
{
    Fixture& f = fixture();
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto list = ClaudeSessionHistory::sessions(QStringLiteral("p"), kCwd, kCwd, f.root());
        listed = list.size();
        benchmark::DoNotOptimize(list);
    }
    // Untitled transcripts count too. Without this check, a listing that drops files would pass as
    // a fast one.
    if (listed != f.paths().size())
        state.SkipWithError("not every transcript was listed");
}

} // namespace

// The shared unit lets both floors be compared directly with the listing.
BENCHMARK(BM_FloorStatAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorHeadAndTail64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWithTitles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
