// The main thread's longest stall while the issue window handles very large files, offscreen: typing
// without a pause into the pane of an 8 MB issue for six seconds (its autosaves and their echoes included),
// and a status change from the list row's menu in a folder whose BOARD.md is 20 MB, until the board sync
// has written the board. A heartbeat timer on the main thread measures the longest gap between its ticks.

#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/ReferenceDocView.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/markdown/MarkdownText.h>

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStatus.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <runtime/Runtime.h>

#include "loop_stall.h"
#include "offscreen_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An issue of about `bytes`: its header table, then one long checklist.
QByteArray hugeIssue(qint64 bytes)
{
    QByteArray md = u"# WEB-1 · 큰 이슈\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n| 마일스톤 | M1 |\n\n"
                    u"## 할 일\n\n"_s.toUtf8();
    const QByteArray line = (u"- [ ] 반복 항목 줄 "_s + QString(100, u'x') + u'\n').toUtf8();
    md.reserve(bytes + line.size());
    while (md.size() < bytes)
        md += line;
    return md;
}

QByteArray smallIssue(int n)
{
    return u"# WEB-%1 · 이슈 %1\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n| 마일스톤 | M1 |\n"_s.arg(n)
        .toUtf8();
}

// A board whose milestone table lists the issues, then a long log below it.
QByteArray hugeBoard(int issues, qint64 bytes)
{
    QByteArray md = "# 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n";
    for (int n = 1; n <= issues; ++n)
        md += u"| WEB-%1 | 이슈 %1 | `todo` |\n"_s.arg(n).toUtf8();
    md += "\n## 기록\n\n";
    const QByteArray line =
        (u"- 지난 회의에서 정한 내용을 적어 둔 줄 "_s + QString(80, u'y') + u'\n').toUtf8();
    md.reserve(bytes + line.size());
    while (md.size() < bytes)
        md += line;
    return md;
}

// A board that is one long table of issues, as a board is, with a centred and a right-aligned column,
// grown to about `bytes`.
QByteArray tableBoard(qint64 bytes)
{
    QByteArray md =
        "# 이슈 보드\n\n## M1\n\n| ID | 제목 | 영역 | 우선 | 추정 | 상태 |\n|---|---|---|:-:|--:|---|\n";
    md.reserve(bytes + 200);
    for (int n = 1; md.size() < bytes; ++n)
        md += u"| [WEB-%1](WEB-%1-issue.md) | 이슈 %1 제목 | web | P%2 | %3d | `todo` |\n"_s.arg(n)
                  .arg(n % 3)
                  .arg(n % 9 + 1)
                  .toUtf8();
    return md;
}

struct Project {
    QTemporaryDir dir;
    QString cwd = dir.path() + u"/web"_s;
    QString folder = cwd + u"/issues"_s;
    Preferences preferences{dir.path() + u"/vorn.conf"_s};
    PreferencesIssuePrefsStore prefs{preferences};
    AuditLogger logger{dir.path() + u"/audit.log"_s};
    Runtime runtime{logger, dir.path() + u"/projects.json"_s, dir.path() + u"/schedules.json"_s,
                    dir.path() + u"/rate-limits.json"_s, dir.path() + u"/accounts.json"_s};

    Project()
    {
        QDir().mkpath(folder);
        IssueFolderPreference::setFolder(folder, cwd, prefs);
        runtime.setPreferences(&preferences);
    }
};

