// The keyboard's road through the application's windows as a screen reader hears it: every stop has a
// name, and only the stop itself (with the item or cell it holds) says it holds the focus; the focus after
// a wizard's check and step lands on a control; a settings tab stops saying it holds the focus once the
// focus is in its pane.

#include "AtspiReader.h"
#include "Desk.h"
#include "TabRoad.h"

#include <agent/context/ContextBaseline.h>
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/prefs/KeepAwakeController.h>
#include <issues/IssueStore.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueBoardSyncSheet.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueListModel.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerHeader.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/kit/RowButton.h>
#include <ui/markdown/MarkdownEditorBody.h>
#include <ui/messenger/SettingsRootView.h>
#include <ui/messenger/SlackConnectWizardView.h>
#include <ui/messenger/TelegramConnectWizardView.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/session/ContextBudgetDetail.h>
#include <ui/session/ContextBudgetIndicator.h>
#include <ui/session/NoticeFooter.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/PaneTree.h>
#include <ui/shell/WindowId.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>
#include <ui/version/GitGraphModel.h>
#include <ui/version/GitGraphView.h>

#include "agent/TranscriptWriter.h"
#include "support/Wait.h"
#include "ui/messenger/MessengerUiFixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows a window and waits until it is the active one, since the tests send it keys and read where
// the focus is. The ASSERT leaves only this function, so a caller that must stop on a failure has
// to check for it, as the callers of openIssueWindow do with ASSERT_NO_FATAL_FAILURE.
void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// The project's issue window, once its list is read, with the issue of its second row open, and active.
void openIssueWindow(Desk& desk, IssueTrackerView*& issues)
{
    // The window comes back through the reference because gtest's ASSERT macros need a function
    // that returns void. It stays null when the cast fails.
    issues = qobject_cast<IssueTrackerView*>(desk.open(WindowId::issues(), u"web"_s));
    ASSERT_NE(issues, nullptr);
    IssueTrackerBody& body = *issues->body();
    ASSERT_TRUE(TestWait::until(
        [&] { return !body.store().isLoading() && body.listPane()->model()->rowCount() > 2; }));
    // Rows count from 0 and row 0 is a group header, so row 1 is the first issue, WEB-001. The
    // wait above makes sure that row exists.
    body.listPane()->activate(1);
    activate(issues);
}

// Every stop is named, the item it holds too, and nothing around it says it holds the focus.
void expectHeardWell(const QList<TabStop>& stops)
{
    // EXPECT keeps the loop going, so one run reports each bad stop, with the stop itself in the
    // trace. An empty road passes here unnoticed, which is why the tests also check the road's
    // size or look for particular stops with reaches.
    for (const TabStop& stop : stops) {
        SCOPED_TRACE(stop.toString().toStdString());
        EXPECT_TRUE(stop.named) << "a stop without a name";
        EXPECT_TRUE(stop.itemNamed) << "an item without a name";
        EXPECT_TRUE(stop.alsoFocused.isEmpty()) << "something else says it holds the focus";
    }
}

// Turns a road into one line of text per stop, for the traces and for reaches. A stop that holds
// an item reads as "list '이슈 목록' (QListView) › list item 'WEB-001…"; a stop without one is only
// its own words.
QStringList heard(const QList<TabStop>& stops)
{
    QStringList all;
    for (const TabStop& stop : stops)
        all.append(stop.heard + (stop.item.isEmpty() ? QString() : u" › "_s + stop.item));
    return all;
}

// The stop whose heard words contain `part`; fails the test when the road has none.
bool reaches(const QList<TabStop>& stops, const QString& part)
{
    // A plain substring search over the lines heard makes, so a caller can give just the start of
    // a name, or a stop and its item together across the " › ". It only returns the answer; the
    // EXPECT_TRUE around the call is what records a failure.
    const QStringList all = heard(stops);
    return std::any_of(all.cbegin(), all.cend(), [&](const QString& stop) { return stop.contains(part); });
}

} // namespace

