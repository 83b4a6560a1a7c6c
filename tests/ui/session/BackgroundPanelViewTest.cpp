// The background panel of a real session, the workflow progress section on its cards and the texts of
// background work.

#include "ChatScreenSession.h"

#include <ui/session/BackgroundPanelView.h>
#include <ui/session/BackgroundWorkSummary.h>
#include <ui/session/WorkflowProgressSection.h>

#include <ui/kit/PlainTextView.h>
#include <ui/kit/ViewStyle.h>

#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each task starts at the fixed time 09:00:00 UTC, so a test can work out elapsed time against a
// `now` of its own. Log, summary, tokens, duration and progress stay unset, and a test adds just
// the ones it checks.
BackgroundTask panelTask(const QString& id, BackgroundTask::Status status = BackgroundTask::Status::completed)
{
    BackgroundTask t;
    t.id = id;
    t.type = u"agent"_s;
    t.status = status;
    t.startedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    return t;
}

// The label comes from the index, so `agent(3, ...)` reads "agent-3". Tokens and duration are
// absent unless given, but the phase defaults to 1: pass `std::nullopt` for an agent that belongs
// to no phase.
WorkflowProgress::Agent agent(qint64 index, const QString& state, std::optional<qint64> tokens = std::nullopt,
                              std::optional<qint64> durationMs = std::nullopt,
                              std::optional<qint64> phase = 1)
{
    WorkflowProgress::Agent a;
    a.index = index;
    a.label = u"agent-%1"_s.arg(index);
    a.stateRaw = state;
    a.tokens = tokens;
    a.durationMs = durationMs;
    a.phaseIndex = phase;
    return a;
}

// Searches by object name among both QLabel and PlainTextView, since a card's texts are of either
// kind. All labels come before all text views, so where both share a name the order is not that of
// the screen. No match gives an empty list, which is how a test proves that a text is absent.
QStringList labelTexts(QWidget* widget, const QString& name)
{
    QStringList out;
    for (QLabel* label : widget->findChildren<QLabel*>(name))
        out << label->text();
    for (PlainTextView* text : widget->findChildren<PlainTextView*>(name))
        out << text->text();
    return out;
}

// `inner`'s rectangle in `outer`'s coordinates.
QRect rectIn(QWidget* inner, QWidget* outer)
{
    // `mapTo` needs `outer` to be an ancestor of `inner`.
    return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
}

} // namespace

TEST(BackgroundWorkSummary, SessionLineBreakdownAndTaskScale)
{
    EXPECT_FALSE(BackgroundWorkSummary::sessionLine(std::nullopt));
    // 3000 in and 9000 out make 12000, written as 1.2만 because 만 stands for 10,000. Both cache
    // figures are zero here, so the total rests on input and output alone.
    const SessionTokenUsage usage{3000, 9000, 0, 0};
    EXPECT_EQ(BackgroundWorkSummary::sessionLine(usage), u"이 세션 누적 1.2만 토큰"_s);
    // The fields are input, output, cache read and cache write, in that order. 1200 is below
    // 10,000 and keeps its digits, while 56000 turns into 5.6만.
    EXPECT_EQ(BackgroundWorkSummary::sessionDetail(SessionTokenUsage{1200, 34, 56000, 7}),
              u"입력 1200 · 출력 34 · 캐시 읽기 5.6만 · 캐시 쓰기 7"_s);

    // 65 seconds after the start that `panelTask` sets, hence 1분 5초 for the running task.
    const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(9, 1, 5), Qt::UTC);
    BackgroundTask running = panelTask(u"r"_s, BackgroundTask::Status::running);
    EXPECT_EQ(BackgroundWorkSummary::line(running, now), u"1분 5초"_s);
    // The start now lies 30 seconds after `now`. The difference would be minus 30 seconds, and the
    // line shows 0ms in its place.
    running.startedAt = now.addSecs(30);
    EXPECT_EQ(BackgroundWorkSummary::line(running, now), u"0ms"_s) << "a start in the future counts as none";
    // A finished task takes its time from `durationMs`, not from the clock: with neither tokens
    // nor duration the line is empty, although `startedAt` is set.
    BackgroundTask finished = panelTask(u"f"_s);
    EXPECT_EQ(BackgroundWorkSummary::line(finished, now), QString()) << "finished, no figures";
    finished.totalTokens = 34000;
    finished.durationMs = 1500;
    EXPECT_EQ(BackgroundWorkSummary::line(finished, now), u"3.4만 토큰 · 1.5초"_s);
    WorkflowProgress progress;
    // Two agents listed and three dropped count as five. The tokens can be summed over the listed
    // ones only: 4000 + 2000 = 6000, still under 10,000 and so written in full.
    progress.agents = {agent(0, u"done"_s, 4000), agent(1, u"start"_s, 2000)};
    progress.droppedAgents = 3;
    BackgroundTask workflow = panelTask(u"w"_s);
    workflow.progress = progress;
    EXPECT_EQ(BackgroundWorkSummary::line(workflow, now), u"에이전트 5개 · 6000 토큰"_s);
}

