// The chat screen of one session of a real controller, its turns played by the scripted stand-in `claude`:
// the empty layout, following the end and the jump button, what the slot under the timeline shows, the
// queued sends, the background summary and what a clicked link does.

#include "ChatScreenSession.h"
#include "agent/StreamRecords.h"

#include <markdown/EmojiPictures.h>
#include <ui/kit/PlainTextView.h>
#include <ui/kit/ProjectColorTile.h>
#include <ui/kit/RowButton.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/BackgroundSummaryBar.h>
#include <ui/session/ChatBubble.h>
#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/PendingSendsBar.h>
#include <ui/session/PermissionPromptCard.h>
#include <ui/session/PromptCardFrame.h>
#include <ui/session/QuestionFormCard.h>
#include <ui/session/RunningStatusBar.h>
#include <ui/session/SendKeyTextView.h>
#include <ui/session/ToolActivityRow.h>

#include <agent/composer/ComposerAutocompleteModel.h>
#include <agent/session/ConversationModel.h>
#include <issues/IssueFolderPreference.h>
#include <issues/PreferencesIssuePrefsStore.h>

#include "support/LoopWorkProbe.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

struct Screen {
    explicit Screen(ChatScreenSession& s, QSize size = {900, 760})
    {
        view = new AgentChatScaffoldView(&s.runtime->projectService(), &s.runtime->messengerBridge(), s.chat,
                                         true, [this] { ++backgroundOpened; });
        window.setCentralWidget(view);
        window.resize(size);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            view->timeline()->doItemsLayout();
        }
        QCoreApplication::processEvents();
    }
    QScrollBar* bar() const { return view->timeline()->verticalScrollBar(); }
    bool atEnd() const { return bar()->value() == bar()->maximum(); }

    QMainWindow window;
    AgentChatScaffoldView* view = nullptr;
    int backgroundOpened = 0;
};

void grow(ProjectChat* chat, const QString& more)
{
    const qsizetype last = chat->conversation()->size() - 1;
    chat->conversation()->update(last, [&](ChatMessage& m) { m.text += more; });
}

BackgroundTask task(const QString& id, BackgroundTask::Status status)
{
    BackgroundTask t;
    t.id = id;
    t.type = u"agent"_s;
    t.description = u"테스트 실패 원인 조사"_s;
    t.status = status;
    t.startedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
    return t;
}

} // namespace

TEST(AgentChatScaffoldView, EmptySessionShowsOnlyTheChipComposerAndFooterUntilTheFirstMessage)
{
    ChatScreenSession s;
    Screen screen(s);
    EXPECT_TRUE(screen.view->showsEmptyLayout());
    EXPECT_FALSE(screen.view->timeline()->isVisible());
    ASSERT_TRUE(screen.view->contextChip()->isVisible());
    QStringList chipTexts;
    for (QLabel* label : screen.view->contextChip()->findChildren<QLabel*>())
        chipTexts << label->text();
    EXPECT_EQ(chipTexts, (QStringList{u"vorn-app"_s, u"·"_s, s.chat->title()}));
    EXPECT_TRUE(screen.view->composer()->isVisible());
    // Centred: as much room above the composer as below its footer.
    const QRect composer = screen.view->composer()->geometry().translated(
        screen.view->composer()->mapTo(screen.view, QPoint(0, 0)) - screen.view->composer()->pos());
    EXPECT_GT(composer.top(), screen.view->height() / 4);

    ASSERT_TRUE(s.openTurn({u"wait never"_s}, u"첫 질문"_s));
    screen.settle();
    EXPECT_FALSE(screen.view->showsEmptyLayout());
    EXPECT_TRUE(screen.view->timeline()->isVisible());
    EXPECT_FALSE(screen.view->contextChip()->isVisible());
    EXPECT_TRUE(screen.view->stickToBottom());
    EXPECT_FALSE(screen.view->jumpButton()->isVisible());
}

// A project whose folder name holds a line break is drawn on the chip's one line, the break shown as a mark
// rather than as two lines drawn over each other.
TEST(AgentChatScaffoldView, AProjectNameWithALineBreakIsDrawnOnTheChipsOneLine)
{
    ChatScreenSession s(u"vorn\napp"_s);
    Screen screen(s);
    QStringList chipTexts;
    for (QLabel* label : screen.view->contextChip()->findChildren<QLabel*>())
        chipTexts << label->text();
    ASSERT_FALSE(chipTexts.isEmpty());
    EXPECT_EQ(chipTexts.first(), u"vorn↵app"_s);
    for (const QString& text : chipTexts)
        EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
}

TEST(AgentChatScaffoldView, TheChipTileHasTheProjectsColourOfTheSidebar)
{
    ChatScreenSession s;
    ProjectChat* second = s.openSession(u"beta"_s);
    ProjectChat* third = s.openSession(u"gamma"_s);
    s.runtime->projectService().setProjectColor(u"gamma"_s, u"#123456"_s);
    struct Case {
        ProjectChat* chat;
        QColor colour;
    };
    // The second project is the palette's second colour; an own colour is read as the sidebar reads it.
    for (const Case& c :
         {Case{second, ProjectColorTile::palette().at(1)}, Case{third, QColor(0x12, 0x34, 0x56)}}) {
        AgentChatScaffoldView view(&s.runtime->projectService(), &s.runtime->messengerBridge(), c.chat, false,
                                   {});
        view.resize(900, 760);
        view.show();
        QCoreApplication::processEvents();
        auto* tile = view.contextChip()->findChild<ProjectColorTile*>();
        ASSERT_NE(tile, nullptr) << c.chat->alias().toStdString();
        EXPECT_EQ(tile->fill(), c.colour) << c.chat->alias().toStdString();
        EXPECT_EQ(tile->fill(),
                  ProjectColorTile::color(c.chat->alias(), s.runtime->projectService().catalogEntries()));
    }
}

TEST(AgentChatScaffoldView, ASwitchedToScreenIsDrawnWholeWithItsTimelinePaintedOnce)
{
    ChatScreenSession s;
    s.seedConversation(30);
    ProjectChat* other = s.openSession(u"beta"_s);
    other->conversation()->replaceAll(s.chat->messages().mid(0, 9));
    QStackedWidget tabs;
    tabs.addWidget(new AgentChatScaffoldView(&s.runtime->projectService(), &s.runtime->messengerBridge(),
                                             s.chat, false, {}));
    tabs.addWidget(new AgentChatScaffoldView(&s.runtime->projectService(), &s.runtime->messengerBridge(),
                                             other, false, {}));
    tabs.resize(900, 760);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    const auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    // Each screen's first showing lays it out; the switches that follow only show what is laid out.
    tabs.setCurrentIndex(1);
    settle();
    tabs.setCurrentIndex(0);
    settle();
    struct PaintCount : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
        QHash<QObject*, int> paints;
    } count;
    for (int i = 0; i < tabs.count(); ++i)
        static_cast<AgentChatScaffoldView*>(tabs.widget(i))
            ->timeline()
            ->viewport()
            ->installEventFilter(&count);

    for (int round = 0; round < 4; ++round) {
        count.paints.clear();
        tabs.setCurrentIndex(1 - tabs.currentIndex());
        settle();
        auto* shown = static_cast<AgentChatScaffoldView*>(tabs.currentWidget());
        EXPECT_EQ(count.paints.value(shown->timeline()->viewport()), 1) << "round " << round;
        EXPECT_EQ(count.paints.size(), 1) << "round " << round;
        // What the window shows is what the shown screen draws from scratch: nothing of the other tab stays.
        const QImage onScreen =
            tabs.screen()->grabWindow(tabs.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = tabs.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(onScreen == fresh) << "round " << round;
    }
}