// Walks the main, issue and version windows of one Desk in turn. Each is opened, waited for until
// its late content is there, walked with Tab, checked as a whole by expectHeardWell and then
// searched for the stops that must not drop out of the road.
TEST(KeyboardRoadReading, EveryStopOfTheMainWindowsIsNamedAndAloneInHoldingTheFocus)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    // The transcript has to be on disk before the previous sessions' panel is opened below. Its
    // first user message is the text the panel's row is later expected to carry: "이어가기: 로그인 고쳐 줘".
    TranscriptWriter(ClaudeSessionHistory::projectsRoot(std::nullopt), desk.project,
                     u"5e20f1c3-f46c-4cac-ba02-93e6ff36fa88"_s)
        .user(u"로그인 고쳐 줘"_s)
        .assistant({TranscriptWriter::text(u"알겠습니다."_s)});

    // The main window with a session, its composer holding the focus, and the previous sessions' panel.
    auto* main = qobject_cast<ContentView*>(desk.open(WindowId::main()));
    ASSERT_NE(main, nullptr);
    main->panes().newSession(desk.runtime->projectService().catalogEntries().first());
    ProjectChat* chat = desk.runtime->agentStore()->sessions().first();
    // The messages are appended straight to the conversation, so the timeline has items to stop on
    // without waiting for an agent's answer.
    for (const auto& [role, text] : {std::pair{ChatMessage::Role::user, u"로그인 고쳐 줘"_s},
                                     std::pair{ChatMessage::Role::assistant, u"고쳤습니다 🎉"_s}}) {
        ChatMessage line;
        line.id = QUuid::createUuid();
        line.role = role;
        line.text = text;
        chat->conversation()->append(line);
    }
    main->openResume(std::nullopt, false);
    activate(main);
    // The panel's rows arrive after it opens. Walking earlier would give a road without them, so
    // the wait looks for a row button whose accessible name has the resume prefix.
    ASSERT_TRUE(TestWait::until([&] {
        const QList<RowButton*> rows = main->findChildren<RowButton*>();
        return std::any_of(rows.cbegin(), rows.cend(),
                           [](RowButton* row) { return row->accessibleName().startsWith(u"이어가기: "_s); });
    }));
    ASSERT_TRUE(TestWait::laidOut(main));
    const QList<TabStop> mainRoad = TabRoad::walk(*reader, main);
    // The trace prints the whole road beside a failure. It lasts until the end of the test, so a
    // failure in a later window shows the earlier roads as well.
    SCOPED_TRACE(heard(mainRoad).join(u"\n"_s).toStdString());
    expectHeardWell(mainRoad);
    EXPECT_TRUE(reaches(mainRoad, u"text 'Message the agent"_s)) << "the composer";
    EXPECT_TRUE(reaches(mainRoad, u"list '대화' (ChatTimelineView) › list item '"_s)) << "the conversation";
    EXPECT_TRUE(reaches(mainRoad, u"filler '이전 세션 목록'"_s));
    EXPECT_TRUE(reaches(mainRoad, u"이어가기: 로그인 고쳐 줘"_s));

    // The issue window with an issue open in its preview, and the version window's history.
    IssueTrackerView* issues = nullptr;
    // Without this check a failure inside the helper would let the test go on and walk a null
    // window.
    ASSERT_NO_FATAL_FAILURE(openIssueWindow(desk, issues));
    const QList<TabStop> issueRoad = TabRoad::walk(*reader, issues);
    SCOPED_TRACE(heard(issueRoad).join(u"\n"_s).toStdString());
    expectHeardWell(issueRoad);
    EXPECT_TRUE(reaches(issueRoad, u"list '이슈 목록' (QListView) › list item 'WEB-001"_s));
    EXPECT_TRUE(reaches(issueRoad, u"filler '미리보기'"_s));

    QWidget* version = desk.open(WindowId::version(), u"web"_s);
    ASSERT_NE(version, nullptr);
    activate(version);
    // The history view is looked up again on each try, because it may not exist yet when the
    // window becomes active. Four rows are the least to expect: the first commit, one on each
    // branch, and the merge.
    ASSERT_TRUE(TestWait::until([&] {
        auto* history = version->findChild<GitGraphView*>();
        return history && history->graphModel().rowCount() >= 4;
    }));
    // The walk begins with the keyboard on the history, as if Tab had brought it there.
    version->findChild<GitGraphView*>()->setFocus(Qt::TabFocusReason);
    const QList<TabStop> versionRoad = TabRoad::walk(*reader, version);
    SCOPED_TRACE(heard(versionRoad).join(u"\n"_s).toStdString());
    expectHeardWell(versionRoad);
    EXPECT_TRUE(reaches(versionRoad, u"table '커밋 기록'"_s));
}