// The tracker window's body on the project, shown, once its list is read.
std::unique_ptr<IssueTrackerBody> shownTracker(Project& project)
{
    auto body = std::make_unique<IssueTrackerBody>(
        project.runtime.projectService(), project.runtime.windowTracker(), project.runtime.auditLogger(),
        project.preferences, project.prefs, u"web"_s, project.cwd);
    body->resize(1100, 720);
    body->show();
    LoopStall::longest([&] { return !body->store().isLoading(); }, 30'000);
    return body;
}

// Six seconds of a keystroke every 40 ms at the end of an 8 MB issue in its editing pane, letters only or
// with a line break every 20th key, then the wait until everything typed is on disk.
void BM_TypingIntoHugeIssue(benchmark::State& state)
{
    Project project;
    const QString path = project.folder + u"/WEB-1-huge.md"_s;
    write(path, hugeIssue(state.range(0)));
    project.preferences.setBoolean(IssueDetailView::previewModeKey, false);
    IssueDetailView pane(project.runtime.windowTracker(), project.runtime.auditLogger(), project.preferences,
                         u"web"_s, path, IssueStatus::knownStatuses(), {u"WEB-1"_s}, {});
    pane.resize(800, 760);
    pane.show();
    QPlainTextEdit* editor = pane.body()->editor();
    editor->setFocus();
    // The opening: the read, then the text going into the editor.
    QElapsedTimer opened;
    opened.start();
    const qint64 openingNs = LoopStall::longest(
        [&] {
            return opened.elapsed() >= 2000 && !pane.document()->isLoading() && !pane.body()->isFilling();
        },
        30'000);
    editor->moveCursor(QTextCursor::End);

    qint64 typingNs = 0;
    qint64 settleNs = 0;
    for (auto _ : state) {
        QTimer typist;
        int typed = 0;
        const bool lineBreaks = state.range(1) != 0;
        QObject::connect(&typist, &QTimer::timeout, editor, [&] {
            QTest::keyClick(editor, lineBreaks && typed % 20 == 19 ? Qt::Key_Return : Qt::Key_A);
            ++typed;
        });
        typist.start(40);
        QElapsedTimer clock;
        clock.start();
        typingNs = std::max(typingNs, LoopStall::longest([&] { return clock.elapsed() >= 6000; }, 7000));
        typist.stop();
        MarkdownDocumentModel* doc = pane.document();
        settleNs = std::max(
            settleNs,
            LoopStall::longest(
                [doc] { return !doc->isDirty() && !doc->hasPendingAutosave() && !doc->isBusy(); }, 30'000));
        if (doc->isDirty() || read(path) != doc->text().toUtf8())
            state.SkipWithError("the typed text did not reach the file");
    }
    state.counters["opening_stall_ms"] = double(openingNs) / 1e6;
    state.counters["typing_stall_ms"] = double(typingNs) / 1e6;
    state.counters["settle_stall_ms"] = double(settleNs) / 1e6;
}
BENCHMARK(BM_TypingIntoHugeIssue)
    ->Args({8'000'000, 0})
    ->Args({8'000'000, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A status picked from a list row's menu with a 20 MB BOARD.md beside the issues, until the board sync has
// written the new status into the board.
void BM_StatusChangeBesideHugeBoard(benchmark::State& state)
{
    Project project;
    constexpr int issues = 20;
    for (int n = 1; n <= issues; ++n)
        write(project.folder + u"/WEB-%1-issue.md"_s.arg(n), smallIssue(n));
    const QString board = project.folder + u"/BOARD.md"_s;
    write(board, hugeBoard(issues, state.range(0)));
    const std::unique_ptr<IssueTrackerBody> tracker = shownTracker(project);
    IssueTrackerBody& body = *tracker;

    const QList<IssueStatus> statuses = {IssueStatus::parse(u"done"_s), IssueStatus::parse(u"todo"_s)};
    qint64 longest = 0;
    int round = 0;
    for (auto _ : state) {
        const IssueStatus status = statuses[round % 2];
        const std::optional<IssueItem> item = body.store().itemWithID(u"WEB-1"_s);
        if (!item) {
            state.SkipWithError("no issue WEB-1 in the list");
            break;
        }
        const QByteArray want = u"| WEB-1 | 이슈 1 | `%1` |"_s.arg(status.canonicalWord()).toUtf8();
        const QDateTime before = QFileInfo(board).lastModified();
        QTimer::singleShot(0, &body, [&body, item, status] { body.setStatus(*item, status); });
        const auto written = [&] {
            return !body.store().isLoading() && QFileInfo(board).lastModified() != before;
        };
        longest = std::max(longest, LoopStall::longest(written, 60'000));
        if (!read(board).contains(want))
            state.SkipWithError("the board sync did not write the new status");
        ++round;
    }
    state.counters["longest_stall_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_StatusChangeBesideHugeBoard)->Arg(20'000'000)->Iterations(4)->Unit(benchmark::kMillisecond);

// Opening the BOARD.md view of a 20 MB board and the pane of an 8.4 MB issue from the window, until both
// are shown.
void BM_OpenHugeFiles(benchmark::State& state)
{
    Project project;
    write(project.folder + u"/WEB-1-huge.md"_s, hugeIssue(8'400'000));
    write(project.folder + u"/WEB-2-issue.md"_s, smallIssue(2));
    const QString board = project.folder + u"/BOARD.md"_s;
    write(board, hugeBoard(2, 20'000'000));
    const std::unique_ptr<IssueTrackerBody> tracker = shownTracker(project);
    IssueTrackerBody& body = *tracker;

    qint64 boardNs = 0;
    qint64 issueNs = 0;
    const auto open = [&body](const IssueDetail& detail) {
        QTimer::singleShot(0, &body, [&body, detail] { body.setDetail(detail); });
        QElapsedTimer clock;
        clock.start();
        return LoopStall::longest([&] { return clock.elapsed() >= 1500; }, 3000);
    };
    for (auto _ : state) {
        boardNs = std::max(boardNs, open(IssueDetail::reference(board)));
        issueNs = std::max(issueNs, open(IssueDetail::issue(project.folder + u"/WEB-1-huge.md"_s)));
        open(IssueDetail::empty());
    }
    state.counters["board_stall_ms"] = double(boardNs) / 1e6;
    state.counters["issue_stall_ms"] = double(issueNs) / 1e6;
}
BENCHMARK(BM_OpenHugeFiles)->Iterations(2)->Unit(benchmark::kMillisecond);

// Opening the view of a 20 MB board that is one long table, until its whole head is built and shown, and
// closing it again.
void BM_OpenHugeTableBoard(benchmark::State& state)
{
    Project project;
    const QString board = project.folder + u"/BOARD.md"_s;
    write(board, tableBoard(state.range(0)));
    const std::unique_ptr<IssueTrackerBody> tracker = shownTracker(project);
    IssueTrackerBody& body = *tracker;

    qint64 longest = 0;
    qint64 closing = 0;
    qint64 builtMs = 0;
    for (auto _ : state) {
        QTimer::singleShot(0, &body, [&body, board] { body.setDetail(IssueDetail::reference(board)); });
        QElapsedTimer clock;
        clock.start();
        qint64 builtAt = -1;
        const auto built = [&] {
            const ReferenceDocView* view = body.referenceView();
            if (builtAt < 0 && view && view->isLoaded() && !view->markdown()->isBuilding())
                builtAt = clock.elapsed();
            return builtAt >= 0 && clock.elapsed() >= builtAt + 500;
        };
        longest = std::max(longest, LoopStall::longest(built, 30'000));
        builtMs = std::max(builtMs, builtAt);
        ReferenceDocView* view = body.referenceView();
        // Every row of the head is shown: six cells for each, and the header's.
        const qsizetype rows = view ? view->text().count(u"\n| ["_s) : 0;
        const auto* table = view ? view->markdown()->findChild<QWidget*>(u"markdownTable"_s) : nullptr;
        if (builtAt < 0 || !table || table->findChildren<QLabel*>().size() != (rows + 1) * 6) {
            state.SkipWithError("the board was not shown whole");
            break;
        }
        QTimer::singleShot(0, &body, [&body] { body.setDetail(IssueDetail::empty()); });
        closing = std::max(closing, LoopStall::longest([&] { return !body.referenceView(); }, 3000));
    }
    state.counters["board_stall_ms"] = double(longest) / 1e6;
    state.counters["built_ms"] = double(builtMs);
    state.counters["close_stall_ms"] = double(closing) / 1e6;
}
BENCHMARK(BM_OpenHugeTableBoard)->Arg(20'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
