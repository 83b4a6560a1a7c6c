// The session screen's rows worked by keys as a screen reader hears them: each stop the keyboard reaches
// is told to the reader as the node that took the focus, with its role and name, and stands in the tree
// where a reader looking from the window down finds it.

#include "AtspiReader.h"
#include "TabRoad.h"

#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/RowButton.h>
#include <ui/session/BackgroundPanelView.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ToolActivityRow.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatMessage chatLine(ChatMessage::Role role, const QString& text, const QList<ToolActivity>& tools = {})
{
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = role;
    message.text = text;
    message.tools = tools;
    return message;
}

// A call summed up as the CLI's calls are: "Read · src/a.cpp".
ToolActivity okTool(const QString& id, const QString& name, const QString& given)
{
    ToolActivity activity;
    activity.id = id;
    activity.name = name;
    activity.summary = name + u" · "_s + given;
    activity.output = u"done"_s;
    activity.outcome = ToolActivity::Outcome::ok;
    activity.startedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    activity.finishedAt = activity.startedAt.addMSecs(250);
    return activity;
}

// Presses `key` on the focused widget and waits for it to act: while a screen reader listens, the bridge
// delivers a key once the registry has seen it.
bool press(Qt::Key key, const std::function<bool()>& acted)
{
    QTest::keyClick(QApplication::focusWidget(), key);
    return TestWait::until(acted);
}

// Tab from the focus, waiting for the focus to move on.
QWidget* tab()
{
    QWidget* from = QApplication::focusWidget();
    press(Qt::Key_Tab, [&] { return QApplication::focusWidget() != from; });
    return QApplication::focusWidget();
}

// Whether the reader heard `node` take the focus, waiting for the signal to arrive.
bool heardFocusOn(const AtspiReader& reader, const AtspiNode& node)
{
    return TestWait::until([&] { return reader.focusEvents().contains(node); });
}

// A session whose CLI reported two background tasks, its background panel in a window between two buttons.
struct ChatScreenOfTasks {
    TempHome home;
    std::unique_ptr<ProjectChat> chat;
    std::unique_ptr<QWidget> window;
    QPushButton* before = nullptr;
    BackgroundPanelView* panel = nullptr;

    void show()
    {
        chat = std::make_unique<ProjectChat>(QUuid::createUuid(), u"web"_s, home.path(), u"세션"_s,
                                             std::nullopt);
        BackgroundTask first;
        first.id = u"first"_s;
        first.type = u"agent"_s;
        first.description = u"저장소 훑기"_s;
        first.status = BackgroundTask::Status::completed;
        first.activityLog = {u"Read a"_s, u"Read b"_s};
        first.startedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
        BackgroundTask second = first;
        second.id = u"second"_s;
        second.description = u"테스트 돌리기"_s;
        second.activityLog = {u"Bash make test"_s};
        chat->seedResume(u"sess"_s, {}, {first, second});
        window = std::make_unique<QWidget>();
        window->setWindowTitle(u"백그라운드"_s);
        before = new QPushButton(u"앞"_s, window.get());
        panel = new BackgroundPanelView(chat.get(), window.get());
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(before);
        column->addWidget(panel, 1);
        column->addWidget(new QPushButton(u"뒤"_s, window.get()));
        window->resize(360, 600);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

} // namespace

TEST(SessionKeysReading, AToolGroupRowReachedByTabIsHeardWhereItStands)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    reader->listenForFocus();
    const auto quiet = qScopeGuard([&] { reader->stopListening(); });
    ConversationModel conversation;
    QWidget window;
    window.setWindowTitle(u"대화 창"_s);
    auto* before = new QPushButton(u"앞"_s, &window);
    auto* timeline = new ChatTimelineView(&window);
    auto* after = new QPushButton(u"뒤"_s, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(timeline, 1);
    column->addWidget(after);
    timeline->setConversation(&conversation);
    conversation.append(chatLine(ChatMessage::Role::user, u"고쳐 줘"_s));
    conversation.append(
        chatLine(ChatMessage::Role::tools, {},
                 {okTool(u"t1"_s, u"Read"_s, u"src/a.cpp"_s), okTool(u"t2"_s, u"Bash"_s, u"make test"_s)}));
    conversation.append(chatLine(ChatMessage::Role::assistant, u"고쳤습니다"_s));
    window.resize(640, 480);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ToolActivityRow* row = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        for (ToolActivityRow* candidate : timeline->findChildren<ToolActivityRow*>())
            if (candidate->isVisible() && candidate->summaryButton())
                row = candidate;
        return row != nullptr;
    }));
    const AtspiNode top = reader->nodeOf(&window);

    // Tab from the button before: the conversation, then the tool group's summary.
    before->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(tab(), timeline);
    ASSERT_EQ(tab(), row->summaryButton()) << "the tool group is a stop of Tab's road";
    const AtspiNode summary = reader->nodeOf(row->summaryButton());
    EXPECT_TRUE(heardFocusOn(*reader, summary)) << "the reader is told the group took the focus";
    EXPECT_EQ(reader->describe(summary).toStdString(),
              "push button '실행한 도구: 도구 1개 사용됨, 명령어 1개 실행함' (RowButton)");
    EXPECT_EQ(reader->description(summary), u"펼치면 도구 목록이 보입니다"_s);
    const TabStop stop = TabRoad::here(*reader);
    EXPECT_TRUE(stop.alsoFocused.isEmpty()) << stop.toString().toStdString();
    // It stands in the tree inside its row of the conversation: a reader that looks for the focus from the
    // window down finds it there.
    const AtspiNode rowNode = reader->parent(summary);
    EXPECT_EQ(reader->roleName(rowNode), u"list item"_s);
    EXPECT_EQ(reader->describe(reader->parent(rowNode)).toStdString(), "list '대화' (ChatTimelineView)");
    EXPECT_TRUE(reader->children(rowNode).contains(summary));
    EXPECT_EQ(reader->focused(top), std::optional(summary));

    // Space opens the list and the summary keeps the focus, heard with what it does now; Tab goes on to
    // the first call, which is heard and found in the same row.
    reader->forgetFocusEvents();
    ASSERT_TRUE(press(Qt::Key_Space, [&] { return row->toolButton(u"t1"_s) != nullptr; }));
    ASSERT_EQ(QApplication::focusWidget(), row->summaryButton()) << "the opened group keeps the focus";
    const AtspiNode opened = reader->nodeOf(row->summaryButton());
    EXPECT_TRUE(heardFocusOn(*reader, opened));
    EXPECT_EQ(reader->description(opened), u"접으려면 누르세요"_s);
    ASSERT_EQ(tab(), row->toolButton(u"t1"_s)) << "the first call follows its group";
    const AtspiNode call = reader->nodeOf(row->toolButton(u"t1"_s));
    EXPECT_TRUE(heardFocusOn(*reader, call));
    EXPECT_EQ(reader->describe(call).toStdString(), "push button 'Read, src/a.cpp, 성공' (RowButton)");
    EXPECT_EQ(reader->parent(call), reader->parent(opened));
    EXPECT_EQ(reader->focused(top), std::optional(call));
    EXPECT_EQ(tab(), row->toolButton(u"t2"_s));
    EXPECT_EQ(tab(), after) << "past the group, on to what follows the conversation";
}

