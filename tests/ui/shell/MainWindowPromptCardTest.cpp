// A permission card in the real main window, its session's turn played by the scripted stand-in `claude`:
// the keys a keyboard user presses elsewhere in the window stay with the control they are on, and a pane
// split in two still shows the command the card asks about.

#include "MainWindowFixture.h"
#include "agent/StreamRecords.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <ui/kit/ScreenFit.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/PermissionPromptCard.h>
#include <ui/session/QuestionFormCard.h>
#include <ui/session/SendKeyTextView.h>
#include <ui/shell/PaneLeafView.h>
#include <ui/shell/SplitNodeView.h>

#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <utility>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// Splits `pane` top and bottom from its header's menu; the new pane below is the active one.
void splitTopAndBottom(PaneLeafView* pane)
{
    ASSERT_NE(pane, nullptr);
    std::unique_ptr<QMenu> menu(pane->makeHeaderMenu(nullptr));
    QAction* split = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == u"상하 분할"_s)
            split = action;
    ASSERT_NE(split, nullptr);
    split->trigger();
    ASSERT_TRUE(TestWait::laidOut(pane->window()));
}

// One project with a short conversation, its turn started on the stand-in and waiting on a permission
// request for `input` (or on the control request `request`); the chat screen that shows it.
struct CardInWindow {
    explicit CardInWindow(MainWindowFixture& f, const QJsonObject& input, bool splitTopBottom = false)
        : CardInWindow(f, R::permissionRequest(u"p1"_s, u"Bash"_s, input), splitTopBottom)
    {}
    CardInWindow(MainWindowFixture& f, const QString& request, bool splitTopBottom)
    {
        f.addFolder(f.folder(u"code/web-shop"_s));
        const QList<ProjectChat*> sessions = f.runtime->agentStore()->sessions();
        EXPECT_EQ(sessions.size(), 1);
        chat = sessions.first();
        chat->conversation()->append(
            MainWindowFixture::chatLine(ChatMessage::Role::user, u"빌드 산출물을 정리해 주세요."_s));
        chat->conversation()->append(
            MainWindowFixture::chatLine(ChatMessage::Role::assistant, u"`dist` 폴더를 지우겠습니다."_s));
        if (splitTopBottom)
            splitTopAndBottom(screenPane(f));
        f.view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
        if (PaneLeafView* pane = screenPane(f))
            screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
        EXPECT_NE(screen, nullptr);
        // The turn is sent from the screen's composer, which keeps the caret.
        if (screen)
            screen->composer()->editor()->textView()->setFocus(Qt::MouseFocusReason);
        chat->send(u"go"_s);
        // The turn's child has read the prompt (other runs, such as a context report, may come first).
        EXPECT_TRUE(TestWait::until(
            [&] {
                for (int r = 1; r <= f.fake.runCount(); ++r)
                    if (f.fake.stdinLines(r).join(u"\n"_s).contains(u"go"_s))
                        run = r;
                return run > 0;
            },
            TestWait::childTimeoutMs));
        chat->dispatch().handleLine(request);
        EXPECT_TRUE(TestWait::until([&] {
            card = screen ? screen->permissionCard() : nullptr;
            question = screen ? screen->questionCard() : nullptr;
            return card || question;
        }));
        EXPECT_TRUE(TestWait::until(
            [&] { return (card && card->acceptsAnswer()) || (question && question->acceptsAnswer()); }));
    }

    PaneLeafView* screenPane(MainWindowFixture& f) const
    {
        for (PaneLeafView* pane : f.view->splitView()->panes())
            if (auto* s = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
                s && s->chat() == chat)
                return pane;
        return nullptr;
    }

    // The behaviours of the control responses the child has read so far.
    QStringList answers(MainWindowFixture& f) const
    {
        QStringList out;
        for (const QJsonObject& record : f.fake.stdinRecords(run))
            if (record.value(u"type"_s).toString() == u"control_response"_s)
                out << record[u"response"_s][u"response"_s][u"behavior"_s].toString();
        return out;
    }

    ProjectChat* chat = nullptr;
    int run = 0;
    AgentChatScaffoldView* screen = nullptr;
    PermissionPromptCard* card = nullptr;
    QuestionFormCard* question = nullptr;
};