TEST(AgentChatScaffoldView, FollowsStreamedOutputWhileAtTheEndAndOffersTheJumpButtonOtherwise)
{
    ChatScreenSession s;
    s.seedConversation(30);
    Screen screen(s);
    ASSERT_GT(screen.bar()->maximum(), 0);
    EXPECT_TRUE(screen.atEnd()) << "the first display starts at the end";

    // Following: new rows and a growing last reply keep the end in view.
    ASSERT_TRUE(s.openTurn());
    s.chat->dispatch().handleLine(R::delta(u"스트리밍 시작. "_s));
    s.chat->dispatch().flushPendingDeltas();
    screen.settle();
    for (int i = 0; i < 8; ++i) {
        grow(s.chat,
             u"조금 더 긴 응답이 이어집니다, a line that wraps at the width of the pane. "_s.repeated(3));
        screen.settle();
        EXPECT_TRUE(screen.atEnd()) << "delta " << i;
    }
    EXPECT_TRUE(screen.view->stickToBottom());
    EXPECT_FALSE(screen.view->jumpButton()->isVisible());

    // Scrolled up 40 or more: streaming leaves the view where it is; the button turns into "새 응답".
    screen.bar()->setValue(screen.bar()->maximum() - 400);
    screen.settle();
    EXPECT_FALSE(screen.view->stickToBottom());
    ASSERT_TRUE(screen.view->jumpButton()->isVisible());
    EXPECT_EQ(screen.view->jumpText(), u"맨 아래로"_s);
    EXPECT_EQ(screen.view->jumpButton()->accessibleName(), u"맨 아래로 스크롤"_s);
    const int held = screen.bar()->value();
    grow(s.chat, u"더 많은 출력. "_s.repeated(20));
    screen.settle();
    EXPECT_EQ(screen.bar()->value(), held);
    EXPECT_TRUE(screen.view->hasNewBelow());
    EXPECT_EQ(screen.view->jumpText(), u"새 응답"_s);
    EXPECT_EQ(screen.view->jumpButton()->accessibleName(), u"새 응답으로 스크롤"_s);

    QTest::mouseClick(screen.view->jumpButton(), Qt::LeftButton);
    screen.settle();
    EXPECT_TRUE(screen.atEnd());
    EXPECT_TRUE(screen.view->stickToBottom());
    EXPECT_FALSE(screen.view->hasNewBelow());
    EXPECT_FALSE(screen.view->jumpButton()->isVisible());

    // Scrolled up, then back to the end by hand: the button goes without a click.
    screen.bar()->setValue(screen.bar()->maximum() - 400);
    screen.settle();
    grow(s.chat, u"또 다른 조각. "_s);
    screen.settle();
    ASSERT_TRUE(screen.view->hasNewBelow());
    screen.bar()->setValue(screen.bar()->maximum() - 10);
    screen.settle();
    EXPECT_TRUE(screen.view->stickToBottom());
    EXPECT_FALSE(screen.view->hasNewBelow());
    EXPECT_FALSE(screen.view->jumpButton()->isVisible());
}

// A session that ran all day opens at its end at once: only the rows in sight are measured, the rest wait
// at estimated heights, and following, the jump button and the jump itself work over them as over any.
TEST(AgentChatScaffoldView, ALongConversationOpensAtItsEndMeasuringOnlyWhatIsInSight)
{
    ChatScreenSession s;
    s.seedConversation(2000); // 6,000 rows
    Screen screen(s);
    ChatTimelineView* timeline = screen.view->timeline();
    const int last = int(s.chat->messages().size()) - 1;
    EXPECT_TRUE(screen.atEnd());
    EXPECT_EQ(timeline->visualRect(s.chat->conversation()->index(last)).bottom() + 1,
              timeline->viewport()->height());
    EXPECT_LT(timeline->bubbleDelegate()->measureCount(), 60);
    EXPECT_TRUE(screen.view->stickToBottom());
    EXPECT_FALSE(screen.view->jumpButton()->isVisible());

    screen.bar()->setValue(screen.bar()->maximum() / 3);
    screen.settle();
    EXPECT_FALSE(screen.view->stickToBottom());
    ASSERT_TRUE(screen.view->jumpButton()->isVisible());
    s.chat->appendSystemNote(u"메모"_s);
    screen.settle();
    EXPECT_TRUE(screen.view->hasNewBelow());
    QTest::mouseClick(screen.view->jumpButton(), Qt::LeftButton);
    screen.settle();
    EXPECT_TRUE(screen.atEnd());
    EXPECT_EQ(timeline->visualRect(s.chat->conversation()->index(last + 1)).bottom() + 1,
              timeline->viewport()->height());
    EXPECT_TRUE(screen.view->stickToBottom());
    EXPECT_FALSE(screen.view->jumpButton()->isVisible());
    EXPECT_LT(timeline->bubbleDelegate()->measureCount(), 120);
}

TEST(AgentChatScaffoldView, AChangeInsideAnEarlierRowRaisesNoNewOutputBelow)
{
    ChatScreenSession s;
    s.seedConversation(30);
    Screen screen(s);
    screen.bar()->setValue(0);
    screen.settle();
    ASSERT_FALSE(screen.view->stickToBottom());
    s.chat->conversation()->update(1, [](ChatMessage& m) { m.tools[0].summary = u"Read · 바뀐 파일"_s; });
    screen.settle();
    EXPECT_FALSE(screen.view->hasNewBelow());
    EXPECT_EQ(screen.bar()->value(), 0);
    // A note appended at the end counts as a new message.
    s.chat->appendSystemNote(u"메모"_s);
    screen.settle();
    EXPECT_TRUE(screen.view->hasNewBelow());
    EXPECT_EQ(screen.bar()->value(), 0);
}

TEST(AgentChatScaffoldView, TheSlotShowsTheQuestionBeforeThePermissionBeforeTheRunningBar)
{
    ChatScreenSession s;
    Screen screen(s);
    ASSERT_TRUE(s.openTurn());
    screen.settle();
    ASSERT_NE(screen.view->runningStatusBar(), nullptr);

    s.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    screen.settle();
    ASSERT_NE(screen.view->permissionCard(), nullptr);
    EXPECT_EQ(screen.view->permissionCard()->request().requestId, u"p1"_s);

    // A question asked while the permission card shows takes the slot; the session answers the withdrawn
    // permission request itself, so it does not come back once the question is answered.
    s.chat->dispatch().handleLine(R::question(u"q1"_s));
    screen.settle();
    ASSERT_NE(screen.view->questionCard(), nullptr) << "a pending question hides the permission card";
    EXPECT_EQ(screen.view->questionCard()->request().requestId, u"q1"_s);
    EXPECT_FALSE(s.chat->pendingPermission().has_value());
    QuestionFormCard* first = screen.view->questionCard();
    s.chat->dispatch().handleLine(R::question(u"q2"_s));
    screen.settle();
    ASSERT_NE(screen.view->questionCard(), nullptr);
    EXPECT_NE(screen.view->questionCard(), first) << "a new request gets a fresh card";

    s.chat->respondToQuestion({QuestionAnswer{{u"A"_s}, {}}});
    screen.settle();
    EXPECT_NE(screen.view->runningStatusBar(), nullptr);

    // A permission asked after the answer takes the slot until it is answered.
    s.chat->dispatch().handleLine(R::permissionRequest(u"p2"_s));
    screen.settle();
    ASSERT_NE(screen.view->permissionCard(), nullptr);
    EXPECT_EQ(screen.view->permissionCard()->request().requestId, u"p2"_s);
    s.chat->respondToPermission(PermissionChoice::deny);
    screen.settle();
    EXPECT_NE(screen.view->runningStatusBar(), nullptr);

    s.chat->stop();
    screen.settle();
    EXPECT_EQ(screen.view->slotWidget(), nullptr);
}

