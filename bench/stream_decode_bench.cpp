// Decoding the CLI's stream-json lines into records, against parsing the same lines with
// QJsonDocument::fromJson alone. The run ends with the ratio of the two.

#include <agent/stream/StreamLine.h>

#include <QFile>
#include <QJsonDocument>
#include <QList>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Each element is one JSON record without its newline. A recording that fails to open adds
// nothing, and the line count printed beside the final ratio shows how much was loaded.
QList<QByteArray> fixtureLines()
{
    QList<QByteArray> lines;
    for (const char* name : {"01-text-string", "04-bash-allow", "05-bash-deny", "07-interrupt"}) {
        QFile file(QStringLiteral(VORN_STREAM_FIXTURES "/%1.stdout.jsonl").arg(QLatin1StringView(name)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.append(line);
        }
    }
    return lines;
}

const QList<QByteArray>& lines()
{
    // Read on the first call and kept for the whole run, so parsing and decoding work on the very
    // same bytes.
    static const QList<QByteArray> all = fixtureLines();
    return all;
}

qint64 totalBytes()
{
    // The split has removed the newlines, so they do not count toward the throughput.
    qint64 bytes = 0;
    for (const QByteArray& line : lines())
        bytes += line.size();
    return bytes;
}

void BM_ParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& line : lines())
            benchmark::DoNotOptimize(QJsonDocument::fromJson(line));
    }
    state.SetItemsProcessed(state.iterations() * lines().size());
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_ParseOnly);

void BM_Decode(benchmark::State& state)
{
    qint64 failures = 0;
    for (auto _ : state) {
        for (const QByteArray& line : lines()) {
            const auto record = StreamLine::decode(QByteArrayView(line));
            failures += record.has_value() ? 0 : 1;
            benchmark::DoNotOptimize(record);
        }
    }
    // One failed line in any pass discards the result, because a decoder that gives up early would
    // look faster than it is.
    if (failures > 0)
        state.SkipWithError("a fixture line failed to decode");
    state.SetItemsProcessed(state.iterations() * lines().size());
    state.SetBytesProcessed(state.iterations() * totalBytes());
}
BENCHMARK(BM_Decode);

// As the session calls it: the line arrives as text from the line splitter.
void BM_DecodeFromText(benchmark::State& state)
{
    // Converted before the loop, so the timing covers decoding from QString but not fromUtf8.
    QStringList texts;
    for (const QByteArray& line : lines())
        texts.append(QString::fromUtf8(line));
    for (auto _ : state) {
        for (const QString& text : texts)
            benchmark::DoNotOptimize(StreamLine::decode(text));
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_DecodeFromText);

// One tool result of a long shell output (2 MiB of lines with quotes, tabs and Korean text), the largest
// kind of line a session sees.
const QByteArray& largeToolResult()
{
    static const QByteArray line = [] {
        // The doubled backslashes below put JSON escapes into the text, so it can be spliced
        // between quotes as it stands. The size check counts escaped bytes: each entry has four
        // two-byte escapes, so its decoded content is four bytes shorter.
        QByteArray text;
        for (int i = 0; text.size() < 2 * 1024 * 1024; ++i)
            text += "src/file_" + QByteArray::number(i) +
                    ".cpp:\\t\\\"warning\\\" \xea\xb2\xbd\xea\xb3\xa0 unused value\\n";
        // The last quote of the first raw string opens the content value, and the first quote of
        // the second one closes it.
        return R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_1","type":"tool_result","content":")" +
               text + R"(","is_error":false}]},"parent_tool_use_id":null,"session_id":"s"})";
    }();
    return line;
}

void BM_LargeToolResultParseOnly(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(largeToolResult()));
    state.SetBytesProcessed(state.iterations() * largeToolResult().size());
}
BENCHMARK(BM_LargeToolResultParseOnly)->Unit(benchmark::kMillisecond);

void BM_LargeToolResultDecode(benchmark::State& state)
{
    for (auto _ : state) {
        const auto record = StreamLine::decode(QByteArrayView(largeToolResult()));
        if (!record)
            state.SkipWithError("the large line failed to decode");
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(state.iterations() * largeToolResult().size());
}
BENCHMARK(BM_LargeToolResultDecode)->Unit(benchmark::kMillisecond);

// Prints the usual table, then decode time over parse time from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark; a single run stands for itself.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // A plain run is stored only while its name is new, but a median overwrites. With
            // repetitions of 10, 14 and 11 the map holds 10 until the aggregate replaces it with
            // 11.
            if (median ||
                (run.run_type == Run::RT_Iteration && !m_seconds.contains(run.run_name.function_name)))
                m_seconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // These keys must match the benchmark function names. If a filter leaves either one out,
        // no ratio is printed.
        const auto parse = m_seconds.find("BM_ParseOnly");
        const auto decode = m_seconds.find("BM_Decode");
        if (parse != m_seconds.end() && decode != m_seconds.end() && parse->second > 0)
            std::printf("decode / parse-only CPU time: %.2fx (%lld lines)\n", decode->second / parse->second,
                        static_cast<long long>(lines().size()));
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Passing a reporter replaces the default console one, so RatioReporter has to forward to its
    // base class to keep the table.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