// A question request with two questions of four long options each, the second one multiple-choice.
QString twoLongQuestions()
{
    const auto options = [](const QString& stem) {
        QJsonArray out;
        for (int i = 1; i <= 4; ++i)
            out.append(
                QJsonObject{{"label", u"%1 %2"_s.arg(stem).arg(i)},
                            {"description", u"%1 %2번을 고르면 그 방식으로 진행합니다"_s.arg(stem).arg(i)}});
        return out;
    };
    const QJsonObject input{
        {"questions", QJsonArray{QJsonObject{{"question", "테스트에서 시계를 어떻게 주입할까요?"},
                                             {"header", "시계"},
                                             {"options", options(u"주입 방식"_s)}},
                                 QJsonObject{{"question", "어느 모듈부터 옮길까요?"},
                                             {"header", "순서"},
                                             {"multiSelect", true},
                                             {"options", options(u"모듈"_s)}}}}};
    return R::permissionRequest(u"q1"_s, u"AskUserQuestion"_s, input);
}

// The pane that is the active one and the other one, after a split top and bottom.
std::pair<PaneLeafView*, PaneLeafView*> activeAndOther(MainWindowFixture& f)
{
    PaneLeafView* active = nullptr;
    PaneLeafView* other = nullptr;
    for (PaneLeafView* pane : f.view->splitView()->panes())
        (pane->active() ? active : other) = pane;
    return {active, other};
}

// What has the keyboard focus, for a failure message.
std::string focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return "nothing";
    return (QString::fromLatin1(focus->metaObject()->className()) + u" "_s + focus->accessibleName())
        .toStdString();
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

} // namespace

// Return or Escape on a button of the sidebar or the tool bar, or on the timeline, belongs to that control:
// the button is pressed and the request stays pending. From the empty composer Return still allows.
TEST(MainWindowPromptCard, ReturnAndEscapeElsewhereInTheWindowLeaveTheCardPending)
{
    MainWindowFixture f;
    CardInWindow w(f, QJsonObject{{"command", "rm -rf dist"}});
    ASSERT_NE(w.card, nullptr);

    QToolButton* addProject = nullptr;
    for (QToolButton* button : f.view->findChildren<QToolButton*>())
        if (button->accessibleName() == u"프로젝트 추가"_s && button->isVisible())
            addProject = button;
    ASSERT_NE(addProject, nullptr);
    QToolButton* inspector = nullptr;
    for (QToolBar* bar : f.view->findChildren<QToolBar*>())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(f.view->inspectorAction())))
            inspector = button;
    ASSERT_NE(inspector, nullptr);

    struct Case {
        const char* name;
        QWidget* stop;
        std::function<int()> pressed;
    };
    const Case cases[] = {
        {"the sidebar's 프로젝트 추가", addProject, [&] { return f.folderPrompts; }},
        {"the tool bar's session panel toggle", inspector, [&] { return f.view->showInspector() ? 1 : 0; }},
        {"the timeline", w.screen->timeline(), [] { return 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.stop->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.stop->hasFocus());
        const int before = c.pressed();
        press(Qt::Key_Escape);
        press(Qt::Key_Return);
        TestWait::spin(200);
        EXPECT_TRUE(w.chat->pendingPermission().has_value()) << "the card is still waiting";
        ASSERT_TRUE(f.fake.inputCaughtUp(w.chat->process(), w.run));
        EXPECT_TRUE(w.answers(f).isEmpty());
        if (c.stop != w.screen->timeline()) {
            EXPECT_NE(c.pressed(), before) << "Return pressed the focused button";
        }
    }

    SendKeyTextView* field = w.screen->composer()->editor()->textView();
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    press(Qt::Key_Return);
    EXPECT_TRUE(TestWait::until([&] { return w.answers(f) == QStringList{u"allow"_s}; }));
    EXPECT_FALSE(w.chat->pendingPermission().has_value());
}

