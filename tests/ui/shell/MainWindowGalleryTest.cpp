#include "MainWindowFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/ChatBubbleDelegate.h>
#include <ui/session/ChatTimelineView.h>
#include <ui/shell/PaneLeafView.h>
#include <ui/shell/SessionsPanel.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/SplitNodeView.h>

#include <agent/transcripts/ClaudeSessionHistory.h>

#include "agent/TranscriptWriter.h"

#include "support/Wait.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatMessage row(ChatMessage::Role role, const QString& text)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

void converse(ProjectChat* chat, const QString& ask, const QString& reply)
{
    chat->conversation()->append(row(ChatMessage::Role::user, ask));
    chat->conversation()->append(row(ChatMessage::Role::assistant, reply));
}

// Every row of every shown timeline stands at the height its bubble measures at the timeline's width, below
// the row before it.
bool rowsFitTheirWidth(ContentView& view)
{
    for (PaneLeafView* pane : view.splitView()->panes()) {
        auto* screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
        if (!screen)
            continue;
        ChatTimelineView* timeline = screen->timeline();
        for (int row = 0; row < timeline->model()->rowCount(); ++row) {
            const QModelIndex index = timeline->model()->index(row, 0);
            const QRect at = timeline->visualRect(index);
            const int measured = timeline->bubbleDelegate()->sizeHint(QStyleOptionViewItem(), index).height();
            if (at.height() != measured)
                return false;
            // The next row starts below this one.
            if (row + 1 < timeline->model()->rowCount() &&
                timeline->visualRect(timeline->model()->index(row + 1, 0)).top() <= at.bottom())
                return false;
        }
    }
    return true;
}

void keep(ContentView& view, const QString& name, QSize size)
{
    view.resize(size);
    ASSERT_TRUE(TestWait::laidOut(&view));
    const QImage picture = view.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), size.width());
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }
}

// The main window as a person sees it: empty, with three projects in two split panes of several tabs, with
// the inspector open, and at its minimum size. Set VORN_GALLERY_DIR to keep the pictures.
TEST(MainWindowGallery, Pictures)
{
    MainWindowFixture f;
    keep(*f.view, u"main-window-empty.png"_s, ContentView::idealContentSize);

    f.addFolder(f.folder(u"code/web-shop"_s));
    f.addFolder(f.folder(u"code/결제-api"_s));
    f.addFolder(f.folder(u"code/infra"_s));
    f.runtime->projectService().setProjectColor(u"infra"_s, u"#8E44AD"_s);
    // The sidebar cuts a long folder name in the middle.
    f.addFolder(f.folder(u"code/payments-reconciliation-service-backend"_s));
    ProjectChat* fresh = f.runtime->agentStore()->sessions().last();
    const QList<ProjectChat*> sessions = f.runtime->agentStore()->sessions();
    // A new session of the fourth project shows its chip in the project's colour.
    keep(*f.view, u"main-window-new-session.png"_s, QSize(1280, 760));
    ASSERT_EQ(f.view->panes().activeChat(), fresh);
    // Earlier sessions of the projects for the resume panel.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TranscriptWriter(ClaudeSessionHistory::projectsRoot(), sessions[0]->cwd(), u"g1"_s)
        .user(u"상품 목록 정렬이 새로고침마다 바뀌어요"_s, now.addSecs(-600))
        .assistant({TranscriptWriter::text(u"정렬 키를 고정했습니다."_s)}, now.addSecs(-600))
        .setModified(now.addSecs(-600));
    TranscriptWriter(ClaudeSessionHistory::projectsRoot(), sessions[1]->cwd(), u"g2"_s)
        .user(u"환불 웹훅 재시도 간격을 늘려 주세요"_s, now.addSecs(-7200))
        .assistant({TranscriptWriter::text(u"재시도 간격을 지수적으로 늘렸습니다."_s)}, now.addSecs(-7200))
        .setModified(now.addSecs(-7200));
    converse(sessions[0], u"장바구니 합계가 쿠폰을 두 번 빼요. Could you check cart/total.ts?"_s,
             u"원인은 **쿠폰 적용이 두 번** 호출되는 것입니다. `applyCoupon`을 한 곳으로 모았습니다."_s);
    converse(sessions[1], u"결제 취소 API에 멱등 키를 넣어 주세요."_s,
             u"`Idempotency-Key` 헤더를 받아 24시간 동안 결과를 보관하도록 했습니다."_s);
    converse(sessions[2], u"Terraform plan이 매번 보안 그룹을 바꾼다고 나옵니다."_s,
             u"규칙 순서가 정렬되지 않아 생기는 차이입니다."_s);
    PaneTree& panes = f.view->panes();
    panes.newSessionInLeaf(panes.activeLeafId());
    panes.selectTab(panes.activeLeafId(), sessions[0]->id());
    panes.splitLeaf(panes.activeLeafId(), SplitAxis::horizontal);
    panes.openTab(sessions[1]->id(), panes.activeLeafId());
    panes.openTab(sessions[2]->id(), panes.activeLeafId());
    keep(*f.view, u"main-window-split.png"_s, QSize(1280, 760));
    // A project whose folder was moved away is marked in the sidebar.
    const QString infra = f.folder(u"code/infra"_s);
    // Whether the project's row shows the mark; none while there is no row.
    const auto infraMarked = [&]() -> std::optional<bool> {
        const ProjectRow* row = f.view->sidebar()->row(u"infra"_s);
        return row ? std::optional<bool>(row->folderMark()->isVisible()) : std::nullopt;
    };
    ASSERT_TRUE(QDir().rename(infra, infra + u" (옮김)"_s));
    ASSERT_TRUE(TestWait::until([&] { return infraMarked() == true; }));
    keep(*f.view, u"main-window-project-folder-missing.png"_s, QSize(1280, 760));
    QDir().rename(infra + u" (옮김)"_s, infra);
    ASSERT_TRUE(TestWait::until([&] { return infraMarked() == false; }));

    const int wide = f.view->splitView()->width();
    f.view->inspectorAction()->trigger();
    ASSERT_TRUE(f.view->showInspector());
    // The narrower panes wrap their replies onto more lines, and the rows grow with them.
    EXPECT_TRUE(
        TestWait::until([&] { return f.view->splitView()->width() < wide && rowsFitTheirWidth(*f.view); }));
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    keep(*f.view, u"main-window-inspector.png"_s, QSize(1280, 760));
    f.view->inspectorAction()->trigger();

    keep(*f.view, u"main-window-minimum.png"_s, ContentView::minimumContentSize);
    EXPECT_EQ(f.view->size(), ContentView::minimumContentSize);

    // More tabs than a pane shows: arrows beside them bring back those scrolled out of sight.
    for (int i = 0; i < 8; ++i)
        panes.newSessionInLeaf(panes.activeLeafId());
    keep(*f.view, u"main-window-many-tabs.png"_s, ContentView::minimumContentSize);
}

