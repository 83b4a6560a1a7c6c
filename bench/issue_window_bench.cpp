// The issue window against its parts, offscreen, as ratios within one run: opening the window on a folder of
// 600 issue files until its list is painted, against the issue store's own load of that folder; a
// keystroke in the detail pane of a 2,000-line issue, against the same keystroke in the bare editor body;
// a click on the row of a 50 MB issue until its pane is painted, against the same for a 50 KB one; and
// "보드 맞추기…" over a 20 MB BOARD.md until its sheet shows: the longest the main thread was held meanwhile.

#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/markdown/MarkdownEditorBody.h>

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <issues/IssueBoardSync.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <markdown/MarkdownDocumentModel.h>
#include <runtime/Runtime.h>

#include "loop_stall.h"
#include "offscreen_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

QString issueText(int n, int extraLines)
{
    QString md =
        u"# WEB-%1 · 이슈 %1 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n| 마일스톤 | M%2 |\n"
        u"| 영역 | web |\n| 선행 | `WEB-%3` |\n\n## 할 일\n\n- [ ] 하나\n- [x] 둘\n"_s.arg(n)
            .arg(n % 3)
            .arg(qMax(1, n - 1));
    for (int i = 0; i < extraLines; ++i)
        md += u"- [ ] 세부 단계 %1: 로그를 확인하고 결과를 적습니다\n"_s.arg(i);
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

    explicit Project(int issues, int extraLines = 0)
    {
        QDir().mkpath(folder);
        for (int n = 1; n <= issues; ++n)
            write(folder + u"/WEB-%1-issue.md"_s.arg(n), issueText(n, extraLines));
        write(folder + u"/BOARD.md"_s,
              u"# 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| WEB-1 | x | `todo` |\n"_s);
        IssueFolderPreference::setFolder(folder, cwd, prefs);
        runtime.setPreferences(&preferences);
    }
};

void waitLoaded(const IssueStore& store)
{
    while (store.isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The project's issue window body, shown at its usual size once its list has loaded.
std::unique_ptr<IssueTrackerBody> shownBody(Project& project)
{
    auto body = std::make_unique<IssueTrackerBody>(
        project.runtime.projectService(), project.runtime.windowTracker(), project.runtime.auditLogger(),
        project.preferences, project.prefs, u"web"_s, project.cwd);
    body->resize(1100, 720);
    body->show();
    waitLoaded(body->store());
    return body;
}

// The store's load against the window's open to a painted list, alternating in one loop.
void BM_OpenWindowAgainstStoreLoad(benchmark::State& state)
{
    Project project(int(state.range(0)));
    qint64 storeNs = 0;
    qint64 windowNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            IssueStore store(project.cwd, project.prefs);
            waitLoaded(store);
            benchmark::DoNotOptimize(store.items().size());
        }
        storeNs += timer.nsecsElapsed();

        timer.restart();
        {
            const std::unique_ptr<IssueTrackerBody> body = shownBody(project);
            QPixmap painted(body->listPane()->view()->viewport()->size());
            body->listPane()->view()->viewport()->render(&painted);
            benchmark::DoNotOptimize(painted.cacheKey());
        }
        windowNs += timer.nsecsElapsed();
    }
    state.counters["store_ms"] = double(storeNs) / 1e6 / double(state.iterations());
    state.counters["window_ms"] = double(windowNs) / 1e6 / double(state.iterations());
    state.counters["window/store"] = double(windowNs) / double(std::max<qint64>(storeNs, 1));
}
BENCHMARK(BM_OpenWindowAgainstStoreLoad)->Arg(600)->Iterations(8)->Unit(benchmark::kMillisecond);

void type(QPlainTextEdit* editor, int n)
{
    QTest::keyClick(editor, n % 20 == 19 ? Qt::Key_Return : Qt::Key_A);
    QApplication::processEvents();
}

// A keystroke into the pane of a 2,000-line issue against one into the editor body alone, alternating.
void BM_TypingInDetailPaneAgainstEditorBody(benchmark::State& state)
{
    Project project(1, int(state.range(0)));
    const QString path = project.folder + u"/WEB-1-issue.md"_s;
    project.preferences.setBoolean(IssueDetailView::previewModeKey, false);

    MarkdownDocumentModel doc(path);
    doc.load();
    MarkdownEditorBody body(&doc);
    body.resize(800, 700);
    body.show();
    body.editor()->moveCursor(QTextCursor::End);

    IssueDetailView pane(project.runtime.windowTracker(), project.runtime.auditLogger(), project.preferences,
                         u"web"_s, path, IssueStatus::knownStatuses(), {u"WEB-1"_s}, {});
    pane.resize(800, 760);
    pane.show();
    pane.body()->editor()->moveCursor(QTextCursor::End);
    QApplication::processEvents();

    qint64 bodyNs = 0;
    qint64 paneNs = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        type(body.editor(), n);
        bodyNs += timer.nsecsElapsed();
        timer.restart();
        type(pane.body()->editor(), n);
        paneNs += timer.nsecsElapsed();
        ++n;
    }
    state.counters["body_us"] = double(bodyNs) / 1e3 / double(state.iterations());
    state.counters["pane_us"] = double(paneNs) / 1e3 / double(state.iterations());
    state.counters["pane/body"] = double(paneNs) / double(std::max<qint64>(bodyNs, 1));
}
BENCHMARK(BM_TypingInDetailPaneAgainstEditorBody)->Arg(2000)->Iterations(400)->Unit(benchmark::kMicrosecond);