// Runs the same checks over a table of windows. Each case opens its window through a closure
// called only when its turn comes, so the cases share one Desk and a later window opens with the
// earlier ones already made.
TEST(KeyboardRoadReading, EveryStopOfTheSheetsAndPanesIsNamedAndAloneInHoldingTheFocus)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    // `reached` lists parts of stops the road must contain. An empty list, as for the usage
    // window, leaves only the general checks: at least two stops, all of them named and alone in
    // holding the focus.
    struct Case {
        const char* what;
        std::function<QWidget*()> open;
        QStringList reached;
    };
    auto* main = qobject_cast<ContentView*>(desk.open(WindowId::main()));
    ASSERT_NE(main, nullptr);
    // Owned outside the closure that fills it, so the footer is still alive while the loop walks
    // it.
    std::unique_ptr<NoticeFooter> footer;
    const Case cases[] = {
        {"settings, general",
         [&] {
             auto* settings = qobject_cast<SettingsWindowView*>(desk.open(WindowId::settings()));
             settings->showPane(SettingsOpener::Pane::general);
             return settings;
         },
         {u"page tab '일반'"_s, u"filler '일반'"_s, u"combo box"_s}},
        {"settings, accounts",
         [&] {
             auto* settings = qobject_cast<SettingsWindowView*>(desk.open(WindowId::settings()));
             settings->showPane(SettingsOpener::Pane::accounts);
             return settings;
         },
         {u"page tab 'AI 계정'"_s, u"filler 'AI 계정'"_s}},
        {"messenger sheet",
         [&] {
             // The sheet is opened on its Slack tab and the keyboard put on the tab list, which
             // gives the walk a known place inside the sheet to begin.
             main->openSettings(SettingsTab::slack);
             main->settingsSheet()->tabList()->setFocus(Qt::TabFocusReason);
             return static_cast<QWidget*>(main->settingsSheet());
         },
         {u"filler 'Slack 설정'"_s, u"push button '시작'"_s}},
        {"usage window", [&] { return desk.open(WindowId::usage()); }, {}},
        {"new-issue sheet",
         [&] {
             auto* issues = qobject_cast<IssueTrackerView*>(desk.open(WindowId::issues(), u"web"_s));
             // The create sheet is opened only once the issues are read.
             EXPECT_TRUE(TestWait::until([&] { return !issues->body()->store().isLoading(); }));
             issues->body()->openCreateSheet();
             return static_cast<QWidget*>(issues->body()->createSheet());
         },
         {u"filler '새 이슈'"_s}},
        {"session notices",
         [&] {
             // The arguments are chosen so that both notices show: the count of 2 is the one heard
             // in "도구 권한 거부 2건", and the other button tells of the permission change that does not
             // reach the session.
             footer = std::make_unique<NoticeFooter>(AgentPermissionMode::plan, 2, u"Bash ×2"_s,
                                                     QUuid::createUuid(), false);
             return static_cast<QWidget*>(footer.get());
         },
         {u"push button '도구 권한 거부 2건"_s, u"push button '권한 변경이 지금 세션에 적용되지 않습니다"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* window = c.open();
        ASSERT_NE(window, nullptr);
        // Activation and the focus comparison below work on top-level windows, while a case may
        // return a widget inside one. For a widget that is itself a window, window() gives back
        // the same widget.
        window = window->window();
        activate(window);
        ASSERT_TRUE(TestWait::laidOut(window));
        // A window may become active with no focus inside it. One Tab then puts the keyboard on a
        // stop before the walk; a window that already holds the focus is left as it is.
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window)
            QTest::keyClick(window, Qt::Key_Tab);
        const QList<TabStop> road = TabRoad::walk(*reader, window);
        SCOPED_TRACE(heard(road).join(u"\n"_s).toStdString());
        // expectHeardWell has nothing to object to on an empty road, so the size is checked apart
        // from it.
        EXPECT_GE(road.size(), 2);
        expectHeardWell(road);
        for (const QString& part : c.reached) {
            EXPECT_TRUE(reaches(road, part)) << part.toStdString();
        }
    }
}