// Two panes side by side beside the side panel in a window as wide as a 1366 × 768 screen, each session's
// context measured, one at work under a title in Hangul, beside a project whose name is longer than the
// sidebar; and that pane's tab strip alone during the turn.
TEST(MainWindowGallery, NarrowSplitAndHangulTab)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"code/web-shop"_s));
    f.addFolder(f.folder(u"code/payments-reconciliation-service-backend"_s));
    PaneTree& panes = f.view->panes();
    ProjectChat* first = panes.activeChat();
    panes.newSessionInLeaf(panes.activeLeafId());
    ProjectChat* second = panes.activeChat();
    ContextBaseline measured;
    measured.modelRaw = u"claude-opus-4-1"_s;
    measured.used = 45200;
    measured.window = 200000;
    measured.autocompactBuffer = 45000;
    converse(first, u"장바구니 합계가 쿠폰을 두 번 빼요."_s, u"`applyCoupon`을 한 곳으로 모았습니다."_s);
    for (ProjectChat* chat : {first, second})
        chat->setContextBaseline(measured);
    f.view->inspectorAction()->trigger();
    panes.selectTab(panes.activeLeafId(), first->id());
    panes.splitLeaf(panes.activeLeafId(), SplitAxis::horizontal);
    panes.openTab(second->id(), panes.activeLeafId());
    f.fake.setScript({u"wait never"_s});
    second->send(u"결제 취소 API에 멱등 키를 넣어 주세요"_s);
    ASSERT_TRUE(TestWait::until([&] { return second->isRunning(); }));
    keep(*f.view, u"main-window-narrow-split.png"_s, QSize(1366, 720));

    // The tab strip of the pane at work, its title in Hangul beside the spinner.
    PaneLeafView* pane = f.view->splitView()->pane(panes.activeLeafId());
    const QImage strip = pane->header()->grab().toImage();
    EXPECT_FALSE(strip.isNull());
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(strip.save(QDir(folder).filePath(u"main-window-hangul-tab.png"_s)));
    }
    second->stop();
}

} // namespace
