// Loading an issue folder of a few hundred files as the issue window's store does on every reload:
// listing, reading and parsing each file and the board, then building the graph; and planning a full
// board sync over the result.

#include <issues/IssueBoardSync.h>
#include <issues/IssueDocument.h>
#include <issues/IssueStore.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString id(int n)
{
    return QStringLiteral("ISS-%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Issue files with a header table, relations to earlier issues and a few task sections, and a BOARD.md
// that lists every other issue under its milestone.
void writeFolder(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QString board =
        QStringLiteral("# 보드\n\n## 요약\n\n| 상태 | 개수 |\n|---|---|\n| todo | 0 |\n| done | 0 |\n");
    for (int m = 0; m <= count / 40; ++m) {
        board += QStringLiteral("\n## M%1 — stage\n\n| ID | 제목 | 상태 |\n|---|---|---|\n").arg(m);
        for (int i = m * 40 + 1; i <= std::min(count, m * 40 + 40); i += 2)
            board += QStringLiteral("| [%1](%1.md) | Issue %2 | `todo` |\n").arg(id(i)).arg(i);
    }
    for (int i = 1; i <= count; ++i) {
        QString md = QStringLiteral("# %1 · Issue number %2\n\n| 키 | 값 |\n|---|---|\n").arg(id(i)).arg(i);
        md += QStringLiteral("| 상태 | `%1` |\n| 마일스톤 | M%2 |\n| 영역 | app |\n")
                  .arg(i % 4 == 0 ? QStringLiteral("done") : QStringLiteral("todo"))
                  .arg(i / 40);
        if (i > 1)
            md += QStringLiteral("| 선행 | `%1` · `%2` |\n").arg(id(i - 1), id(std::max(1, i / 2)));
        md += QStringLiteral("\n## 배경\n\nSome text about the issue, a paragraph or two long.\n");
        md += QStringLiteral(
            "\n## 작업\n\n- [x] first\n- [ ] second\n- [ ] third\n\n```sh\n| not | a table |\n```\n");
        QFile file(folder + QLatin1Char('/') + id(i) + QStringLiteral(".md"));
        if (file.open(QIODevice::WriteOnly))
            file.write(md.toUtf8());
    }
    QFile file(folder + QStringLiteral("/BOARD.md"));
    if (file.open(QIODevice::WriteOnly))
        file.write(board.toUtf8());
}

void BM_IssueFolderLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/issues");
    writeFolder(folder, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueStore::load(folder));
    state.counters["items"] = double(IssueStore::load(folder).items.size());
}

void BM_IssueBoardSyncPlan(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/issues");
    writeFolder(folder, int(state.range(0)));
    const IssueStore::Contents contents = IssueStore::load(folder);
    QList<IssueBoardSync::Entry> entries;
    for (const IssueItem& item : contents.items)
        entries.append({item.doc.id, item.doc.title, item.doc.status().value_or(QString()),
                        item.doc.value(IssueDocument::milestoneKeys()).value_or(QString()), std::nullopt,
                        std::nullopt, std::nullopt, item.doc.id + QStringLiteral(".md")});
    QFile file(folder + QStringLiteral("/BOARD.md"));
    const QString board = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueBoardSync::plan(board, entries, IssueBoardSync::Scope::full));
}

} // namespace

BENCHMARK(BM_IssueFolderLoad)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IssueBoardSyncPlan)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// A cell of nested markers, as a cloned repository may hold in any issue file or board cell: the time per
// character must stay flat from 40,000 to 640,000 characters.
void BM_NormalizeNestedMarkers(benchmark::State& state)
{
    const QString cell(state.range(0), QLatin1Char('*'));
    for (auto _ : state)
        benchmark::DoNotOptimize(IssueDocument::normalizeValue(cell));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_NormalizeNestedMarkers)->RangeMultiplier(2)->Range(40000, 640000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