// The permission card answered by keys while the caret stays in the composer, as it does when the card comes:
// from an empty composer Return allows and Escape denies that one tool while the turn goes on; a composer
// holding text keeps Return and Escape for itself, and Tab leaves it for the card's buttons.
TEST(AgentChatScaffoldView, ThePermissionCardAnswersByKeysFromAnEmptyComposerAndIsReachedByTab)
{
    const auto controlRecords = [](ChatScreenSession& s, const QString& type) {
        QList<QJsonObject> out;
        for (const QJsonObject& record : s.fake->stdinRecords(1))
            if (record.value(u"type"_s).toString() == type)
                out << record;
        return out;
    };
    const auto behaviours = [&](ChatScreenSession& s) {
        QStringList out;
        for (const QJsonObject& r : controlRecords(s, u"control_response"_s))
            out << r[u"response"_s][u"response"_s][u"behavior"_s].toString();
        return out.join(u',');
    };
    struct Case {
        const char* name;
        QString typed;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString answered;
    };
    const Case cases[] = {
        {"return in the empty composer", {}, Qt::Key_Return, Qt::NoModifier, u"allow"_s},
        {"keypad enter in the empty composer", {}, Qt::Key_Enter, Qt::KeypadModifier, u"allow"_s},
        {"escape in the empty composer", {}, Qt::Key_Escape, Qt::NoModifier, u"deny"_s},
        {"return in a composer holding text", u"wait"_s, Qt::Key_Return, Qt::NoModifier, {}},
        {"shift+return in the empty composer", {}, Qt::Key_Return, Qt::ShiftModifier, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatScreenSession s;
        Screen screen(s);
        ASSERT_TRUE(s.openTurn());
        s.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
        screen.settle();
        PermissionPromptCard* card = screen.view->permissionCard();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(TestWait::until([&] { return card->acceptsAnswer(); }));
        SendKeyTextView* field = screen.view->composer()->editor()->textView();
        ASSERT_TRUE(field->hasFocus()) << "the caret stays in the composer when the card comes";
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, c.key, c.modifiers);
        // An answer is waited for until the stand-in recorded it, and then everything written to it so far:
        // a key that answers nothing, or answers twice, shows once the child has read all it was sent.
        TestWait::until([&] { return behaviours(s) == c.answered; });
        ASSERT_TRUE(s.fake->inputCaughtUp(s.chat->process(), 1));
        EXPECT_EQ(behaviours(s), c.answered);
        EXPECT_TRUE(s.chat->isRunning()) << "the turn goes on";
        EXPECT_TRUE(controlRecords(s, u"control_request"_s).isEmpty()) << "nothing was interrupted";
        EXPECT_EQ(s.chat->pendingPermission().has_value(), c.answered.isEmpty());
    }

    // Tab from a composer holding text reaches the card's buttons in their order, Shift+Tab comes back, and
    // the text is as typed.
    ChatScreenSession s;
    Screen screen(s);
    ASSERT_TRUE(s.openTurn());
    s.chat->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    screen.settle();
    PermissionPromptCard* card = screen.view->permissionCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(TestWait::until([&] { return card->acceptsAnswer(); }));
    SendKeyTextView* field = screen.view->composer()->editor()->textView();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, u"and then"_s);
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), card->denyButton());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), card->allowButton());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(screen.view->composer()->editor()->text(), u"and then"_s);
    EXPECT_TRUE(behaviours(s).isEmpty());
    // On the card, Escape denies although the composer holds text.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card->denyButton());
    press(Qt::Key_Escape);
    TestWait::until([&] { return !behaviours(s).isEmpty(); });
    ASSERT_TRUE(s.fake->inputCaughtUp(s.chat->process(), 1));
    EXPECT_EQ(behaviours(s), u"deny"_s);
    EXPECT_TRUE(s.chat->isRunning());
    EXPECT_EQ(screen.view->composer()->editor()->text(), u"and then"_s);
}

// The question card answered by keys alone, the caret starting in the composer as it does when the card
// comes: Tab reaches the first option, the arrows move among the options, Space and Return pick (Return,
// held down too, never drops a pick), Shift+Tab comes back, and Return in the empty composer submits once
// all is answered.
TEST(AgentChatScaffoldView, TheQuestionCardIsAnsweredByKeysAlone)
{
    constexpr int composer = -1;
    struct Step {
        Qt::Key key;
        int focus; // option row of the question, or the composer
        QStringList selected;
        bool held = false; // the key's repeats while it is held down
    };
    struct Case {
        const char* name;
        bool multi;
        QAccessible::Role role;
        QList<Step> steps;
        QString answer;
    };
    const QString A = u"A"_s, B = u"B"_s, C = u"C"_s;
    const Case cases[] = {
        {"single choice",
         false,
         QAccessible::RadioButton,
         {{Qt::Key_Return, composer, {}},
          {Qt::Key_Tab, 0, {}},
          {Qt::Key_Down, 1, {}},
          {Qt::Key_Return, 1, {B}},
          {Qt::Key_Return, 1, {B}, true},
          {Qt::Key_Space, 1, {B}},
          {Qt::Key_Up, 0, {B}},
          {Qt::Key_Space, 0, {A}},
          {Qt::Key_Down, 1, {A}},
          {Qt::Key_Down, 2, {A}},
          {Qt::Key_Down, 2, {A}},
          {Qt::Key_Return, 2, {C}},
          // Once one is picked the radio buttons are one stop, the picked one.
          {Qt::Key_Backtab, composer, {C}},
          {Qt::Key_Tab, 2, {C}},
          {Qt::Key_Backtab, composer, {C}},
          {Qt::Key_Return, composer, {C}}},
         u"C"_s},
        {"multiple choice",
         true,
         QAccessible::CheckBox,
         {{Qt::Key_Tab, 0, {}},
          {Qt::Key_Space, 0, {A}},
          {Qt::Key_Down, 1, {A}},
          {Qt::Key_Down, 2, {A}},
          {Qt::Key_Return, 2, {A, C}},
          {Qt::Key_Return, 2, {A, C}, true},
          {Qt::Key_Space, 2, {A}},
          {Qt::Key_Space, 2, {A, C}},
          {Qt::Key_Left, 1, {A, C}},
          {Qt::Key_Space, 1, {A, C, B}},
          {Qt::Key_Backtab, 0, {A, C, B}},
          {Qt::Key_Backtab, composer, {A, C, B}},
          {Qt::Key_Return, composer, {A, C, B}}},
         u"A, C, B"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatScreenSession s;
        Screen screen(s);
        ASSERT_TRUE(s.openTurn());
        const QJsonObject input{
            {"questions", QJsonArray{QJsonObject{
                              {"question", "Which?"},
                              {"header", "Pick"},
                              {"multiSelect", c.multi},
                              {"options", QJsonArray{QJsonObject{{"label", A}}, QJsonObject{{"label", B}},
                                                     QJsonObject{{"label", C}}}}}}}};
        s.chat->dispatch().handleLine(R::permissionRequest(u"q1"_s, u"AskUserQuestion"_s, input));
        screen.settle();
        QuestionFormCard* card = screen.view->questionCard();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(TestWait::until([&] { return card->acceptsAnswer(); }));
        SendKeyTextView* field = screen.view->composer()->editor()->textView();
        ASSERT_TRUE(field->hasFocus()) << "the caret stays in the composer when the card comes";
        const QList<QAbstractButton*> rows = card->optionRows(0);
        ASSERT_EQ(rows.size(), 3);
        for (QAbstractButton* row : rows) {
            QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row);
            ASSERT_NE(spoken, nullptr);
            EXPECT_EQ(spoken->role(), c.role);
        }
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            if (step.held) {
                for (int repeat = 0; repeat < 3; ++repeat) {
                    QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier, QString(), true);
                    QApplication::sendEvent(QApplication::focusWidget(), &press);
                }
            } else {
                QTest::keyClick(QApplication::focusWidget(), step.key,
                                step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            }
            EXPECT_EQ(QApplication::focusWidget(),
                      step.focus == composer ? static_cast<QWidget*>(field) : rows[step.focus]);
            if (i + 1 < c.steps.size()) {
                ASSERT_NE(screen.view->questionCard(), nullptr) << "nothing was sent yet";
                EXPECT_EQ(card->answers()[0].selected, step.selected);
                for (int r = 0; r < 3; ++r)
                    EXPECT_EQ(rows[r]->isChecked(), step.selected.contains(QStringList{A, B, C}[r]));
            }
        }
        QList<QJsonObject> responses;
        TestWait::until([&] {
            responses.clear();
            for (const QJsonObject& record : s.fake->stdinRecords(1))
                if (record.value(u"type"_s).toString() == u"control_response"_s)
                    responses << record;
            return !responses.isEmpty();
        });
        // A second answer would have been read by the time everything sent is.
        ASSERT_TRUE(s.fake->inputCaughtUp(s.chat->process(), 1));
        responses.clear();
        for (const QJsonObject& record : s.fake->stdinRecords(1))
            if (record.value(u"type"_s).toString() == u"control_response"_s)
                responses << record;
        ASSERT_EQ(responses.size(), 1);
        EXPECT_FALSE(s.chat->pendingQuestion());
        const QJsonObject answers =
            responses[0][u"response"_s][u"response"_s][u"updatedInput"_s][u"answers"_s].toObject();
        EXPECT_EQ(answers.value(u"Which?"_s).toString(), c.answer);
        EXPECT_TRUE(field->hasFocus()) << "the keyboard user goes on in the composer";
        EXPECT_TRUE(s.chat->isRunning());
    }
}