TEST(WorkflowProgressSection, CapsGridsAndTableAndCountsTheRest)
{
    WorkflowProgress progress;
    // Each phase is an index and a title. Agents join a phase through `phaseIndex`, so all 350
    // below fall under the first one and the second stays empty.
    progress.phases = {{1, u"조사"_s}, {2, u"수정"_s}};
    for (int i = 0; i < 350; ++i)
        progress.agents << agent(i, i % 3 == 0 ? u"done"_s : u"start"_s, 100, 1000, 1);
    const WorkflowProgressSection big(progress);
    ASSERT_EQ(big.squaresPerPhase().size(), 2);
    // The grid of one phase stops at 300 squares, which leaves 350 - 300 = 50 for its "more" line.
    EXPECT_EQ(big.squaresPerPhase().at(0), 300);
    // A phase without agents still has its entry, with zero squares, so the list keeps one number
    // per phase.
    EXPECT_EQ(big.squaresPerPhase().at(1), 0);
    EXPECT_EQ(big.tableRows(), 40);
    // The grid's remainder comes first, then the table's: 350 - 40 rows = 310. The empty phase
    // adds no line.
    EXPECT_EQ(big.moreLines(), (QStringList{u"…외 50개"_s, u"…외 310개"_s}));

    WorkflowProgress table;
    for (int i = 0; i < 45; ++i)
        table.agents << agent(i, u"done"_s, std::nullopt, std::nullopt, std::nullopt);
    // Dropped agents have no row but are counted in the remainder: 45 listed + 5 dropped - 40 rows
    // = 10.
    table.droppedAgents = 5;
    const WorkflowProgressSection rows(table);
    EXPECT_TRUE(rows.squaresPerPhase().isEmpty()) << "no phase, no phase rows";
    EXPECT_EQ(rows.tableRows(), 40);
    EXPECT_EQ(rows.moreLines(), QStringList{u"…외 10개"_s});

    // A workflow that has reported nothing yet must build without phases or rows.
    const WorkflowProgressSection empty(WorkflowProgress{});
    EXPECT_TRUE(empty.squaresPerPhase().isEmpty());
    EXPECT_EQ(empty.tableRows(), 0);
}

TEST(WorkflowProgressSection, StatesTheirColoursAndRowLabels)
{
    EXPECT_EQ(WorkflowProgressSection::stateColor(u"done"_s), ViewStyle::tint(ViewStyle::TintRole::green));
    EXPECT_EQ(WorkflowProgressSection::stateColor(u"start"_s), ViewStyle::tint(ViewStyle::TintRole::accent));
    EXPECT_EQ(WorkflowProgressSection::stateColor(u"queued"_s),
              ViewStyle::tint(ViewStyle::TintRole::secondary, 0.25));
    // `queued` is shown by its raw name, whereas `done` and `start` below get Korean words.
    // Missing tokens and duration leave out their parts, with no stray comma.
    EXPECT_EQ(WorkflowProgressSection::rowLabel(agent(3, u"queued"_s)), u"agent-3, queued"_s);
    // 12000 tokens give 1.2만 and 75000 ms give 1분 15초.
    EXPECT_EQ(WorkflowProgressSection::rowLabel(agent(4, u"done"_s, 12000, 75000)),
              u"agent-4, 완료, 1.2만 토큰, 1분 15초"_s);
    EXPECT_EQ(WorkflowProgressSection::rowLabel(agent(5, u"start"_s, 10)), u"agent-5, 실행 중, 10 토큰"_s);
}

