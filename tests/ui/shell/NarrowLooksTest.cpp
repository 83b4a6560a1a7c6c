// The main window where room is short: a tab strip whose title is drawn in a taller fallback font, two
// panes side by side beside the side panel on a 1366 × 768 screen, and a sidebar narrower than a project's
// name.

#include "MainWindowFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/BackgroundSummaryBar.h>
#include <ui/session/ContextBudgetIndicator.h>
#include <ui/session/ContextBudgetLine.h>
#include <ui/session/MessageComposer.h>
#include <ui/shell/PaneLeafView.h>
#include <ui/shell/SessionTabBar.h>
#include <ui/shell/SessionsPanel.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/SplitNodeView.h>

#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

PaneLeafView* activePane(MainWindowFixture& f)
{
    return f.view->splitView()->pane(f.view->panes().activeLeafId());
}

// `inner` lies wholly inside `outer`'s rectangle.
bool within(const QWidget* inner, const QWidget* outer)
{
    return outer->rect().contains(QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size()));
}

// The session's context as the CLI reports it: a figure for the gauge to show.
ContextBaseline measured()
{
    ContextBaseline b;
    b.modelRaw = u"claude-opus-4-1"_s;
    b.used = 45200;
    b.window = 200000;
    b.autocompactBuffer = 45000;
    return b;
}

} // namespace