TEST(SessionKeysReading, ABackgroundCardIsHeardAsARowThatOpensAndIsOpenedByAPress)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    reader->listenForFocus();
    const auto quiet = qScopeGuard([&] { reader->stopListening(); });
    ChatScreenOfTasks screen;
    ASSERT_NO_FATAL_FAILURE(screen.show());
    BackgroundPanelView* panel = screen.panel;

    screen.before->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(tab(), panel->card(u"first"_s)) << "Tab reaches the first card";
    const AtspiNode first = reader->nodeOf(panel->card(u"first"_s));
    EXPECT_TRUE(heardFocusOn(*reader, first));
    EXPECT_EQ(reader->describe(first).toStdString(), "list item 'agent, 완료, 저장소 훑기' (QWidget)");
    EXPECT_EQ(reader->description(first), u"탭하면 활동 2개 보기"_s);
    EXPECT_TRUE(reader->actions(first).contains(u"Press"_s))
        << reader->actions(first).join(u", "_s).toStdString();
    EXPECT_EQ(reader->describe(reader->parent(first)).toStdString(), "list '백그라운드 작업 목록' (QWidget)");
    EXPECT_EQ(reader->focused(reader->nodeOf(screen.window.get())), std::optional(first));

    // Down goes on to the next card, heard; a card with nothing more to show offers no press.
    ASSERT_TRUE(press(Qt::Key_Down, [&] { return QApplication::focusWidget() == panel->card(u"second"_s); }));
    const AtspiNode second = reader->nodeOf(panel->card(u"second"_s));
    EXPECT_TRUE(heardFocusOn(*reader, second));
    EXPECT_FALSE(reader->actions(second).contains(u"Press"_s));

    // The screen reader's press opens the first card, as a click does; Space closes it again.
    reader->doAction(first, u"Press"_s);
    ASSERT_TRUE(TestWait::until([&] { return panel->isExpanded(u"first"_s); }));
    EXPECT_EQ(reader->description(first), u"접으려면 누르세요"_s);
    ASSERT_TRUE(press(Qt::Key_Up, [&] { return QApplication::focusWidget() == panel->card(u"first"_s); }));
    ASSERT_TRUE(press(Qt::Key_Space, [&] { return !panel->isExpanded(u"first"_s); }));
}