// With the focus on a picked option, Return is the card's Return: it submits once every question is
// answered, and otherwise sends nothing and keeps the pick.
TEST(AgentChatScaffoldView, ReturnOnAPickedOptionSubmitsOnceEveryQuestionIsAnswered)
{
    struct Case {
        const char* name;
        bool answerTheSecond;
        QString sent; // the first question's answer as sent, none when nothing is sent
    };
    const Case cases[] = {
        {"every question answered", true, u"A"_s},
        {"the second question open", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatScreenSession s;
        Screen screen(s);
        ASSERT_TRUE(s.openTurn());
        const auto question = [](const char* text, bool multi) {
            return QJsonObject{
                {"question", text},
                {"multiSelect", multi},
                {"options", QJsonArray{QJsonObject{{"label", "A"}}, QJsonObject{{"label", "B"}}}}};
        };
        const QJsonObject input{{"questions", QJsonArray{question("Which?", false), question("And?", true)}}};
        s.chat->dispatch().handleLine(R::permissionRequest(u"q1"_s, u"AskUserQuestion"_s, input));
        screen.settle();
        QuestionFormCard* card = screen.view->questionCard();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(TestWait::until([&] { return card->acceptsAnswer(); }));
        QAbstractButton* first = card->optionRows(0).at(0);
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, Qt::Key_Space);
        ASSERT_TRUE(first->isChecked());
        if (c.answerTheSecond) {
            card->otherField(1)->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(card->otherField(1), u"both"_s);
            first->setFocus(Qt::BacktabFocusReason);
        }
        ASSERT_EQ(QApplication::focusWidget(), first);
        QTest::keyClick(first, Qt::Key_Return);
        const auto sentAnswers = [&] {
            QStringList sent;
            for (const QJsonObject& record : s.fake->stdinRecords(1))
                if (record.value(u"type"_s).toString() == u"control_response"_s)
                    sent << record[u"response"_s][u"response"_s][u"updatedInput"_s][u"answers"_s]
                                .toObject()
                                .value(u"Which?"_s)
                                .toString();
            return sent;
        };
        const QStringList expected = c.sent.isEmpty() ? QStringList() : QStringList{c.sent};
        // What is sent is waited for until the stand-in recorded it, and then everything sent so far: an
        // answer sent by mistake shows once the child has read it.
        TestWait::until([&] { return sentAnswers() == expected; });
        ASSERT_TRUE(s.fake->inputCaughtUp(s.chat->process(), 1));
        EXPECT_EQ(sentAnswers(), expected);
        EXPECT_EQ(s.chat->pendingQuestion().has_value(), c.sent.isEmpty());
        if (c.sent.isEmpty()) {
            EXPECT_TRUE(first->isChecked()) << "Return never drops the pick";
            EXPECT_EQ(card->answers()[0].selected, QStringList{u"A"_s});
        }
    }
}