TEST(BackgroundPanelView, TextsOfACard)
{
    // The cut has some slack: 4040 characters are shown whole, but 4041 are cut back to 4000 with
    // 41 reported as left out. A note about hidden text thus appears only when more than 40
    // characters are hidden.
    EXPECT_EQ(BackgroundPanelView::displaySummary(u"가"_s.repeated(4040)), u"가"_s.repeated(4040));
    EXPECT_EQ(BackgroundPanelView::displaySummary(u"가"_s.repeated(4041)),
              u"가"_s.repeated(4000) + u"\n… (이후 41자 생략)"_s);

    BackgroundTask t = panelTask(u"t"_s);
    // A single log entry earns no hint, since the closed card already shows the latest entry and
    // opening it would add nothing.
    t.activityLog = {u"one"_s};
    EXPECT_EQ(BackgroundPanelView::expandHint(t), QString());
    t.activityLog = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    t.summary = u"요약"_s;
    EXPECT_EQ(BackgroundPanelView::expandHint(t), u"탭하면 활동 5개 · 요약 보기"_s);
    // The output file is named in the hint only once the summary is gone. With both present the
    // summary takes the place, as the "busy" card further down shows.
    t.summary.reset();
    t.outputFile = u"/tmp/out.md"_s;
    EXPECT_EQ(BackgroundPanelView::expandHint(t), u"탭하면 활동 5개 · 산출물 보기"_s);

    // The label's parts come in a fixed order: type, status, the note that the record is from an
    // earlier session, then the description.
    t.description = u"로그 조사"_s;
    t.isRestored = true;
    t.status = BackgroundTask::Status::failed;
    EXPECT_EQ(BackgroundPanelView::cardLabel(t),
              u"agent, 실패, 이전 세션의 기록 — 지금 도는 작업이 아닙니다, 로그 조사"_s);
}

TEST(BackgroundPanelView, ShowsTheEmptyStateAndTheSessionsTokenAndStreamLines)
{
    ChatScreenSession s;
    BackgroundPanelView panel(s.chat);
    panel.resize(340, 600);
    // `isVisible()` is true only while all ancestors are shown too, so the panel has to be shown
    // or the later checks for visible lines would fail.
    panel.show();
    EXPECT_TRUE(panel.showsEmptyState());
    EXPECT_FALSE(panel.tokenLine()->isVisible());
    EXPECT_FALSE(panel.streamLine()->isVisible());

    ASSERT_TRUE(s.openTurn());
    // The result line carries the usage per model. Its 3000 input and 9000 output tokens become
    // the session's total, which the panel shows as 1.2만.
    s.chat->dispatch().handleLine(
        u"{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"ok\","
        u"\"modelUsage\":{\"m\":{\"inputTokens\":3000,\"outputTokens\":9000,"
        u"\"cacheReadInputTokens\":0,\"cacheCreationInputTokens\":0}}}"_s);
    // A line that cannot be parsed is noted by the stream observation, and that gives the panel's
    // stream line something to show.
    s.chat->dispatch().handleLine(u"this is not json"_s);
    // Gives the panel its chance to take up the session's changes before its labels are read.
    QApplication::processEvents();
    ASSERT_TRUE(s.chat->sessionTokens());
    EXPECT_TRUE(panel.tokenLine()->isVisible());
    EXPECT_EQ(panel.tokenLine()->text(), u"이 세션 누적 1.2만 토큰"_s);
    // Guards the dereference below. The text is compared with the session's own summary, so this
    // test does not fix its wording.
    ASSERT_TRUE(s.chat->streamObservation().summaryLine());
    EXPECT_TRUE(panel.streamLine()->isVisible());
    EXPECT_EQ(panel.streamLine()->text(), *s.chat->streamObservation().summaryLine());
}

