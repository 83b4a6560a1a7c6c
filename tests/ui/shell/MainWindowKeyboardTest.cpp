// The main window worked by the keyboard alone, with a conversation, a permission card, two panes and the
// session panel open: Tab walks every control the pointer can press, and each stop shows that it holds the
// focus.

#include "MainWindowFixture.h"
#include "agent/StreamRecords.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ConversationModel.h>
#include <agent/session/ProjectChat.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/PermissionPromptCard.h>
#include <ui/session/SendKeyTextView.h>
#include <ui/shell/PaneLeafView.h>
#include <ui/shell/SplitNodeView.h>

#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

ChatMessage keyboardChatLine(ChatMessage::Role role, const QString& text)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

std::string describeStop(const QWidget* w)
{
    QStringList parts;
    for (const QWidget* at = w; at && !at->isWindow(); at = at->parentWidget())
        parts << QString::fromLatin1(at->metaObject()->className()) +
                     (at->objectName().isEmpty() ? QString() : u"#"_s + at->objectName());
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return (parts.join(u" < "_s) + u" ["_s + (button ? button->text() : QString()) + u"|"_s +
            w->accessibleName() + u"|"_s + w->toolTip().left(40) + u"]"_s)
        .toStdString();
}

// The part of the window `w` covers.
QImage stopPicture(QWidget* window, QWidget* w)
{
    QCoreApplication::processEvents();
    const QRect shown = w->visibleRegion().boundingRect();
    return window->grab(QRect(w->mapTo(window, shown.topLeft()), shown.size())).toImage();
}

} // namespace

TEST(MainWindowKeyboard, TabReachesEveryButtonThePointerCanAndEveryStopShowsItsFocus)
{
    // The caret is drawn steadily, so a text field's picture differs by its caret alone.
    QApplication::setCursorFlashTime(0);
    MainWindowFixture f;
    f.view->resize(1280, 800);
    f.addFolder(f.folder(u"code/web-shop"_s));
    f.addFolder(f.folder(u"code/infra"_s));
    const QList<ProjectChat*> sessions = f.runtime->agentStore()->sessions();
    ASSERT_EQ(sessions.size(), 2);
    for (ProjectChat* chat : sessions) {
        chat->conversation()->append(
            keyboardChatLine(ChatMessage::Role::user, u"장바구니 합계를 확인해 주세요."_s));
        chat->conversation()->append(
            keyboardChatLine(ChatMessage::Role::assistant, u"`applyCoupon`을 한 곳으로 모았습니다."_s));
    }
    PaneTree& panes = f.view->panes();
    panes.selectTab(panes.activeLeafId(), sessions[0]->id());
    panes.splitLeaf(panes.activeLeafId(), SplitAxis::horizontal);
    panes.openTab(sessions[1]->id(), panes.activeLeafId());
    sessions[1]->send(u"go"_s);
    // The turn's child has read the prompt (other runs, such as a context report, may come first).
    ASSERT_TRUE(TestWait::until(
        [&] {
            for (int run = 1; run <= f.fake.runCount(); ++run)
                if (f.fake.stdinLines(run).join(u"\n"_s).contains(u"go"_s))
                    return true;
            return false;
        },
        15000));
    sessions[1]->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    ASSERT_TRUE(sessions[1]->pendingPermission());
    f.view->inspectorAction()->trigger();
    TestWait::spin(100);
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));

    AgentChatScaffoldView* screen = nullptr;
    for (PaneLeafView* pane : f.view->splitView()->panes())
        if (auto* s = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
            s && s->chat() == sessions[1])
            screen = s;
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->permissionCard(), nullptr);

    QWidget* start = screen->composer()->editor()->textView();
    start->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(start->hasFocus());
    QList<QWidget*> chain{start};
    QStringList unmarked;
    for (int step = 0; step < 300; ++step) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next, at) << "Tab is held by " << describeStop(at);
        if (next == start)
            break;
        ASSERT_FALSE(chain.contains(next)) << "the chain loops without coming back: " << describeStop(next);
        chain << next;
        // The same place with the focus and without it.
        const QImage focused = stopPicture(f.view.get(), next);
        next->clearFocus();
        const QImage plain = stopPicture(f.view.get(), next);
        if (focused == plain)
            unmarked << QString::fromStdString(describeStop(next));
        next->setFocus(Qt::TabFocusReason);
    }
    ASSERT_EQ(QApplication::focusWidget(), start) << "Tab comes back to where it started";
    // The picture: from the composer, Tab has reached the card's first answer.
    QTest::keyClick(start, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->permissionCard()->denyButton());
    if (const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR"); !folder.isEmpty()) {
        EXPECT_TRUE(f.view->grab().save(QDir(folder).filePath(u"main-window-keyboard-focus.png"_s)));
        // A control painted by hand shows the ring.
        for (QAbstractButton* button : f.view->findChildren<QAbstractButton*>())
            if (button->accessibleName() == u"이전 세션 탭"_s)
                button->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(f.view->grab().save(QDir(folder).filePath(u"main-window-keyboard-ring.png"_s)));
    }
    start->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u"\n"_s).toStdString();

    QStringList unreached;
    for (QAbstractButton* button : f.view->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || button->size().isEmpty())
            continue;
        QWidget* stop = button->focusProxy() ? button->focusProxy() : button;
        if (!chain.contains(stop))
            unreached << QString::fromStdString(describeStop(button));
    }
    EXPECT_TRUE(unreached.isEmpty()) << unreached.join(u"\n"_s).toStdString();
}