// In a screen too short for the composer beside a waiting question, the card takes the composer's place. A
// screen made the front one while a dialog is over its window hands the keyboard to that card once the
// window is active again, not to whatever had it before the dialog.
TEST(AgentChatScaffoldView, AScreenMadeTheFrontOneUnderADialogGivesTheFocusToTheCardInTheComposersPlace)
{
    ChatScreenSession s;
    Screen screen(s);
    // As short as a pane of a window split top and bottom at 200 %.
    screen.view->setFixedHeight(230);
    ASSERT_TRUE(s.openTurn());
    QJsonArray options;
    for (int i = 1; i <= 4; ++i)
        options.append(
            QJsonObject{{"label", u"방식 %1"_s.arg(i)}, {"description", u"%1번째 방식으로 진행"_s.arg(i)}});
    const QJsonObject input{
        {"questions", QJsonArray{QJsonObject{{"question", "어떻게 할까요?"}, {"options", options}}}}};
    s.chat->dispatch().handleLine(R::permissionRequest(u"q1"_s, u"AskUserQuestion"_s, input));
    screen.settle();
    QuestionFormCard* card = screen.view->questionCard();
    ASSERT_NE(card, nullptr);
    SendKeyTextView* field = screen.view->composer()->editor()->textView();
    ASSERT_FALSE(field->isVisible()) << "the card took the composer's room";

    // Another pane was the front one, the keyboard on its timeline; a dialog opens over the window.
    screen.view->setActive(false);
    screen.view->timeline()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(screen.view->timeline()->hasFocus());
    QWidget dialog;
    dialog.resize(200, 100);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    screen.view->setActive(true);
    TestWait::spin(50);
    EXPECT_FALSE(card->isAncestorOf(QApplication::focusWidget()));

    dialog.close();
    screen.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.window));
    EXPECT_TRUE(TestWait::until([&] { return card->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_EQ(QApplication::focusWidget(), card->optionRows(0).first());
}

// Run on a 1080p screen at 100 % and at 200 % too. In a pane too short for the composer beside a waiting
// card, the card takes the composer's place and, while the turn runs, carries the composer's Stop at the end
// of its own buttons, no taller than they are. Tab reaches it after the card's answers; Escape on it, or on
// the timeline, interrupts the reply and leaves the card waiting; Escape on the card's own controls does what
// it did (the permission card denies, the question card has no use for it); a click on Stop ends the run and
// brings the composer back. Both cards alike.
TEST(ScreenFit, ACardInTheComposersPlaceKeepsStopAndEscapeInterruptInReach)
{
    const auto records = [](ChatScreenSession& s, const QString& type) {
        int count = 0;
        for (const QJsonObject& record : s.fake->stdinRecords(1))
            count += record.value(u"type"_s).toString() == type;
        return count;
    };
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    struct Case {
        const char* name;
        bool question;
        int paneHeight;
    };
    const Case cases[] = {{"permission card", false, 200}, {"question card", true, 230}};
    for (const Case& c : cases) {
        for (const bool byMouse : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byMouse ? ", mouse" : ", keys"));
            ChatScreenSession s;
            Screen screen(s, {900, 480});
            screen.view->setFixedHeight(c.paneHeight);
            ASSERT_TRUE(s.openTurn());
            s.chat->dispatch().handleLine(R::init());
            ASSERT_TRUE(s.chat->interruptAvailable());
            s.chat->dispatch().handleLine(c.question ? R::question(u"q1"_s) : R::permissionRequest(u"p1"_s));
            screen.settle();
            PromptCardFrame* card = screen.view->questionCard();
            // The row's last button, and the last one Tab meets before Stop ("제출" waits for an answer).
            QAbstractButton* rowEnd = nullptr;
            QAbstractButton* lastAnswer = nullptr;
            if (c.question) {
                ASSERT_NE(card, nullptr);
                rowEnd = screen.view->questionCard()->submitButton();
                lastAnswer = screen.view->questionCard()->skipButton();
                ASSERT_TRUE(TestWait::until([&] {
                    return screen.view->questionCard() && screen.view->questionCard()->acceptsAnswer();
                }));
            } else {
                card = screen.view->permissionCard();
                ASSERT_NE(card, nullptr);
                rowEnd = lastAnswer = screen.view->permissionCard()->allowButton();
                ASSERT_TRUE(TestWait::until([&] {
                    return screen.view->permissionCard() && screen.view->permissionCard()->acceptsAnswer();
                }));
            }
            ASSERT_FALSE(screen.view->composer()->isVisible()) << "the card took the composer's room";
            QAbstractButton* stop = card->stopButton();
            ASSERT_NE(stop, nullptr);
            ASSERT_TRUE(stop->isVisible());
            EXPECT_EQ(stop->accessibleName(), u"중지"_s);
            const auto inPane = [&](QWidget* w) {
                return QRect(w->mapTo(screen.view, QPoint(0, 0)), w->size());
            };
            EXPECT_TRUE(screen.view->rect().contains(inPane(stop))) << "wholly in the pane";
            EXPECT_TRUE(inPane(card).contains(inPane(stop))) << "on the card";
            EXPECT_EQ(stop->parentWidget(), rowEnd->parentWidget()) << "in the row of the card's answers";
            EXPECT_LE(stop->height(), rowEnd->height());
            EXPECT_EQ(stop->parentWidget()->height(), rowEnd->height()) << "the row did not grow for it";
            EXPECT_GT(inPane(stop).left(), inPane(rowEnd).right()) << "at the row's end";

            if (byMouse) {
                // Through the window, as the pointer does.
                const QPoint at = stop->mapTo(&screen.window, stop->rect().center());
                QTest::mouseClick(screen.window.windowHandle(), Qt::LeftButton, {}, at);
                EXPECT_TRUE(TestWait::until([&] { return !s.chat->isRunning(); }));
                screen.settle();
                EXPECT_EQ(records(s, u"control_response"_s), 0) << "the click answered nothing";
                EXPECT_EQ(screen.view->slotWidget(), nullptr);
                EXPECT_TRUE(screen.view->composer()->isVisible()) << "the composer is back in its place";
                continue;
            }

            // The focus is on the card's first control; Tab goes through its answers on to Stop.
            ASSERT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
            EXPECT_NE(QApplication::focusWidget(), stop) << "the card never lands the keyboard on Stop";
            QWidget* before = nullptr;
            for (int i = 0; i < 20 && QApplication::focusWidget() != stop; ++i) {
                before = QApplication::focusWidget();
                press(Qt::Key_Tab);
            }
            ASSERT_EQ(QApplication::focusWidget(), stop);
            EXPECT_EQ(before, lastAnswer);
            EXPECT_EQ(records(s, u"control_response"_s), 0) << "nothing is answered on the way";

            // Escape on Stop interrupts the reply and leaves the card waiting.
            press(Qt::Key_Escape);
            EXPECT_TRUE(TestWait::until([&] { return records(s, u"control_request"_s) == 1; }));
            // So does Escape on the timeline, where the composer's place is taken.
            screen.view->timeline()->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(screen.view->timeline()->hasFocus());
            press(Qt::Key_Escape);
            EXPECT_TRUE(TestWait::until([&] { return records(s, u"control_request"_s) == 2; }));
            EXPECT_EQ(records(s, u"control_response"_s), 0);
            EXPECT_TRUE(c.question ? s.chat->pendingQuestion().has_value()
                                   : s.chat->pendingPermission().has_value());

            // Back on the card, Escape is the card's own again and interrupts nothing more.
            lastAnswer->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), stop);
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_EQ(QApplication::focusWidget(), lastAnswer);
            press(Qt::Key_Escape);
            const int answers = c.question ? 0 : 1;
            EXPECT_TRUE(TestWait::until([&] { return records(s, u"control_response"_s) == answers; }));
            ASSERT_TRUE(s.fake->inputCaughtUp(s.chat->process(), 1));
            EXPECT_EQ(records(s, u"control_response"_s), answers);
            EXPECT_EQ(records(s, u"control_request"_s), 2);
            if (c.question) {
                // Still waiting, the question card's Stop is pressed by Return like any button: the run ends
                // and the keyboard goes on in the composer back in its place.
                press(Qt::Key_Tab);
                ASSERT_EQ(QApplication::focusWidget(), stop);
                press(Qt::Key_Return);
                EXPECT_TRUE(TestWait::until([&] { return !s.chat->isRunning(); }));
                screen.settle();
                EXPECT_EQ(records(s, u"control_response"_s), 0) << "Return on Stop answered nothing";
                EXPECT_TRUE(TestWait::until(
                    [&] { return screen.view->composer()->editor()->textView()->hasFocus(); }));
            }
        }
    }
}