// The context gauge's popover, opened from the keyboard, holds the keyboard on its refresh; every stop of
// its road is named, and none is a pane that says nothing.
TEST(KeyboardRoadReading, TheContextPopoverOpensOnItsRefreshAndEveryStopIsNamed)
{
    // Opens a session, replaces its measured context with a known report, and opens the gauge's
    // popover by Space. The popover is then read twice: along its Tab road for the controls, and
    // through its whole tree for the text that Tab does not stop on.
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    auto* main = qobject_cast<ContentView*>(desk.open(WindowId::main()));
    ASSERT_NE(main, nullptr);
    main->panes().newSession(desk.runtime->projectService().catalogEntries().first());
    ProjectChat* chat = desk.runtime->agentStore()->sessions().first();
    // A small report with one category and one file. The model, the category and the file are
    // looked for by name at the end of the test, so changing these names changes what is expected
    // there; the figures are not compared.
    ContextBaseline measured;
    measured.modelRaw = u"claude-opus-4-1"_s;
    measured.used = 40000;
    measured.window = 200000;
    measured.autocompactBuffer = 45000;
    measured.categories = {ContextItem{u"Memory files"_s, std::nullopt, 24000}};
    measured.sections = {ContextSection{u"Memory Files"_s,
                                        {ContextItem{desk.project + u"/CLAUDE.md"_s, u"Project"_s, 20000}}}};
    activate(main);
    // The session in front measures its context when first shown; the popover shows this report instead.
    ASSERT_TRUE(TestWait::until([&] { return !chat->contextBaselineLoading(); }));
    chat->setContextBaselineModel(chat->model());
    chat->setContextBaseline(measured);
    ASSERT_TRUE(TestWait::laidOut(main));
    ContextBudgetIndicator* gauge = nullptr;
    // The window can hold more than one gauge, and only a visible one can take the focus and the
    // key.
    for (ContextBudgetIndicator* candidate : main->findChildren<ContextBudgetIndicator*>())
        if (candidate->isVisible())
            gauge = candidate;
    ASSERT_NE(gauge, nullptr);
    // Read without listening for focus events: the reader's check that keys arrive again shows a window of
    // its own, which closes a pop-up.
    gauge->button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(gauge->button(), Qt::Key_Space);
    // The popover is asked for again on each try and checked for null first, as it may be made
    // only when the button is pressed.
    ASSERT_TRUE(TestWait::until([&] { return gauge->popover() && gauge->popover()->isVisible(); }));
    QWidget* popover = gauge->popover();
    // Being visible is not enough: the keyboard must have moved into the popover before the
    // focused control is read, or the gauge's own button would be heard.
    ASSERT_TRUE(TestWait::until(
        [&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == popover; }));
    EXPECT_EQ_SOON(TabRoad::here(*reader).heard.toStdString(),
                   "push button '컨텍스트 다시 재기' (QToolButton)");
    const QList<TabStop> road = TabRoad::walk(*reader, popover);
    SCOPED_TRACE(heard(road).join(u"\n"_s).toStdString());
    EXPECT_GE(road.size(), 3);
    expectHeardWell(road);
    EXPECT_TRUE(reaches(road, u"push button '최적화하기'"_s));
    // Each row of the report is read by its name, not only by its figure, and the model by its name.
    QStringList read;
    // Labels are no Tab stops, so the road cannot show whether the rows are readable. The tree of
    // showing nodes includes them.
    for (const AtspiNode& node : reader->showingTree(reader->nodeOf(popover)))
        read.append(reader->name(node));
    SCOPED_TRACE(read.join(u" | "_s).toStdString());
    // The file is expected under what displayName makes of its path, not under the full path in
    // the report.
    for (const QString& name :
         {measured.modelRaw.value(), measured.categories.first().name,
          ContextBudgetDetail::displayName(measured.sections.first().items.first().name)})
        EXPECT_TRUE(read.contains(name)) << name.toStdString();
    // The key goes to whichever control the walk ended on, so Escape has to work from there and
    // not just from the refresh button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until([&] { return !gauge->showDetail(); }));
}