// An issue of about `bytes`: its header table, then one long checklist.
QString checklistIssue(int n, qint64 bytes)
{
    QString md =
        u"# WEB-%1 · 큰 이슈 %1\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n\n## 할 일\n\n"_s.arg(n);
    const QString line = u"- [ ] 반복 항목 줄 "_s + QString(100, u'x') + u'\n';
    const qint64 lineBytes = line.toUtf8().size();
    QString body;
    body.reserve(qsizetype(bytes / lineBytes + 1) * line.size());
    for (qint64 written = 0; written < bytes; written += lineBytes)
        body += line;
    return md + body;
}

void clickRow(IssueTrackerBody& body, const QString& id)
{
    QListView* view = body.listPane()->view();
    IssueListModel* model = body.listPane()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->rowAt(row).kind == IssueListModel::Row::Kind::issue &&
            model->rowAt(row).item.doc.id == id) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(model->index(row)).center());
            return;
        }
    }
}

// From the click on a row to the painted pane: a 50 MB issue against a 50 KB one, alternating.
void BM_OpenHugeIssueAgainstOrdinary(benchmark::State& state)
{
    Project project(0);
    write(project.folder + u"/WEB-1-ordinary.md"_s, checklistIssue(1, 50'000));
    write(project.folder + u"/WEB-2-huge.md"_s, checklistIssue(2, 50'000'000));
    const std::unique_ptr<IssueTrackerBody> owned = shownBody(project);
    IssueTrackerBody& body = *owned;
    QApplication::processEvents();

    const auto open = [&body](const QString& id) {
        QElapsedTimer timer;
        timer.start();
        clickRow(body, id);
        QApplication::processEvents();
        const QPixmap painted = body.detailView()->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        return timer.nsecsElapsed();
    };
    qint64 ordinaryNs = 0;
    qint64 hugeNs = 0;
    for (auto _ : state) {
        ordinaryNs += open(u"WEB-1"_s);
        hugeNs += open(u"WEB-2"_s);
    }
    state.counters["50KB_ms"] = double(ordinaryNs) / 1e6 / double(state.iterations());
    state.counters["50MB_ms"] = double(hugeNs) / 1e6 / double(state.iterations());
    state.counters["50MB/50KB"] = double(hugeNs) / double(std::max<qint64>(ordinaryNs, 1));
}
BENCHMARK(BM_OpenHugeIssueAgainstOrdinary)->Iterations(6)->Unit(benchmark::kMillisecond);

// A board of about `bytes`: one milestone whose rows name the folder's issues first, then many more.
QString largeBoard(int issues, qint64 bytes)
{
    QString md = u"# 이슈 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n"_s;
    md.reserve(qsizetype(bytes));
    for (int n = 1; md.size() < bytes; ++n)
        md += u"| WEB-%1 | 보드의 작업 %1 %2 | `%3` |\n"_s.arg(n)
                  .arg(QString(40, u'x'))
                  .arg(n <= issues ? u"doing"_s : u"todo"_s);
    return md;
}

// "보드 맞추기…" pressed over a 20 MB board until its sheet shows: how long that took, and the longest the
// main thread was held meanwhile (the board is read on its folder's lane and planned off the main thread),
// against how long making the plan takes.
void BM_OpenBoardSyncOnALargeBoard(benchmark::State& state)
{
    Project project(60);
    write(project.folder + u"/BOARD.md"_s, largeBoard(60, state.range(0) * 1'000'000));
    const std::unique_ptr<IssueTrackerBody> owned = shownBody(project);
    IssueTrackerBody& body = *owned;
    QApplication::processEvents();

    qint64 openNs = 0;
    qint64 stallNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTimer::singleShot(0, &body,
                           [&body] { QTest::mouseClick(body.header()->boardSyncButton(), Qt::LeftButton); });
        stallNs += LoopStall::longest(
            [&body] { return body.boardSyncSheet() && body.boardSyncSheet()->isVisible(); }, 60'000);
        openNs += timer.nsecsElapsed();
        if (IssueBoardSyncSheet* sheet = body.boardSyncSheet())
            sheet->reject();
        QApplication::processEvents();
    }
    state.counters["open_ms"] = double(openNs) / 1e6 / double(state.iterations());
    state.counters["longest_stall_ms"] = double(stallNs) / 1e6 / double(state.iterations());
    // What the main thread would hold if it made the plan itself.
    QElapsedTimer planning;
    planning.start();
    benchmark::DoNotOptimize(IssueBoardSync::plan(largeBoard(60, state.range(0) * 1'000'000),
                                                  body.store().boardEntries(), IssueBoardSync::Scope::full));
    state.counters["plan_ms"] = double(planning.nsecsElapsed()) / 1e6;
}
BENCHMARK(BM_OpenBoardSyncOnALargeBoard)->Arg(20)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runOffscreenBenchmarks<QApplication>(argc, argv);
}