TEST(BackgroundPanelView, CardsOpenOnAClickWhenTheyHaveMoreToShow)
{
    ChatScreenSession s;
    // One entry and no summary or file: the case in which a card has nothing more to show.
    BackgroundTask quiet = panelTask(u"quiet"_s, BackgroundTask::Status::running);
    quiet.activityLog = {u"Read src/main.cpp"_s};
    BackgroundTask busy = panelTask(u"busy"_s);
    for (int i = 0; i < 30; ++i)
        busy.activityLog << u"step %1"_s.arg(i);
    // Entries no longer held in the log but still counted, so the history title reads 30 + 200 =
    // 230.
    busy.activityOverflow = 200;
    busy.summary = u"세 파일을 고쳤습니다."_s;
    busy.outputFile = u"/home/me/out/report.md"_s;
    BackgroundTask flow = panelTask(u"flow"_s);
    // `type` is still "agent" here. The raw task type alone makes the card say 워크플로.
    flow.taskTypeRaw = u"local_workflow"_s;
    BackgroundTask named = panelTask(u"named"_s);
    named.workflowName = u"review-all"_s;
    named.isRestored = true;
    // Seeds all four tasks before the panel is made, so the panel has to fill itself from the
    // session's present state and not only from later changes.
    s.chat->seedResume(u"sess"_s, {}, {quiet, busy, flow, named});
    BackgroundPanelView panel(s.chat);
    panel.resize(360, 700);
    panel.show();
    QApplication::processEvents();
    ASSERT_FALSE(panel.showsEmptyState());

    // One log entry, nothing else: no hint, and a click changes nothing.
    ASSERT_NE(panel.card(u"quiet"_s), nullptr);
    EXPECT_TRUE(labelTexts(panel.card(u"quiet"_s), u"hint"_s).isEmpty());
    EXPECT_EQ(labelTexts(panel.card(u"quiet"_s), u"latest"_s), QStringList{u"Read src/main.cpp"_s});
    QTest::mouseClick(panel.card(u"quiet"_s), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(panel.isExpanded(u"quiet"_s));

    EXPECT_EQ(labelTexts(panel.card(u"busy"_s), u"hint"_s), QStringList{u"탭하면 활동 30개 · 요약 보기"_s});
    QTest::mouseClick(panel.card(u"busy"_s), Qt::LeftButton, {}, QPoint(5, 5));
    // The click's effect is waited for and not assumed to be there at once.
    ASSERT_TRUE(TestWait::until([&] { return panel.isExpanded(u"busy"_s); }));
    QWidget* busyCard = panel.card(u"busy"_s);
    EXPECT_EQ(labelTexts(busyCard, u"historyTitle"_s), QStringList{u"활동 230"_s});
    // An open card lists the last 12 entries. Of 230 in all, 218 are therefore reported as left
    // out, the overflow included.
    EXPECT_EQ(labelTexts(busyCard, u"historyMore"_s), QStringList{u"… 이전 218개 생략"_s});
    const QStringList entries = labelTexts(busyCard, u"historyEntry"_s);
    // Stops the test before `first()` and `last()` are called on a list that might be empty. The
    // 12 entries kept are steps 18 to 29, oldest first.
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries.first(), u"step 18"_s);
    EXPECT_EQ(entries.last(), u"step 29"_s);
    EXPECT_EQ(labelTexts(busyCard, u"summary"_s), QStringList{u"세 파일을 고쳤습니다."_s});
    EXPECT_EQ(labelTexts(busyCard, u"outputFile"_s), QStringList{u"/home/me/out/report.md"_s});
    // Calling `toggle` directly takes effect at once, with no wait before the check.
    panel.toggle(u"busy"_s);
    EXPECT_FALSE(panel.isExpanded(u"busy"_s));

    // The type's label is not looked up by name, so every label of the card is collected and
    // searched.
    QStringList flowTexts;
    for (QLabel* label : panel.card(u"flow"_s)->findChildren<QLabel*>())
        flowTexts << label->text();
    EXPECT_TRUE(flowTexts.contains(u"워크플로"_s));
    EXPECT_EQ(labelTexts(panel.card(u"named"_s), u"workflowName"_s), QStringList{u"review-all"_s});
    // The workflow's name has its own label but is not part of the accessible name. Without a
    // description the name ends at the restored note.
    EXPECT_EQ(panel.card(u"named"_s)->accessibleName(),
              u"agent, 완료, 이전 세션의 기록 — 지금 도는 작업이 아닙니다"_s);

    // Pictures are saved only where the variable names a folder. The card was closed above and is
    // opened again for the picture.
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        panel.toggle(u"busy"_s);
        QApplication::processEvents();
        EXPECT_TRUE(panel.grab().save(QDir(folder).filePath(u"background-panel.png"_s)));
    }
}