// The text fields that keep Tab for themselves: the stop is the field, not a pane inside it.
TEST(KeyboardRoadReading, ATextFieldIsTheOneThingThatHoldsTheFocusInIt)
{
    // Checks two plain text editors, the issue's raw Markdown and a schedule's prompt. Each is
    // given the focus directly and read with TabRoad::here instead of a walk, because Tab pressed
    // in such a field does not lead on to the next stop.
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    IssueTrackerView* issues = nullptr;
    ASSERT_NO_FATAL_FAILURE(openIssueWindow(desk, issues));
    IssueTrackerBody& body = *issues->body();
    ASSERT_NE(body.detailView(), nullptr);
    auto* editorBody = body.detailView()->findChild<MarkdownEditorBody*>();
    ASSERT_NE(editorBody, nullptr);
    // The raw editor is shown only outside the preview, and the wait below allows for its being
    // made late.
    editorBody->setPreviewMode(false);
    ASSERT_TRUE(TestWait::until([&] { return editorBody->editor() && editorBody->editor()->isVisible(); }));
    editorBody->editor()->setFocus(Qt::TabFocusReason);
    const TabStop raw = TabRoad::here(*reader);
    EXPECT_EQ(raw.heard.toStdString(), "text '원문 편집' (QPlainTextEdit)");
    EXPECT_TRUE(raw.alsoFocused.isEmpty()) << raw.toString().toStdString();

    // The fewest fields the sheet is opened with here: an id, the project's alias and a daily
    // rule. The prompt stays empty, so the field must be named by its label and not by its
    // content.
    ScheduleEntry entry;
    entry.id = QUuid::createUuid();
    entry.alias = u"web"_s;
    entry.rule.kind = u"daily"_s;
    // Declared after the Desk, so the sheet is destroyed before the preferences it was given.
    ScheduleEditorSheet sheet(entry, {u"web"_s}, {}, *desk.preferences, desk.home.path());
    activate(&sheet);
    QPlainTextEdit* prompt = sheet.findChild<QPlainTextEdit*>();
    ASSERT_NE(prompt, nullptr);
    prompt->setFocus(Qt::TabFocusReason);
    const TabStop asked = TabRoad::here(*reader);
    EXPECT_EQ(asked.heard.toStdString(), "text '무엇을 시킬까' (QPlainTextEdit)");
    EXPECT_TRUE(asked.alsoFocused.isEmpty()) << asked.toString().toStdString();
}