// In the window at its first size, split top and bottom, the card with a long command keeps its detail box
// at least one line high, the label above it whole, and its answers in sight; the timeline gives way.
TEST(MainWindowPromptCard, InAPaneSplitTopAndBottomTheCardShowsALineOfItsCommand)
{
    MainWindowFixture f;
    ASSERT_EQ(f.view->size(), ContentView::idealContentSize);
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << u"find dist/chunk-%1 -name '*.map' -delete && echo removed-source-maps-of-chunk-%1"_s.arg(i);
    CardInWindow w(f, QJsonObject{{"command", lines.join(u" && "_s)}}, true);
    ASSERT_NE(w.card, nullptr);
    ASSERT_EQ(f.view->splitView()->panes().size(), 2);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));

    const auto shownHeight = [](QWidget* widget) { return widget->visibleRegion().boundingRect().height(); };
    QTextEdit* detail = w.card->detailView();
    const int line = QFontMetrics(detail->font()).height();
    EXPECT_GE(shownHeight(detail), line) << "detail box " << detail->height() << " px";
    EXPECT_EQ(detail->visibleRegion().boundingRect().height(), detail->height());
    QLabel* label = nullptr;
    for (QLabel* l : w.card->findChildren<QLabel*>())
        if (l->text() == u"실행 요청 상세"_s)
            label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_GE(shownHeight(label), label->sizeHint().height());
    EXPECT_GE(shownHeight(w.card->allowButton()), w.card->allowButton()->sizeHint().height());
    EXPECT_GE(shownHeight(w.card->titleLabel()),
              w.card->titleLabel()->heightForWidth(w.card->titleLabel()->width()));
    // The pane is too short for all of it: the detail scrolls, and the timeline gave way before it.
    EXPECT_LT(w.screen->timeline()->height(), AgentChatScaffoldView::kMinimumTimelineHeight);
}

// Run by ctest on a 1080p screen at 100 % and at 200 % too. In the window at the size it opens with, split
// top and bottom, the question card with two long questions keeps its title and its "답 없이 진행" and
// "제출" whole, the buttons below the question list, which shows the first question and the label of its
// first option and scrolls to the rest. At 100 % the pane holds the composer beside it; at 200 % it does
// not, and the card takes the composer's room, and the keyboard's, until it is answered.
TEST(ScreenFit, AQuestionCardInAPaneSplitTopAndBottomKeepsItsButtonsBelowItsQuestions)
{
    MainWindowFixture f({}, false);
    ScreenFit::fitNewWindow(*f.view);
    f.view->show();
    CardInWindow w(f, twoLongQuestions(), true);
    ASSERT_NE(w.question, nullptr);
    ASSERT_EQ(f.view->splitView()->panes().size(), 2);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));

    QuestionFormCard* card = w.question;
    const auto inWindow = [&](QWidget* widget, const QRect& r) {
        return QRect(widget->mapTo(f.view.get(), r.topLeft()), r.size());
    };
    const QRect screen = inWindow(w.screen, w.screen->rect());
    const auto shown = [&](QWidget* widget) { return inWindow(widget, widget->rect()).intersected(screen); };
    // What of the list is in sight: its viewport, cut by the card and the screen.
    QScrollArea* list = card->questionList();
    const QRect listShown = inWindow(list->viewport(), list->viewport()->rect()).intersected(shown(card));
    for (QPushButton* button : {card->skipButton(), card->submitButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(shown(button).size(), button->size()) << "the button shows whole";
        EXPECT_FALSE(shown(button).intersects(listShown)) << "the button is drawn over the questions";
        EXPECT_GT(shown(button).top(), listShown.bottom()) << "the buttons come after the questions";
    }
    ASSERT_TRUE(card->titleLabel()->isVisible());
    EXPECT_EQ(shown(card->titleLabel()).size(), card->titleLabel()->size());
    EXPECT_FALSE(shown(card->titleLabel()).intersects(listShown));
    // The first question's text and its first option's label are in sight; the rest scrolls.
    const auto label = [&](const QString& text) {
        for (QLabel* l : card->questionBlock(0)->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return static_cast<QLabel*>(nullptr);
    };
    for (const QString& text : {u"테스트에서 시계를 어떻게 주입할까요?"_s, u"주입 방식 1"_s}) {
        QLabel* l = label(text);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(listShown.contains(inWindow(l, l->rect()))) << text.toStdString() << " is hidden";
    }
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the rest of the questions scroll";

    SendKeyTextView* field = w.screen->composer()->editor()->textView();
    const bool roomy = qMax(1, qEnvironmentVariableIntValue("VORN_TEST_SCALE")) == 1;
    EXPECT_EQ(field->isVisible(), roomy);
    if (roomy) {
        EXPECT_FALSE(shown(field).intersects(shown(card)));
    } else {
        EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()))
            << "the caret moved from the put-away composer onto the card";
    }

    // Tab moves on to the last option, which scrolls whole into sight above the buttons.
    QAbstractButton* last = card->optionRows(1).last();
    card->optionRows(1).at(2)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(TestWait::until([&] { return listShown.contains(inWindow(last, last->rect())); }));

    // Answered, the card goes and the composer is back with the caret.
    QTest::mouseClick(card->skipButton(), Qt::LeftButton);
    EXPECT_TRUE(TestWait::until([&] { return w.screen->questionCard() == nullptr; }));
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
}