TEST(BackgroundPanelView, AnOpenedCardWithLongTextsStaysInsideTheNarrowPanel)
{
    ChatScreenSession s;
    BackgroundTask task = panelTask(u"long"_s);
    // Long paths without spaces: wrapping at spaces alone could not fit them into 320 pixels, and
    // the card would be pushed wider than the panel.
    task.description = u"Investigate /home/me/projects/payments-service/src/billing/reconciliation/"
                       u"InvoiceLedgerReconciler.kt failures"_s;
    task.workflowName = u"nightly-regression-review-of-every-payments-service-module"_s;
    task.activityLog = {u"Read /home/me/projects/payments-service/src/billing/reconciliation/"
                        u"InvoiceLedgerReconcilerIntegrationTest.kt"_s,
                        u"Bash(./gradlew :billing:test --tests 'InvoiceLedgerReconcilerIntegrationTest')"_s};
    task.summary = u"고친 파일: /home/me/projects/payments-service/src/billing/reconciliation/"
                   u"InvoiceLedgerReconciler.kt — 반올림 오차를 바로잡았습니다."_s;
    task.outputFile = u"/home/me/projects/payments-service/build/reports/background/"
                      u"a3f9c1d2-reconciliation-report.md"_s;
    s.chat->seedResume(u"sess"_s, {}, {task});
    BackgroundPanelView panel(s.chat);
    panel.resize(320, 700);
    panel.show();
    QApplication::processEvents();
    panel.toggle(u"long"_s);
    // Handling one layout request can post another, so a few passes let the opened card settle
    // before its geometry is measured.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QWidget* card = panel.card(u"long"_s);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(panel.isExpanded(u"long"_s));
    const QRect inside = panel.rect();
    EXPECT_TRUE(inside.contains(rectIn(card, &panel))) << "card " << rectIn(card, &panel).width() << " wide";
    // The badge is found by its text, which relies on the completed status that `panelTask` sets
    // by default.
    QLabel* done = nullptr;
    for (QLabel* label : card->findChildren<QLabel*>())
        if (label->text() == u"완료"_s)
            done = label;
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(inside.contains(rectIn(done, &panel))) << "the status badge is in view";
    auto* summary = card->findChild<PlainTextView*>(u"summary"_s);
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(inside.contains(rectIn(summary, &panel)));
    EXPECT_EQ(summary->text(), *task.summary) << "shown whole, wrapped";
    auto* path = card->findChild<QLabel*>(u"outputFile"_s);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(inside.contains(rectIn(path, &panel)));
    // Both ends of the path must survive, the root and the file name, with the ellipsis between
    // them. An ellipsis at the right would hide the file's name.
    EXPECT_TRUE(path->text().startsWith(u"/home/"_s) && path->text().endsWith(u"report.md"_s) &&
                path->text().contains(u"…"_s))
        << "cut in the middle: " << path->text().toStdString();

    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(panel.grab().save(QDir(folder).filePath(u"background-panel-narrow.png"_s)));
    }
}