// The card is drawn right above the composer: Shift+Tab from the composer goes into it from its last stop,
// on up through it and back to the composer, and from there on past the card; Tab goes into it again from
// its first stop. Both cards alike.
TEST(AgentChatScaffoldView, ShiftTabFromTheComposerGoesIntoTheCardAboveIt)
{
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "question card" : "permission card");
        ChatScreenSession s;
        Screen screen(s);
        ASSERT_TRUE(s.openTurn());
        s.chat->dispatch().handleLine(question ? R::question(u"q1"_s) : R::permissionRequest(u"p1"_s));
        screen.settle();
        PromptCardFrame* card = screen.view->questionCard();
        if (!question)
            card = screen.view->permissionCard();
        ASSERT_NE(card, nullptr);
        SendKeyTextView* field = screen.view->composer()->editor()->textView();
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClicks(field, u"draft"_s);
        // The card's stops in Tab order, as a keyboard user meets them going down.
        QList<QWidget*> stops;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (!card->isAncestorOf(QApplication::focusWidget()))
                break;
            stops << QApplication::focusWidget();
        }
        ASSERT_GE(stops.size(), 2);
        EXPECT_EQ(stops.last(), question ? static_cast<QWidget*>(screen.view->questionCard()->skipButton())
                                         : screen.view->permissionCard()->allowButton());

        field->setFocus(Qt::MouseFocusReason);
        for (qsizetype i = stops.size() - 1; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), stops[i]) << i;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), field) << "up out of the card's top to the composer";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* above = QApplication::focusWidget();
        EXPECT_NE(above, field);
        EXPECT_FALSE(card->isAncestorOf(above)) << "on past the card just left";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stops.first());
        EXPECT_EQ(screen.view->composer()->editor()->text(), u"draft"_s);
        EXPECT_TRUE(question ? s.chat->pendingQuestion().has_value()
                             : s.chat->pendingPermission().has_value())
            << "walking through the card answers nothing";
    }
}

TEST(AgentChatScaffoldView, BackgroundSummaryShowsAfterTheTurnWithCountsAndTheStopButton)
{
    ChatScreenSession s;
    Screen screen(s);
    ASSERT_TRUE(s.openTurn());
    s.chat->seedResume(u"sess-1"_s, s.chat->messages(),
                       {task(u"a"_s, BackgroundTask::Status::running),
                        task(u"b"_s, BackgroundTask::Status::running),
                        task(u"c"_s, BackgroundTask::Status::failed)});
    screen.settle();
    EXPECT_NE(screen.view->runningStatusBar(), nullptr) << "never the background bar during a turn";

    s.chat->dispatch().handleLine(R::result(u"done"_s));
    ASSERT_TRUE(TestWait::until([&] { return !s.chat->isRunning(); }));
    screen.settle();
    BackgroundSummaryBar* bar = screen.view->backgroundSummaryBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->showsSpinner());
    EXPECT_EQ(bar->countLabel()->text(), u"백그라운드 작업 진행 중 2"_s);
    EXPECT_TRUE(bar->failedLabel()->isVisible());
    EXPECT_EQ(bar->failedLabel()->text(), u"· 실패 1"_s);
    EXPECT_TRUE(bar->stopButton()->isVisible());
    EXPECT_EQ(bar->openButton()->accessibleName(), u"백그라운드 작업 3개, 진행 중 2개, 실패 1개"_s);
    EXPECT_EQ(bar->stopButton()->toolTip(),
              u"배경 작업 중단 — 진행 중인 워크플로우를 포함해 세션 프로세스를 종료"_s);
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    EXPECT_EQ(screen.backgroundOpened, 1);

    s.chat->seedResume(
        u"sess-1"_s, s.chat->messages(),
        {task(u"a"_s, BackgroundTask::Status::completed), task(u"b"_s, BackgroundTask::Status::completed)});
    screen.settle();
    bar = screen.view->backgroundSummaryBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->showsSpinner());
    EXPECT_EQ(bar->countLabel()->text(), u"백그라운드 2"_s);
    EXPECT_FALSE(bar->failedLabel()->isVisible());
    EXPECT_FALSE(bar->stopButton()->isVisible());
}

// Where the bar is narrower than its words, its lines end in "…" after a whole letter rather than losing
// letters at the edge; at its least width nothing is drawn past its room, and at its width it is whole.
TEST(BackgroundSummaryBar, ANarrowBarEndsItsWordsInAnEllipsis)
{
    ChatScreenSession s;
    s.chat->seedResume(
        u"sess-1"_s, s.chat->messages(),
        {task(u"a"_s, BackgroundTask::Status::running), task(u"b"_s, BackgroundTask::Status::failed)});
    QWidget holder;
    holder.resize(600, 60);
    auto* bar = new BackgroundSummaryBar(s.chat, {}, &holder);
    holder.show();
    const QString full = u"백그라운드 작업 진행 중 1"_s;
    const int wide = bar->sizeHint().width();
    const int least = bar->minimumSizeHint().width();
    ASSERT_LT(least, wide - 60) << "the bar cannot be narrower than its words";
    for (const int width : {wide, (wide + least) / 2, least, wide}) {
        SCOPED_TRACE(width);
        bar->setGeometry(0, 0, width, bar->sizeHint().height());
        bar->layout()->activate();
        bar->openButton()->layout()->activate();
        QApplication::processEvents();
        for (QLabel* line : bar->openButton()->findChildren<QLabel*>()) {
            if (!line->isVisible())
                continue;
            SCOPED_TRACE(line->text().toStdString());
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
        }
        const QString shown = bar->countLabel()->text();
        if (width == wide) {
            EXPECT_EQ(shown, full);
        } else if (width > least) {
            EXPECT_TRUE(shown.endsWith(u"…"_s) && full.startsWith(shown.chopped(1))) << shown.toStdString();
        }
        EXPECT_EQ(bar->openButton()->accessibleName(), u"백그라운드 작업 2개, 진행 중 1개, 실패 1개"_s);
    }
}

TEST(AgentChatScaffoldView, QueuedSendsShowTheNextTextAndTheCancelButtonDropsThemAll)
{
    ChatScreenSession s;
    Screen screen(s);
    ASSERT_TRUE(s.openTurn({u"wait never"_s}, u"first"_s));
    screen.settle();
    PendingSendsBar* bar = screen.view->pendingSendsBar();
    EXPECT_FALSE(bar->isVisible());

    // Only attachments: "(첨부만)".
    const QString file = s.home.writeFile(u"notes.txt"_s, "x");
    ASSERT_TRUE(s.chat->addAttachment(file));
    s.chat->send(QString());
    s.chat->send(u"second message\nwith two lines"_s);
    screen.settle();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countLabel()->text(), u"전송 대기 2건"_s);
    EXPECT_EQ(bar->nextLabel()->toolTip(), Qt::convertFromPlainText(u"(첨부만)"_s));
    EXPECT_EQ(PendingSendsBar::accessibilityLabel(2), u"전송 대기 2건, 현재 턴이 끝나면 이어 전송됩니다"_s);

    QTest::mouseClick(bar->cancelButton(), Qt::LeftButton);
    screen.settle();
    EXPECT_TRUE(s.chat->pendingLocalSends().isEmpty());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(s.chat->isRunning()) << "the running turn goes on";
}

