// Rendering assistant replies: a long reply at once against a bare QTextCursor floor, and a reply streamed
// in deltas, where the last delta must cost no more than the early ones.

#include <markdown/MarkdownAttributed.h>
#include <markdown/MarkdownInline.h>
#include <markdown/MarkdownStreamDocument.h>

#include "offscreen_main.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr qreal layoutWidth = 640;

// A reply of the shape the agent writes: headings, mixed Korean and English paragraphs with inline
// markup, lists, code, quotes and tables, repeated.
QString sampleReply(qsizetype minLines, qsizetype minChars)
{
    QStringList lines;
    qsizetype chars = 0;
    for (int n = 1; lines.size() < minLines || chars < minChars; ++n) {
        const QString section =
            QStringLiteral("## 단계 %1: 설정 파일 읽기\n"
                           "\n"
                           "The **loader** reads `config.json` first and then calls the\n"
                           "API\n"
                           "를 다시 호출합니다. See [the issue](issues/ISS-%1.md) for details, and *never*\n"
                           "write the file twice in one turn.\n"
                           "\n"
                           "- check the `path` argument\n"
                           "- open the file\n"
                           "  - fall back to defaults when it is ~~missing~~ absent\n"
                           "- [x] 파싱 오류 보고\n"
                           "\n"
                           "```cpp\n"
                           "auto config = Config::load(path);\n"
                           "if (!config) {\n"
                           "    return std::unexpected(config.error());\n"
                           "}\n"
                           "```\n"
                           "\n"
                           "> 참고: 이 단계는 네트워크를 쓰지 않습니다.\n"
                           "\n"
                           "| 파일 | 크기 | 상태 |\n"
                           "|---|---|---|\n"
                           "| config.json | 2 KB | 읽음 |\n"
                           "| 설정.yaml | 14 KB | **건너뜀** |\n"
                           "\n")
                .arg(n);
        chars += section.size();
        lines.append(section.split(u'\n').mid(0, section.count(u'\n')));
    }
    if (minLines > 0)
        lines = lines.mid(0, minLines);
    return lines.join(u'\n');
}

void layOut(QTextDocument& doc)
{
    doc.setTextWidth(layoutWidth);
    benchmark::DoNotOptimize(doc.size().height());
}

// The floor: the same lines written as plain blocks through a cursor, then laid out.
void BM_CursorFloor2000Lines(benchmark::State& state)
{
    const QStringList lines = sampleReply(2000, 0).split(u'\n');
    QTextCharFormat format;
    format.setFont(QGuiApplication::font());
    for (auto _ : state) {
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        QTextCursor cursor(&doc);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines.at(i), format);
        }
        layOut(doc);
    }
}
BENCHMARK(BM_CursorFloor2000Lines)->Unit(benchmark::kMillisecond);

void BM_Render2000Lines(benchmark::State& state)
{
    const QString reply = sampleReply(2000, 0);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        MarkdownAttributed::append(doc, MarkdownAttributed::render(reply, true).paragraphs, true);
        layOut(doc);
    }
}
BENCHMARK(BM_Render2000Lines)->Unit(benchmark::kMillisecond);

// The streaming floor: the same deltas written through a cursor as plain text, a new block at each
// paragraph break, laid out after every delta.
void BM_StreamFloor400Deltas(benchmark::State& state)
{
    const QString reply = sampleReply(0, 20000).left(20000);
    const qsizetype step = reply.size() / 400;
    QTextCharFormat format;
    format.setFont(QGuiApplication::font());
    for (auto _ : state) {
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        doc.setTextWidth(layoutWidth);
        QTextCursor cursor(&doc);
        bool lineEnded = false;
        for (qsizetype i = 0; i < 400; ++i) {
            const QStringView delta = QStringView(reply).mid(i * step, i == 399 ? -1 : step);
            QString run;
            for (QChar c : delta) {
                if (c != u'\n') {
                    run += c;
                    lineEnded = false;
                } else if (lineEnded) {
                    cursor.insertText(run, format);
                    run.clear();
                    cursor.insertBlock();
                    lineEnded = false;
                } else {
                    run += u' ';
                    lineEnded = true;
                }
            }
            cursor.insertText(run, format);
            benchmark::DoNotOptimize(doc.size().height());
        }
    }
}
BENCHMARK(BM_StreamFloor400Deltas)->Unit(benchmark::kMillisecond);

// 20,000 characters in 400 deltas, laid out after every delta as a visible view would be.
void BM_StreamReply400Deltas(benchmark::State& state)
{
    const QString reply = sampleReply(0, 20000).left(20000);
    const qsizetype deltas = 400;
    const qsizetype step = reply.size() / deltas;
    std::vector<double> times;
    for (auto _ : state) {
        QTextDocument doc;
        doc.setTextWidth(layoutWidth);
        MarkdownStreamDocument stream(&doc);
        times.clear();
        for (qsizetype i = 1; i <= deltas; ++i) {
            QElapsedTimer timer;
            timer.start();
            stream.setText(reply.left(i == deltas ? reply.size() : i * step));
            benchmark::DoNotOptimize(doc.size().height());
            times.push_back(timer.nsecsElapsed() / 1e3);
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    // The last delta, taken as the mean of the last ten so that one scheduler hiccup does not decide it.
    double tail = 0;
    for (size_t i = times.size() - 10; i < times.size(); ++i)
        tail += times[i] / 10;
    state.counters["median_delta_us"] = median;
    state.counters["last_delta_us"] = times.back();
    state.counters["last10_delta_us"] = tail;
    state.counters["last10_over_median"] = tail / median;
}
BENCHMARK(BM_StreamReply400Deltas)->Unit(benchmark::kMillisecond);

// One span of untrusted text built to make a naive inline reader slow; each should cost about as much as
// any other 40,000 characters.
QString hostileSpan(int kind)
{
    switch (kind) {
    case 0: // opened brackets, then links that each close all of them
        return QString(20000, u'[') + QStringLiteral("[a](b)").repeated(3334);
    case 1: // emphasis openers far from their closers
        return QStringLiteral("*a ").repeated(6667) + QStringLiteral("a*").repeated(10000);
    case 2: // backtick runs of growing length, none closed
    {
        QString s;
        for (int n = 1; s.size() < 40000; ++n)
            s += QString(n, u'`') + u'a';
        return s;
    }
    default: // unclosed link destinations and titles
        return QStringLiteral("[a](b \"").repeated(5715);
    }
}

void BM_HostileInlineSpan(benchmark::State& state)
{
    const QString span = hostileSpan(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownInline::runs(span));
}
BENCHMARK(BM_HostileInlineSpan)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