// A title in Hangul is drawn from a fallback font whose line is taller than the chip's own font's. Before a
// turn, while the spinner runs beside it and after, at the font sizes people set, the one chip stays whole
// inside the strip: nothing to scroll either way and no arrows. The arrows come only when tabs no longer
// fit.
TEST(SessionTabBar, AHangulTitleAcrossATurnKeepsTheStripStillWithItsChipWhole)
{
    const QFont before = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    for (const qreal points : {9.0, 10.0, 11.0}) {
        SCOPED_TRACE(points);
        QFont font = before;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        MainWindowFixture f;
        f.view->resize(QSize(1280, 760));
        f.addFolder(f.folder(u"kor"_s));
        ProjectChat* chat = f.view->panes().activeChat();
        ASSERT_NE(chat, nullptr);
        SessionTabBar* bar = activePane(f)->tabBar();
        QScrollArea* strip = bar->scrollArea();
        const auto still = [&](const char* when) {
            SCOPED_TRACE(when);
            ASSERT_TRUE(TestWait::laidOut(f.view.get()));
            const QList<SessionTabChip*> chips = bar->chips();
            ASSERT_EQ(chips.size(), 1);
            EXPECT_FALSE(bar->backArrow()->isVisible());
            EXPECT_FALSE(bar->forwardArrow()->isVisible());
            EXPECT_EQ(strip->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(strip->verticalScrollBar()->maximum(), 0) << "the chip is taller than the strip";
            EXPECT_TRUE(within(chips.first(), strip->viewport()));
            for (QLabel* label : chips.first()->findChildren<QLabel*>()) {
                if (label->isVisible()) {
                    EXPECT_TRUE(within(label, chips.first())) << label->text().toStdString();
                }
            }
        };
        still("a new session");
        f.fake.setScript({u"wait never"_s});
        chat->send(u"결제 취소 API에 멱등 키를 넣어 주세요"_s);
        ASSERT_TRUE(TestWait::until([&] { return chat->isRunning(); }));
        ASSERT_EQ(bar->chips().first()->titleText(), u"결제 취소 API에 멱등 키를 넣어 주세요"_s);
        still("during the turn");
        chat->stop();
        ASSERT_TRUE(TestWait::until([&] { return !chat->isRunning(); }));
        still("after the turn");

        // More tabs than the pane holds: only now the arrows.
        f.view->resize(ContentView::minimumContentSize);
        for (int i = 0; i < 10; ++i)
            f.view->panes().newSessionInLeaf(f.view->panes().activeLeafId());
        EXPECT_TRUE(TestWait::until([&] { return bar->backArrow()->isVisible(); }));
        EXPECT_EQ(strip->verticalScrollBar()->maximum(), 0);
    }
}

// The arrows beside the strip are there exactly while its chips do not fit, whichever way the room came
// about: widening the window after they came gives them up again where the chips fit without them, and a
// chip that grows by its spinner in a bar with just room for it brings none (arrows shown for a moment took
// the room the chips fitted in, and kept themselves through the turn).
TEST(SessionTabBar, TheArrowsShowOnlyWhileTheChipsDoNotFitWhicheverWayTheRoomCame)
{
    MainWindowFixture f;
    f.view->resize(QSize(1280, 760));
    f.addFolder(f.folder(u"kor"_s));
    PaneTree& panes = f.view->panes();
    const QStringList titles = {u"결제 취소 API에 멱등 키를 넣어 주세요"_s,
                                u"환불 웹훅 재시도 간격을 늘려 주세요"_s,
                                u"장바구니 합계가 쿠폰을 두 번 빼요"_s};
    for (qsizetype i = 1; i < titles.size(); ++i)
        panes.newSessionInLeaf(panes.activeLeafId());
    const QList<ProjectChat*> chats = f.runtime->agentStore()->sessions();
    ASSERT_EQ(chats.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i)
        chats.at(i)->setTitle(titles.at(i));
    ProjectChat* working = chats.first();
    SessionTabBar* bar = activePane(f)->tabBar();
    const auto arrowsAt = [&](int width) {
        f.view->resize(QSize(width, 760));
        EXPECT_TRUE(TestWait::laidOut(f.view.get()));
        EXPECT_EQ(bar->backArrow()->isVisible(), bar->forwardArrow()->isVisible());
        return bar->backArrow()->isVisible();
    };
    f.fake.setScript({u"wait never"_s});
    working->send(u"go"_s);
    ASSERT_TRUE(TestWait::until([&] { return working->isRunning(); }));
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    // Around the width where the bar holds the strip just whole.
    const int tight = f.view->width() - bar->width() + bar->scrollArea()->widget()->minimumSizeHint().width();
    QMap<int, bool> widening, narrowing;
    for (int width = tight - 20; width <= tight + 80; width += 2)
        widening[width] = arrowsAt(width);
    for (int width = tight + 80; width >= tight - 20; width -= 2)
        narrowing[width] = arrowsAt(width);
    EXPECT_TRUE(widening.first()) << "no arrows where the chips do not fit";
    EXPECT_FALSE(widening.last());
    EXPECT_EQ(widening, narrowing) << "the arrows depend on the way the room came";
    // The least width without arrows while the spinner turns: the turn ends and another starts there.
    int least = tight + 80;
    for (auto it = narrowing.cbegin(); it != narrowing.cend(); ++it)
        if (!it.value()) {
            least = it.key();
            break;
        }
    ASSERT_FALSE(arrowsAt(least));
    working->stop();
    ASSERT_TRUE(TestWait::until([&] { return !working->isRunning(); }));
    EXPECT_FALSE(arrowsAt(least));
    working->send(u"again"_s);
    ASSERT_TRUE(TestWait::until([&] { return working->isRunning(); }));
    EXPECT_FALSE(arrowsAt(least)) << "the spinner's turn brought arrows the chips do not need";
    EXPECT_EQ(bar->scrollArea()->horizontalScrollBar()->maximum(), 0);
    working->stop();
}

// Two panes side by side beside the side panel, in a window as wide as a 1366 × 768 screen (also after
// the window was at its least size, and with the context measured after the panes are shown): each pane
// is given the width its composer needs, the columns beside
// them make room, and every control of a composer is whole: the gauge shows its figure, the phone and Send or
// Stop keep their size, the menus show their symbols rather than cut names. The tab titles and the background
// work's line end in "…" where they are cut.
TEST(ContentView, ALeftRightSplitBesideTheSidePanelKeepsEachComposersControlsWhole)
{
    MainWindowFixture f;
    f.view->resize(QSize(1366, 720));
    f.addFolder(f.folder(u"web-shop"_s));
    ProjectChat* first = f.view->panes().activeChat();
    ASSERT_NE(first, nullptr);
    PaneTree& panes = f.view->panes();
    panes.newSessionInLeaf(panes.activeLeafId());
    ProjectChat* second = panes.activeChat();
    ASSERT_NE(second, first);
    for (ProjectChat* chat : {first, second})
        chat->setTitle(u"장바구니 합계가 쿠폰을 두 번 빼는 문제 고치기"_s);
    f.view->inspectorAction()->trigger();
    ASSERT_TRUE(f.view->showInspector());
    panes.selectTab(panes.activeLeafId(), first->id());
    panes.splitLeaf(panes.activeLeafId(), SplitAxis::horizontal);
    panes.openTab(second->id(), panes.activeLeafId());
    // The second pane's session is at work, with background tasks of an earlier turn in the first.
    f.fake.setScript({u"wait never"_s});
    second->send(u"go"_s);
    ASSERT_TRUE(TestWait::until([&] { return second->isRunning(); }));
    BackgroundTask task;
    task.id = u"a"_s;
    task.type = u"agent"_s;
    task.description = u"테스트 실패 원인 조사"_s;
    task.status = BackgroundTask::Status::running;
    task.startedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
    first->conversation()->append(
        MainWindowFixture::chatLine(ChatMessage::Role::user, u"테스트가 왜 실패하나요?"_s));
    first->seedResume(u"sess-1"_s, first->messages(), {task});
    // Squeezed to the window's least size first, where a figure may have to fold: widened again, the room
    // for it comes back.
    f.view->resize(ContentView::minimumContentSize);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    f.view->resize(QSize(1366, 720));
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    // The context is measured once the panes are shown: the figure takes the place of the placeholder.
    for (ProjectChat* chat : {first, second})
        chat->setContextBaseline(measured());
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));

    const QList<PaneLeafView*> shown = f.view->splitView()->panes();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_GE(f.view->sidebar()->width(), 200);
    EXPECT_GE(f.view->inspector()->width(), SessionsPanel::minimumWidth);
    for (PaneLeafView* pane : shown) {
        auto* screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
        ASSERT_NE(screen, nullptr);
        SCOPED_TRACE(pane->x());
        EXPECT_GE(pane->width(), pane->minimumSizeHint().width()) << "the split gave less than it needs";
        MessageComposer* composer = screen->composer();
        EXPECT_GE(composer->width(), composer->minimumSizeHint().width());
        ContextBudgetIndicator* gauge = composer->contextGauge();
        EXPECT_FALSE(gauge->isFolded()) << "the figure was folded away";
        EXPECT_EQ(gauge->line()->shownText(), u"45.2k / 200k"_s);
        QList<QWidget*> controls = {composer->attachButton(),    composer->modelButton(),
                                    composer->effortButton(),    composer->permissionButton(),
                                    composer->messengerButton(), gauge};
        controls << (composer->sendButton()->isVisible() ? static_cast<QWidget*>(composer->sendButton())
                                                         : composer->stopButton());
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->accessibleName().toStdString());
            EXPECT_GE(control->width(), control->minimumSizeHint().width());
            EXPECT_GE(control->width(), control->minimumWidth());
            EXPECT_TRUE(within(control, composer));
        }
        for (QToolButton* menu :
             {composer->modelButton(), composer->effortButton(), composer->permissionButton()})
            EXPECT_GE(menu->width(), menu->sizeHint().width()) << "a cut-off name";
        for (SessionTabChip* chip : pane->tabBar()->chips()) {
            QLabel* title = chip->titleLabel();
            EXPECT_TRUE(title->text() == chip->titleText() || title->text().endsWith(u"…"_s))
                << title->text().toStdString();
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
        }
    }

    // The line of background work beside them is whole or ends in "…".
    int backgrounds = 0;
    for (PaneLeafView* pane : shown)
        if (auto* screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent()))
            if (BackgroundSummaryBar* background = screen->backgroundSummaryBar();
                background && background->isVisible()) {
                ++backgrounds;
                QLabel* count = background->countLabel();
                EXPECT_TRUE(count->text() == u"백그라운드 작업 진행 중 1"_s ||
                            count->text().endsWith(u"…"_s));
                EXPECT_LE(count->fontMetrics().horizontalAdvance(count->text()), count->width());
            }
    EXPECT_EQ(backgrounds, 1);
}

// A project's name longer than the sidebar is wide ends in "…" after a whole letter; the whole name stays
// in the row's accessible name.
TEST(SidebarView, ALongProjectNameEndsInAnEllipsis)
{
    MainWindowFixture f;
    const QString alias = u"payments-reconciliation-service-backend-결제-정산-서비스"_s;
    f.addFolder(f.folder(alias));
    ProjectRow* row = f.view->sidebar()->row(alias);
    ASSERT_NE(row, nullptr);
    auto* columns = f.view->findChild<QSplitter*>();
    ASSERT_NE(columns, nullptr);
    QList<int> sizes = columns->sizes();
    sizes[1] += sizes[0] - 200;
    sizes[0] = 200;
    columns->setSizes(sizes);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    const QString shown = row->shownAlias();
    ASSERT_TRUE(shown.endsWith(u"…"_s)) << shown.toStdString();
    EXPECT_TRUE(alias.startsWith(shown.chopped(1))) << shown.toStdString();
    QLabel* label = nullptr;
    for (QLabel* candidate : row->findChildren<QLabel*>())
        if (candidate->text() == shown)
            label = candidate;
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_TRUE(within(label, row));
    EXPECT_TRUE(row->accessibleName().startsWith(alias + u", "_s));
}