TEST(AgentChatScaffoldView, LinksOpenIssuesInsideTheIssueFolderAndAreOtherwiseNoted)
{
    ChatScreenSession s;
    ASSERT_TRUE(s.openTurn());
    Screen screen(s);
    QList<QUrl> opened;
    s.runtime->openExternalURL = [&](const QUrl& url) { opened << url; };
    QStringList issueWindows;
    s.runtime->windowTracker().openIssuesWindow = [&](const QString& alias) { issueWindows << alias; };

    const auto lastNote = [&] { return s.chat->messages().last().text; };
    // A link is decided once it has been looked at on the project's lane.
    const auto follow = [&](const QString& link) {
        const qsizetype rows = s.chat->messages().size();
        const qsizetype answers = opened.size() + issueWindows.size();
        screen.view->handleChatLink(QUrl(link));
        return TestWait::until([&] {
            return s.chat->messages().size() > rows || opened.size() + issueWindows.size() > answers;
        });
    };
    ASSERT_TRUE(follow(u"issues/0001-login.md"_s));
    EXPECT_TRUE(
        lastNote().startsWith(u"링크를 열지 않았습니다 — 이 프로젝트의 이슈 폴더가 지정되지 않았습니다"_s))
        << lastNote().toStdString();

    const QString issues = s.project + u"/issues"_s;
    QDir().mkpath(issues);
    QFile issue(issues + u"/0001-login.md"_s);
    ASSERT_TRUE(issue.open(QIODevice::WriteOnly));
    issue.close();
    PreferencesIssuePrefsStore prefs(*s.preferences);
    IssueFolderPreference::setFolder(issues, s.project, prefs);
    const qsizetype rows = s.chat->messages().size();
    ASSERT_TRUE(follow(u"issues/0001-login.md"_s));
    EXPECT_EQ(s.chat->messages().size(), rows) << "an issue link adds no note";
    EXPECT_EQ(issueWindows, QStringList{u"vorn-app"_s});
    ASSERT_TRUE(s.runtime->windowTracker().issueSelectionRequest());

    QFile::remove(issues + u"/0001-login.md"_s);
    ASSERT_TRUE(follow(u"issues/0001-login.md"_s));
    EXPECT_EQ(lastNote(), u"링크의 이슈 파일을 찾지 못했습니다 — 0001-login.md"_s);

    ASSERT_TRUE(follow(u"javascript:alert(1)"_s));
    EXPECT_TRUE(
        lastNote().startsWith(u"링크를 열지 않았습니다 — https가 아닌 주소는 열지 않습니다(javascript)"_s));
    ASSERT_TRUE(follow(u"HTTPS://example.com/docs"_s));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"HTTPS://example.com/docs"_s)});
}

namespace {

// A pasted log of 3,000 lines (some 440 KB), a line in ten with emoji.
QString longPaste()
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << u"%1 | 12-17 09:%2 INFO pool 작업 %1 처리 완료 — 입력 %3건, 출력 %4건, %5 다음 배치를 "
                 u"기다리는 "
                 u"중 (shard=%6)"_s.arg(i)
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i * 7)
                     .arg(i * 3)
                     .arg(i % 10 == 0 ? u"✅ 통과 ⚠️ 경고 1건"_s : u"경고 없음,"_s)
                     .arg(i % 16);
    return lines.join(u'\n');
}

// The user's row of `text`, the last one with that text; -1 while there is none.
int userRow(const ProjectChat* chat, const QString& text)
{
    const QList<ChatMessage>& rows = chat->messages();
    for (qsizetype row = rows.size() - 1; row >= 0; --row)
        if (rows.at(row).role == ChatMessage::Role::user && rows.at(row).text == text)
            return int(row);
    return -1;
}

// The text view of the live bubble of `row`, if it has one.
PlainTextView* bubbleText(ChatTimelineView* timeline, int row)
{
    ChatBubble* bubble = timeline->bubbleAt(row);
    return bubble ? bubble->findChild<PlainTextView*>() : nullptr;
}

// The whole text stands in the bubble's document, as written once its emoji are read back.
bool holdsWhole(ChatTimelineView* timeline, int row, const QString& text)
{
    const PlainTextView* view = bubbleText(timeline, row);
    return view && view->text().size() == text.size() &&
           EmojiPictures::writtenText(*view->document()) == text;
}

} // namespace

// The paste sent from the composer: no single event of the window lays the whole text out. Once the bubble
// is built it holds all of it, every line and no more, its emoji drawn from pictures, copied and read as
// written, and the timeline stands at its end with the bubble's row as tall as the bubble.
TEST(AgentChatScaffoldView, ALongPasteIsSentWithoutHoldingTheWindow)
{
    ChatScreenSession s;
    Screen screen(s);
    const QString paste = longPaste();
    ASSERT_GT(paste.toUtf8().size(), 440'000);
    s.fake->setScript(s.fake->runCount() + 1, {u"wait never"_s});
    s.chat->setComposerInput(paste);
    screen.settle();

    const LoopWorkProbe probe;
    QTest::mouseClick(screen.view->composer()->sendButton(), Qt::LeftButton);
    ChatTimelineView* timeline = screen.view->timeline();
    const int row = userRow(s.chat, paste);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(TestWait::until([&] { return holdsWhole(timeline, row, paste); }));
    // Before, the click's one event laid the whole text out: it did all but a few milliseconds of the send's
    // work. A busy machine makes every event cost more (its page faults and caches count as the thread's
    // own time), so the bound grows with the whole send's work measured alongside: the click's own event,
    // the largest, has been seen to do more than a third of it there.
    EXPECT_LT(probe.longestMs(), std::max<qint64>(400, probe.totalMs() * 2 / 3))
        << probe.describe().toStdString();

    ChatBubble* bubble = timeline->bubbleAt(row);
    PlainTextView* text = bubbleText(timeline, row);
    const QString held = text->document()->toPlainText();
    EXPECT_EQ(held.count(QChar::ObjectReplacementCharacter), 300 * 2) << "two emoji on each tenth line";
    EXPECT_FALSE(held.contains(u"✅"_s));
    EXPECT_EQ(held.count(u'\n'), 2999);

    text->selectAll();
    text->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == paste) << "copied whole";
    EXPECT_TRUE(bubble->accessibleName() == u"나: "_s + paste);
    QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(reading, nullptr);
    EXPECT_TRUE(reading->text(QAccessible::Value) == paste) << "read whole";

    screen.settle();
    EXPECT_TRUE(screen.atEnd());
    const QRect rowRect = timeline->visualRect(s.chat->conversation()->index(row));
    const int inner = timeline->viewport()->width() - 2 * ChatTimelineView::horizontalInset;
    EXPECT_EQ(rowRect.height(), bubble->heightForWidth(inner) + 2 * ChatTimelineView::verticalInset);
    EXPECT_EQ(bubble->height(), rowRect.height() - 2 * ChatTimelineView::verticalInset);
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no line cut off";
    EXPECT_GE(text->height(), 3000 * QFontMetrics(text->font()).lineSpacing());
}

// A message sent while the paste's bubble still fills stands below it, with its own text, once the paste
// is whole.
TEST(AgentChatScaffoldView, AMessageSentWhileALongPasteFillsStandsBelowIt)
{
    ChatScreenSession s;
    Screen screen(s);
    const QString paste = longPaste();
    const QString next = u"다음 질문: 마지막 줄만 봐 줘"_s;
    s.fake->setScript(s.fake->runCount() + 1, {u"wait never"_s});
    s.fake->setScript(s.fake->runCount() + 2, {u"wait never"_s});
    s.chat->setComposerInput(paste);
    screen.settle();

    QTest::mouseClick(screen.view->composer()->sendButton(), Qt::LeftButton);
    // The turn ends and the next message goes before the loop has run.
    s.chat->dispatch().handleLine(R::result(u"끝"_s));
    s.chat->setComposerInput(next);
    QTest::mouseClick(screen.view->composer()->sendButton(), Qt::LeftButton);
    ChatTimelineView* timeline = screen.view->timeline();
    const int first = userRow(s.chat, paste);
    const int second = userRow(s.chat, next);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    ASSERT_FALSE(holdsWhole(timeline, first, paste)) << "the paste's bubble still fills";

    ASSERT_TRUE(TestWait::until([&] { return holdsWhole(timeline, first, paste); }));
    screen.settle();
    EXPECT_TRUE(screen.atEnd());
    const PlainTextView* nextText = bubbleText(timeline, second);
    ASSERT_NE(nextText, nullptr);
    EXPECT_EQ(nextText->text(), next);
    const QRect firstRect = timeline->visualRect(s.chat->conversation()->index(first));
    const QRect secondRect = timeline->visualRect(s.chat->conversation()->index(second));
    EXPECT_LE(firstRect.bottom(), secondRect.top());
    EXPECT_LE(timeline->bubbleAt(first)->geometry().bottom(), timeline->bubbleAt(second)->geometry().top());
    EXPECT_EQ(firstRect.height(), timeline->bubbleAt(first)->heightForWidth(
                                      timeline->viewport()->width() - 2 * ChatTimelineView::horizontalInset) +
                                      2 * ChatTimelineView::verticalInset);
}