TEST(BackgroundPanelView, ASubagentsCardStaysOpenWhenItsTaskTakesTheCliId)
{
    ChatScreenSession s;
    // First known by the tool call that started it, then by the CLI's own task id.
    BackgroundTask started = panelTask(u"toolu_01"_s, BackgroundTask::Status::running);
    // The tool call's id is the link between the two names: it stays the same when the task's own
    // id changes.
    started.toolUseId = u"toolu_01"_s;
    started.activityLog = {u"Read a"_s, u"Read b"_s};
    s.chat->seedResume(u"sess"_s, {}, {started});
    BackgroundPanelView panel(s.chat);
    panel.resize(360, 700);
    panel.show();
    QApplication::processEvents();
    panel.toggle(u"toolu_01"_s);
    ASSERT_TRUE(panel.isExpanded(u"toolu_01"_s));

    // A copy, so `toolUseId` is still "toolu_01" while `id` becomes the CLI's.
    BackgroundTask renamed = started;
    renamed.id = u"a8f3c2"_s;
    renamed.status = BackgroundTask::Status::completed;
    renamed.summary = u"Background report."_s;
    s.chat->seedResume(u"sess"_s, {}, {renamed});
    QApplication::processEvents();
    // Both names must lead to a card that shows the new status and is still open. Were the open
    // state kept under the old id alone, the card would close as the report arrives.
    for (const QString& name : {u"toolu_01"_s, u"a8f3c2"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(panel.card(name), nullptr);
        EXPECT_TRUE(panel.card(name)->accessibleName().contains(u"완료"_s));
        EXPECT_TRUE(panel.isExpanded(name));
    }
    EXPECT_EQ(labelTexts(panel.card(u"a8f3c2"_s), u"summary"_s), QStringList{u"Background report."_s});
    // A click on the card, which still holds the first name, closes it.
    panel.toggle(u"toolu_01"_s);
    EXPECT_FALSE(panel.isExpanded(u"a8f3c2"_s));
}

// The cards are worked by keys: the list is one stop of Tab's road, the arrows go from card to card, Return
// and Space open or close the card, and the card keeps the focus while its task changes.
TEST(BackgroundPanelView, CardsAreReachedAndOpenedByKeys)
{
    ChatScreenSession s;
    BackgroundTask first = panelTask(u"first"_s);
    first.activityLog = {u"Read a"_s, u"Read b"_s};
    BackgroundTask second = panelTask(u"second"_s, BackgroundTask::Status::running);
    second.activityLog = {u"Grep x"_s, u"Read y"_s};
    BackgroundTask third = panelTask(u"third"_s);
    third.summary = u"끝났습니다."_s;
    s.chat->seedResume(u"sess"_s, {}, {first, second, third});
    // Declared after the session, so the window and the panel in it are destroyed first, while the
    // chat they use still exists.
    QWidget window;
    // One button before the panel and one after it, so that Tab has a place to come from and a
    // place to go.
    auto* before = new QPushButton(u"앞"_s, &window);
    auto* panel = new BackgroundPanelView(s.chat, &window);
    auto* after = new QPushButton(u"뒤"_s, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(panel, 1);
    column->addWidget(after);
    window.resize(360, 700);
    window.show();
    window.activateWindow();
    // `focusWidget()` gives null while no window of the application is active, and the key events
    // below are sent to what it returns.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);

    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"first"_s)) << "Tab lands on the first card";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"second"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(TestWait::until([&] { return panel->isExpanded(u"second"_s); }));
    EXPECT_EQ(labelTexts(panel->card(u"second"_s), u"historyTitle"_s), QStringList{u"활동 2"_s});
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"second"_s)) << "the opened card keeps the focus";

    // The running task reports more work: its card is filled anew and keeps the focus.
    second.activityLog << u"Edit z"_s;
    // The whole list is seeded again, with one more entry in `second` only. The title going from
    // 활동 2 to 활동 3 proves the card was refilled before the focus is checked.
    s.chat->seedResume(u"sess"_s, {}, {first, second, third});
    ASSERT_TRUE(TestWait::until(
        [&] { return labelTexts(panel->card(u"second"_s), u"historyTitle"_s) == QStringList{u"활동 3"_s}; }));
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"second"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestWait::until([&] { return !panel->isExpanded(u"second"_s); }));

    // End goes to the last card. The keypad's Enter must then open it just as Return and Space do.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"third"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    ASSERT_TRUE(TestWait::until([&] { return panel->isExpanded(u"third"_s); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "the list is one stop";
    // All the way round the window, an opened card's texts are no stops of their own.
    ASSERT_NE(panel->card(u"third"_s)->findChild<PlainTextView*>(u"summary"_s), nullptr);
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(qobject_cast<PlainTextView*>(QApplication::focusWidget()))
            << QApplication::focusWidget()->objectName().toStdString();
    }
    // The focus is set by hand because the loop may end at any stop. Shift+Tab must then enter the
    // list at the third card, not at the first.
    after->setFocus(Qt::TabFocusReason);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"third"_s)) << "back on the card the keys left";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"first"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"first"_s)) << "the first card is the top";

    // A card whose task is gone hands its focus to the card now in its place.
    s.chat->seedResume(u"sess"_s, {}, {second, third});
    // The focus was on the first card, at the top of the list. With that task gone, `second` is at
    // the top and takes it over.
    ASSERT_TRUE(TestWait::until([&] { return panel->card(u"first"_s) == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), panel->card(u"second"_s));
}