// Reads the graph column cell by cell through the table's accessible node. The line a commit sits
// on is otherwise only drawn, so the cell's name is the one way a screen reader can learn it.
TEST(KeyboardRoadReading, TheHistorysGraphCellsSayWhichLineTheCommitIsOn)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    QWidget* version = desk.open(WindowId::version(), u"web"_s);
    ASSERT_NE(version, nullptr);
    activate(version);
    GitGraphView* history = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        history = version->findChild<GitGraphView*>();
        return history && history->graphModel().rowCount() >= 4;
    }));
    const AtspiNode table = reader->nodeOf(history);
    EXPECT_EQ(reader->name(table), u"커밋 기록"_s);
    // Newest first: the uncommitted issue files, the merge, the two lines' commits, the first commit.
    QStringList graph;
    for (int row = 0; row < history->graphModel().rowCount(); ++row)
        graph.append(reader->name(reader->cellAt(table, row, GitGraphModel::graphColumn)));
    // The number before the slash is the commit's line and the one after it the number of lines at
    // that row. The commit on `main` reads 1 / 2, the one on `side` 2 / 2, and the first commit 1
    // / 1, where the branches have not parted yet. The uncommitted row has no slash, and the merge
    // is also called one in words.
    EXPECT_EQ(graph.join(u" | "_s).toStdString(), "그래프 줄기 1 | 그래프 줄기 1 / 2, 병합 커밋 | 그래프 "
                                                  "줄기 1 / 2 | 그래프 줄기 2 / 2 | 그래프 줄기 1 / 1");
}

// Takes both connect wizards through their steps by keys alone and reads the focus after each
// check and step. Disabling or replacing the control that was just pressed can leave the focus on
// the page's scroll area, where a screen reader has no control to announce.
TEST(KeyboardRoadReading, AfterAWizardsCheckAndStepTheFocusIsOnAControlNotOnThePage)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    MessengerUiFixture f({}, R"({"allowedSlackUserIds":["U0"]})");
    // The fixture answers the token check with this reply, so 검증 succeeds without reaching Slack.
    f.slack.script(
        u"auth.test"_s,
        R"({"ok":true,"team":"Acme","team_id":"T1","url":"https://acme.slack.com/","user_id":"UB"})");
    // Focus and Space stand in for a click, so the wizard has to move the keyboard on by itself
    // afterwards.
    const auto press = [](QPushButton* button) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    };
    // Types a token into the focused field, presses "검증" after it by keys and waits for the answer.
    const auto check = [&](QPushButton* next) {
        // The token goes to whatever holds the focus, so the caller must have the token field
        // focused first. The next Tab has to land on 검증, which the two ASSERTs confirm before
        // Space is pressed.
        QTest::keyClicks(QApplication::focusWidget(), u"xoxb-1"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->text(), u"검증"_s);
        QTest::keyClick(button, Qt::Key_Space);
        // 다음 becoming enabled is the sign that the answer has come. The short spin after it lets
        // the focus settle before the caller reads it.
        ASSERT_TRUE(TestWait::until([&] { return next->isEnabled(); }));
        TestWait::spin(30);
    };
    // From the first page by keys: 다음 to the token, the token checked, 다음 again; the focus after each.
    // The next page takes the focus as the loop comes round.
    const auto toTheTokenAndOn = [&](QPushButton* next, const std::string& afterNext) {
        // The steps depend on each other: check types into the field that this press brought the
        // focus to. `afterNext` is the first control of the page behind the token, a button for
        // Telegram and a second token field for Slack.
        press(next);
        EXPECT_EQ_SOON(TabRoad::here(*reader).heard.toStdString(), "text 'Bot Token' (QLineEdit)");
        check(next);
        EXPECT_EQ(TabRoad::here(*reader).heard.toStdString(), "text 'Bot Token' (QLineEdit)") << "after 검증";
        press(next);
        EXPECT_EQ_SOON(TabRoad::here(*reader).heard.toStdString(), afterNext) << "after 다음";
    };
    {
        SCOPED_TRACE("Telegram");
        TelegramConnectWizardView wizard(&f.runtime->messengerBridge());
        // The opener only reports success, so no browser is started and no other window takes the
        // activation away.
        wizard.setLinkOpener([](const QUrl&) { return true; });
        activate(&wizard);
        toTheTokenAndOn(wizard.nextButton(), "push button '내 ID 가져오기' (QPushButton)");
    }
    {
        SCOPED_TRACE("Slack");
        SlackConnectWizardView wizard(&f.runtime->messengerBridge());
        wizard.setLinkOpener([](const QUrl&) { return true; });
        activate(&wizard);
        // Set before the first 다음, so that the steps ahead are those of this mode, with a bot
        // token followed by an app-level token.
        wizard.model().setMode(SlackConnectWizardModel::Mode::selfCreate);
        toTheTokenAndOn(wizard.nextButton(), "text 'App-Level Token' (QLineEdit)");
        // The focus is already in the App-Level Token field, as the step before has just
        // confirmed, so the same helper can fill and check it.
        check(wizard.nextButton());
        // The people step loads its list meanwhile: the way back holds the focus, then the list's control.
        press(wizard.nextButton());
        TestWait::spin(30);
        // Read while the list may still be loading: the page's own controls may not be there yet,
        // but the focus must not have fallen to a scroll area even then.
        EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget()))
            << TabRoad::here(*reader).toString().toStdString();
        ASSERT_TRUE(TestWait::until([&] { return !wizard.model().loadingLists(); }));
        // The end of loading does not by itself mean the focus has moved. This waits until it is
        // inside the current page, off the way back that held it meanwhile.
        ASSERT_TRUE(TestWait::until([&] {
            QWidget* focused = QApplication::focusWidget();
            return focused && wizard.currentPage() && wizard.currentPage()->isAncestorOf(focused);
        }));
        const TabStop after = TabRoad::here(*reader);
        EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget()))
            << after.toString().toStdString();
        EXPECT_TRUE(after.named) << after.toString().toStdString();
        EXPECT_TRUE(wizard.currentPage()->isAncestorOf(QApplication::focusWidget()))
            << "the loaded page's control: " << after.toString().toStdString();
    }
}