// The paste scrolled out of sight and the window made narrower: scrolled back, its row is as tall as its
// bubble shows it, and the bubble is not built anew.
TEST(AgentChatScaffoldView, ALongPasteScrolledBackAfterAResizeStandsWholeInItsRow)
{
    ChatScreenSession s;
    s.seedConversation(30);
    Screen screen(s);
    const QString paste = longPaste();
    s.fake->setScript(s.fake->runCount() + 1, {u"wait never"_s});
    s.chat->setComposerInput(paste);
    screen.settle();
    QTest::mouseClick(screen.view->composer()->sendButton(), Qt::LeftButton);
    ChatTimelineView* timeline = screen.view->timeline();
    const int row = userRow(s.chat, paste);
    ASSERT_TRUE(TestWait::until([&] { return holdsWhole(timeline, row, paste); }));
    screen.settle();

    screen.bar()->setValue(0);
    ASSERT_EQ(timeline->bubbleAt(row), nullptr) << "out of sight";
    screen.window.resize(screen.window.width() - 120, screen.window.height());
    ASSERT_TRUE(TestWait::until([&] { return timeline->viewport()->width() < 900 - 120; }));
    screen.settle();
    timeline->scrollTo(s.chat->conversation()->index(row), QAbstractItemView::PositionAtBottom);

    EXPECT_TRUE(holdsWhole(timeline, row, paste));
    const ChatBubble* bubble = timeline->bubbleAt(row);
    ASSERT_NE(bubble, nullptr);
    const int inner = timeline->viewport()->width() - 2 * ChatTimelineView::horizontalInset;
    EXPECT_EQ(timeline->visualRect(s.chat->conversation()->index(row)).height(),
              bubble->heightForWidth(inner) + 2 * ChatTimelineView::verticalInset);
}

// Pictures of the screen for a person to look at: set VORN_GALLERY_DIR to keep them.
TEST(AgentChatScaffoldView, GalleryPictures)
{
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    const auto save = [&](QWidget& window, const QString& name) {
        QApplication::processEvents();
        const QImage picture = window.grab().toImage();
        EXPECT_FALSE(picture.isNull());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
        }
    };
    {
        ChatScreenSession s;
        Screen screen(s, {1000, 720});
        save(screen.window, u"chat-empty.png"_s);
        QMenu* models = screen.view->composer()->modelButton()->menu();
        models->popup(screen.view->composer()->modelButton()->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(models));
        save(*models, u"chat-model-menu.png"_s);
        models->hide();
    }
    {
        ChatScreenSession s;
        for (const QString& file : {u"README.md"_s, u"src/auth/login.go"_s, u"src/auth/login_test.go"_s,
                                    u"docs/release-notes.md"_s})
            s.home.writeFile(u"projects/vorn-app/"_s + file, "x");
        s.seedConversation(12);
        Screen screen(s, {1000, 760});
        // One step's tool calls opened, the failed shell call's output showing.
        const int rows = int(s.chat->messages().size());
        screen.bar()->setValue(screen.bar()->maximum());
        screen.settle();
        if (ChatBubble* tools = screen.view->timeline()->bubbleAt(rows - 2); tools && tools->toolRow()) {
            tools->toolRow()->summaryButton()->click();
            screen.settle();
        }
        save(screen.window, u"chat-conversation.png"_s);

        ASSERT_TRUE(s.openTurn());
        s.chat->dispatch().handleLine(
            R::permissionRequest(u"p1"_s, u"Bash"_s,
                                 QJsonObject{{"command", "go test ./auth/... -run TestLogin -count=1"},
                                             {"description", "로그인 테스트를 다시 실행"}}));
        screen.settle();
        save(screen.window, u"chat-permission-card.png"_s);
        s.chat->respondToPermission(PermissionChoice::allowOnce);
        s.chat->dispatch().handleLine(R::permissionRequest(
            u"q1"_s, u"AskUserQuestion"_s,
            QJsonObject{
                {"questions",
                 QJsonArray{QJsonObject{
                     {"question", "어느 방식으로 시계를 주입할까요?"},
                     {"header", "시계"},
                     {"options", QJsonArray{QJsonObject{{"label", "인터페이스"},
                                                        {"description", "Clock 인터페이스를 받습니다"}},
                                            QJsonObject{{"label", "함수 값"},
                                                        {"description", "now func() time.Time"}}}}}}}}));
        screen.settle();
        save(screen.window, u"chat-question-card.png"_s);
        s.chat->stop();
        screen.settle();

        const QString a =
            s.home.writeFile(u"shots/staging-deploy-2026-12-01T09-00-00-full-output.log"_s, "x");
        const QString b = s.home.writeFile(u"shots/스크린샷 2026-12-01 오전 9.00.00.png"_s, "x");
        s.chat->addAttachment(a);
        s.chat->addAttachment(b);
        screen.view->composer()->editor()->textView()->setFocus();
        // Hangul comes as an input method's commit; key events carry Latin only.
        QInputMethodEvent commit;
        commit.setCommitString(u"이 로그를 봐 줘 "_s);
        QCoreApplication::sendEvent(screen.view->composer()->editor()->textView(), &commit);
        QTest::keyClicks(screen.view->composer()->editor()->textView(), u"@log"_s);
        ASSERT_TRUE(TestWait::until([&] { return screen.view->composer()->autocomplete()->isActive(); }));
        screen.settle();
        save(screen.window, u"chat-composer-attachments.png"_s);

        // A narrow pane: the option menus give up their labels before anything is cut.
        s.chat->setComposerInput({});
        screen.window.resize(440, 760);
        screen.settle();
        save(screen.window, u"chat-narrow.png"_s);

        // Narrower still, the context not measured yet: the gauge folds to its symbol rather than cut its
        // text.
        s.chat->setContextBaseline(std::nullopt);
        screen.window.resize(340, 760);
        screen.settle();
        save(screen.window, u"chat-narrowest.png"_s);
    }
    {
        // A pane too short for the composer beside a waiting card: the card in its place carries Stop.
        ChatScreenSession s;
        s.seedConversation(2);
        Screen screen(s);
        screen.view->setFixedHeight(210);
        screen.window.resize(900, 210);
        ASSERT_TRUE(s.openTurn());
        s.chat->dispatch().handleLine(R::init());
        s.chat->dispatch().handleLine(R::permissionRequest(
            u"p1"_s, u"Bash"_s, QJsonObject{{"command", "rm -rf dist && npm run build"}}));
        screen.settle();
        ASSERT_NE(screen.view->permissionCard(), nullptr);
        EXPECT_TRUE(screen.view->permissionCard()->stopButton()->isVisible());
        save(screen.window, u"chat-card-in-composers-place.png"_s);
    }
}