// Run on a 1080p screen at 100 % and at 200 %. A session whose question card waits, split top and bottom from
// its header's menu with the caret in its composer: the caret goes on in the new pane below, in its composer
// where the pane has room for it beside the card, else on the card that took the composer's place.
TEST(ScreenFit, SplittingASessionWhoseQuestionWaitsKeepsTheCaretInTheNewPane)
{
    MainWindowFixture f({}, false);
    ScreenFit::fitNewWindow(*f.view);
    f.view->show();
    CardInWindow w(f, twoLongQuestions(), false);
    ASSERT_NE(w.question, nullptr);
    ASSERT_TRUE(w.screen->composer()->editor()->textView()->hasFocus());

    splitTopAndBottom(w.screenPane(f));
    const auto [below, above] = activeAndOther(f);
    ASSERT_NE(below, nullptr);
    ASSERT_NE(above, nullptr);
    EXPECT_GT(below->mapTo(f.view.get(), QPoint()).y(), above->mapTo(f.view.get(), QPoint()).y());
    auto* screen = qobject_cast<AgentChatScaffoldView*>(below->currentContent());
    ASSERT_NE(screen, nullptr);
    QuestionFormCard* card = screen->questionCard();
    ASSERT_NE(card, nullptr);
    SendKeyTextView* field = screen->composer()->editor()->textView();
    const bool roomy = qMax(1, qEnvironmentVariableIntValue("VORN_TEST_SCALE")) == 1;
    EXPECT_EQ_SOON(field->isVisible(), roomy);
    EXPECT_TRUE(TestWait::until([&] {
        QWidget* focus = QApplication::focusWidget();
        return roomy ? focus == field : card->isAncestorOf(focus);
    })) << "the focus is on "
        << focusName();

    // The keys go on where the caret is: into the composer, or onto the card's first option.
    if (roomy) {
        QTest::keyClicks(QApplication::focusWidget(), u"ok"_s);
        EXPECT_EQ(field->toPlainText(), u"ok"_s);
    } else {
        press(Qt::Key_Space);
        EXPECT_TRUE(card->optionRows(0).first()->isChecked());
    }
}

// Run on a 1080p screen at 100 % and at 200 %. With a session's question card shown in both panes of a split,
// a click on an option in the pane that is not the active one picks that option there and makes that pane
// the active one, with the keyboard: a second click on the option drops the pick again.
TEST(ScreenFit, AClickOnAnOptionInThePaneNotActivePicksItAndActivatesThePane)
{
    MainWindowFixture f({}, false);
    ScreenFit::fitNewWindow(*f.view);
    f.view->show();
    CardInWindow w(f, twoLongQuestions(), false);
    ASSERT_NE(w.question, nullptr);
    splitTopAndBottom(w.screenPane(f));
    const auto [below, above] = activeAndOther(f);
    ASSERT_NE(above, nullptr);
    ASSERT_EQ(above->currentContent(), w.screen) << "the pane split keeps its screen on top";
    QuestionFormCard* card = w.question;
    ASSERT_EQ(w.screen->questionCard(), card);
    QAbstractButton* option = card->optionRows(0).at(0);
    ASSERT_TRUE(option->isVisible());

    // Through the window, as the pointer does: the press lands on the label inside the option.
    const QPoint at = option->mapTo(f.view.get(), QPoint(option->width() / 2, option->height() / 2));
    QTest::mouseClick(f.view->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(TestWait::until([&] { return option->isChecked(); })) << "the click picked the option";
    EXPECT_TRUE(TestWait::until([&] { return above->active(); })) << "the click made its pane the active one";
    EXPECT_FALSE(below->active());
    // The keyboard is in that pane: in its composer, or on the card where that took the composer's place.
    SendKeyTextView* field = w.screen->composer()->editor()->textView();
    EXPECT_TRUE(TestWait::until([&] {
        QWidget* focus = QApplication::focusWidget();
        return field->isVisible() ? focus == field : card->isAncestorOf(focus);
    })) << "the focus is on "
        << focusName();

    QTest::mouseClick(f.view->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(TestWait::until([&] { return !option->isChecked(); }))
        << "a second click in the now active pane drops the pick";
}