// Follows the focused and selected states of two tabs while the keyboard leaves the tab bar, comes
// back and moves along it. Selected belongs to the open pane and stays with its tab; focused must
// come and go with the bar.
TEST(KeyboardRoadReading, ASettingsTabHoldsTheFocusOnlyWhileTheTabBarDoes)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    auto* settings = qobject_cast<SettingsWindowView*>(desk.open(WindowId::settings()));
    ASSERT_NE(settings, nullptr);
    settings->showPane(SettingsOpener::Pane::accounts);
    activate(settings);
    QTabBar* bar = settings->tabs()->tabBar();
    bar->setFocus(Qt::TabFocusReason);
    // The bar's children are fetched anew on each call, so a state read after a key is the current
    // one.
    const auto tab = [&](int index) { return reader->children(reader->nodeOf(bar)).value(index); };
    // The pair is (focused, selected). With the accounts pane open, tab 1 goes from (true, true)
    // on the bar to (false, true) in the pane, and to (false, false) once Left has chosen tab 0.
    const auto read = [&](int index) {
        return std::pair{reader->has(tab(index), AtspiReader::State::focused),
                         reader->has(tab(index), AtspiReader::State::selected)};
    };
    EXPECT_EQ(reader->name(tab(1)), u"AI 계정"_s);
    EXPECT_EQ(read(1), std::pair(true, true));
    EXPECT_EQ(read(0), std::pair(false, false));
    QTest::keyClick(bar, Qt::Key_Tab);
    // Makes sure Tab really left the bar; otherwise the states read next would say nothing about
    // the pane.
    ASSERT_NE(QApplication::focusWidget(), bar);
    EXPECT_EQ(read(1), std::pair(false, true)) << "after Tab into the pane";
    EXPECT_TRUE(TabRoad::here(*reader).alsoFocused.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), bar);
    EXPECT_EQ(read(1), std::pair(true, true)) << "back on the tab bar";
    // Moving along the bar by keys moves the focus with the chosen tab.
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(read(0), std::pair(true, true));
    EXPECT_EQ(read(1), std::pair(false, false));
}

// The board sync sheet opened by keys from the issue window's header: the focus lands on the button that
// does what the sheet is for (or on 취소 when there is nothing to fix), and every stop of its road is named.
TEST(KeyboardRoadReading, TheBoardSyncSheetOpensOnItsButtonAndEveryStopIsNamed)
{
    // Runs the sheet twice, over a board that disagrees with the issue files and over one that
    // agrees, because the button that should take the focus depends on whether there is anything
    // to change.
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    const struct {
        const char* what;
        QString secondStatus;
        QString focused;
    } cases[] = {
        {"a status to fix", u"todo"_s, u"push button '보드 고치기' (QPushButton)"_s},
        {"nothing to fix", u"doing"_s, u"push button '취소' (QPushButton)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Desk for each case, so the second starts from its own project and board.
        Desk desk;
        // The board has WEB-002 as `todo` or as `doing`; its file says `doing`.
        QFile board(desk.project + u"/issues/BOARD.md"_s);
        ASSERT_TRUE(board.open(QIODevice::WriteOnly));
        board.write((u"# 이슈 보드\n\n## 요약\n\n| 상태 | 개수 |\n|---|---|\n| `todo` | "_s +
                     (c.secondStatus == u"todo"_s ? u"2"_s : u"1"_s) + u" |\n| `doing` | "_s +
                     (c.secondStatus == u"todo"_s ? u"0"_s : u"1"_s) +
                     u" |\n| `done` | 0 |\n| 합계 | 2 |\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n"
                     u"| WEB-001 | 로그인 화면 | `todo` |\n| WEB-002 | 가입 절차 | `"_s +
                     c.secondStatus + u"` |\n"_s)
                        .toUtf8());
        // The board must be flushed to disk before the issue window opens and reads the folder.
        board.close();
        IssueTrackerView* issues = nullptr;
        ASSERT_NO_FATAL_FAILURE(openIssueWindow(desk, issues));
        IssueTrackerBody& body = *issues->body();
        QPushButton* sync = nullptr;
        // The button is found by its visible text, so a new wording of it has to be carried over
        // here.
        for (QPushButton* button : body.header()->findChildren<QPushButton*>())
            if (button->text() == u"보드 맞추기…"_s)
                sync = button;
        ASSERT_NE(sync, nullptr);
        reader->listenForFocus();
        // Listening also ends when an ASSERT leaves the test early. On the normal way it has
        // already been stopped before the walk.
        const auto quiet = qScopeGuard([&] { reader->stopListening(); });
        sync->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sync, Qt::Key_Return);
        ASSERT_TRUE(TestWait::until(
            [&] { return body.boardSyncSheet() && body.boardSyncSheet()->isActiveWindow(); }));
        IssueBoardSyncSheet* sheet = body.boardSyncSheet();
        // Confirms that the case is what it claims to be, so the button expected below is judged
        // against the right plan.
        ASSERT_EQ(IssueBoardSyncSheet::hasChanges(sheet->plan()), c.secondStatus == u"todo"_s);
        // What the reader is told took the focus in the sheet, once it has settled.
        ASSERT_TRUE(TestWait::until([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == sheet &&
                   reader->focusEvents().contains(reader->nodeOf(QApplication::focusWidget()));
        }));
        // Focus events can come for more than one control while the sheet opens, and the last is
        // where the keyboard rests. The wait above guarantees that there is at least one.
        EXPECT_EQ_SOON(reader->describe(reader->focusEvents().constLast()).toStdString(),
                       c.focused.toStdString());
        reader->stopListening();
        const QList<TabStop> road = TabRoad::walk(*reader, sheet);
        SCOPED_TRACE(heard(road).join(u"\n"_s).toStdString());
        EXPECT_GE(road.size(), 2);
        expectHeardWell(road);
        EXPECT_TRUE(reaches(road, u"filler '고칠 내용' (QScrollArea)"_s))
            << "the plan's pane, to scroll by keys";
        sheet->reject();
        // The sheet has to be gone before the loop's end destroys the Desk and its windows.
        ASSERT_TRUE(TestWait::until([&] { return !body.boardSyncSheet(); }));
    }
}
