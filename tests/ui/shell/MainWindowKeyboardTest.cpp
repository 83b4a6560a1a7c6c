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
#include <ui/shell/PaneTree.h>
#include <ui/shell/SessionTabBar.h>
#include <ui/shell/SessionsPanel.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/SplitNodeView.h>

#include "support/ChooserChildren.h"
#include "support/PortalStandIn.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = StreamRecords;

namespace {

// The chat screen shown in one of the panes whose session `matches`; none when no pane shows one.
template <typename Match> AgentChatScaffoldView* shownChatScreen(const SplitNodeView* split, Match matches)
{
    for (PaneLeafView* pane : split->panes())
        if (auto* screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
            screen && screen->chat() && matches(*screen->chat()))
            return screen;
    return nullptr;
}

// The focus is in the composer of a shown screen (of `chat`'s, when given): where a screen put in front gives
// it once it is up.
bool composerHasFocus(const MainWindowFixture& f, const ProjectChat* chat = nullptr)
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    for (PaneLeafView* pane : f.view->splitView()->panes())
        if (auto* screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
            screen && screen->chat() && (!chat || screen->chat() == chat) &&
            screen->composer()->editor()->textView() == focus)
            return true;
    return false;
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

// The part of the window `w` covers, with a margin for a ring drawn around it.
QImage stopPicture(QWidget* window, QWidget* w)
{
    QCoreApplication::processEvents();
    const QRect shown = w->visibleRegion().boundingRect();
    constexpr int margin = 4;
    return window
        ->grab(
            QRect(w->mapTo(window, shown.topLeft()), shown.size()).adjusted(-margin, -margin, margin, margin))
        .toImage();
}

// Presses Tab from where the focus is until it reaches a widget that `wanted` accepts; null after a round.
template <typename W> W* tabTo(const std::function<bool(W*)>& wanted)
{
    for (int step = 0; step < 300; ++step) {
        QWidget* at = QApplication::focusWidget();
        if (!at)
            return nullptr;
        QTest::keyClick(at, Qt::Key_Tab);
        if (auto* reached = qobject_cast<W*>(QApplication::focusWidget()); reached && wanted(reached))
            return reached;
    }
    return nullptr;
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
            MainWindowFixture::chatLine(ChatMessage::Role::user, u"장바구니 합계를 확인해 주세요."_s));
        chat->conversation()->append(MainWindowFixture::chatLine(ChatMessage::Role::assistant,
                                                                 u"`applyCoupon`을 한 곳으로 모았습니다."_s));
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
        TestWait::childTimeoutMs));
    sessions[1]->dispatch().handleLine(R::permissionRequest(u"p1"_s));
    ASSERT_TRUE(sessions[1]->pendingPermission());
    f.view->inspectorAction()->trigger();
    ASSERT_TRUE(TestWait::until([&] { return f.view->inspector() && f.view->inspector()->isVisible(); }));
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));

    AgentChatScaffoldView* screen =
        shownChatScreen(f.view->splitView(), [&](const ProjectChat& chat) { return &chat == sessions[1]; });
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

// Without a pointer: Tab reaches the tabs of a pane and the sidebar's project rows, each shows that it holds
// the focus, and Return or Space does what a click does (selects the tab, opens the project).
TEST(MainWindowKeyboard, TabReachesTabChipsAndProjectRowsAndReturnOrSpaceActs)
{
    MainWindowFixture f;
    f.view->resize(1280, 800);
    f.addFolder(f.folder(u"code/web-shop"_s));
    f.addFolder(f.folder(u"code/infra"_s));
    const QList<ProjectChat*> sessions = f.runtime->agentStore()->sessions();
    ASSERT_EQ(sessions.size(), 2);
    PaneTree& panes = f.view->panes();
    const QUuid leaf = panes.activeLeafId();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    // The shown session's composer takes the focus once its screen is up; it must not take it from the walk.
    ASSERT_TRUE(TestWait::until([&] { return composerHasFocus(f); }));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        panes.selectTab(leaf, sessions[1]->id());
        ASSERT_TRUE(TestWait::until([&] { return composerHasFocus(f, sessions[1]); }));
        f.view->sidebar()->sectionHeader()->setFocus(Qt::TabFocusReason);
        SessionTabChip* chip =
            tabTo<SessionTabChip>([&](SessionTabChip* c) { return c->item() == sessions[0]->id(); });
        ASSERT_NE(chip, nullptr) << "Tab never reaches the other session's tab";
        QWidget* window = f.view.get();
        const QImage focused = stopPicture(window, chip);
        chip->clearFocus();
        EXPECT_NE(stopPicture(window, chip), focused) << "the tab shows no focus";
        chip->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(chip->active());
        QTest::keyClick(chip, key);
        EXPECT_EQ(panes.selectedAlias(), sessions[0]->alias());
        ASSERT_TRUE(TestWait::until([&] { return composerHasFocus(f, sessions[0]); }));

        // The other project, from its row: its tab in the pane is selected again.
        f.view->sidebar()->sectionHeader()->setFocus(Qt::TabFocusReason);
        ProjectRow* row =
            tabTo<ProjectRow>([&](ProjectRow* r) { return r->entry().alias == sessions[1]->alias(); });
        ASSERT_NE(row, nullptr) << "Tab never reaches the project's row";
        const QImage rowFocused = stopPicture(window, row);
        row->clearFocus();
        EXPECT_NE(stopPicture(window, row), rowFocused) << "the row shows no focus";
        row->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row, key);
        EXPECT_EQ(panes.selectedAlias(), sessions[1]->alias());
        EXPECT_EQ(f.runtime->agentStore()->sessions().size(), 2) << "the project's tab was reused";
    }
}

// The colour tile's ring goes around the tile (inside it, it would vanish into the project's colour), and
// the issue button shows its symbol while it holds the focus, so its ring frames something.
TEST(MainWindowKeyboard, TheColourTileAndTheIssueButtonShowTheirRingAroundWhatTheyAre)
{
    MainWindowFixture f;
    f.view->resize(1280, 800);
    f.addFolder(f.folder(u"code/web-shop"_s));
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    // The new session's composer takes the focus once its screen is up.
    ASSERT_TRUE(TestWait::until([&] { return composerHasFocus(f); }));
    ProjectRow* row = f.view->sidebar()->rows().value(0);
    ASSERT_NE(row, nullptr);
    QWidget* tile = row->tileButton();
    QToolButton* issues = row->issuesButton();
    const QColor ring = tile->palette().color(QPalette::Highlight);
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    // The band just outside the tile, in the row.
    auto ringAround = [&] {
        QCoreApplication::processEvents();
        const QImage picture = row->grab().toImage();
        const QRect box = tile->geometry();
        int inked = 0, points = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            for (const int y : {box.top() - 2, box.bottom() + 2}) {
                ++points;
                inked += near(picture.pixelColor(x, y), ring) ? 1 : 0;
            }
        return points > 0 && inked * 2 > points;
    };
    // The symbol's pixels inside the button, away from its edge where a ring would be.
    auto symbolShown = [&] {
        QCoreApplication::processEvents();
        const QImage picture = issues->grab().toImage();
        const QColor ground = picture.pixelColor(4, 4);
        for (int x = 5; x < issues->width() - 5; ++x)
            for (int y = 5; y < issues->height() - 5; ++y)
                if (picture.pixelColor(x, y) != ground)
                    return true;
        return false;
    };

    f.view->sidebar()->sectionHeader()->setFocus(Qt::TabFocusReason);
    ASSERT_NE(tabTo<QWidget>([&](QWidget* w) { return w == tile; }), nullptr);
    EXPECT_TRUE(ringAround()) << "no ring around the focused tile";
    EXPECT_FALSE(symbolShown()) << "the issue button is hidden while neither hovered nor focused";
    QTest::keyClick(tile, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), issues);
    EXPECT_FALSE(ringAround()) << "the ring left with the focus";
    EXPECT_TRUE(symbolShown()) << "the focused issue button shows its symbol";
    QTest::keyClick(issues, Qt::Key_Tab);
    EXPECT_FALSE(symbolShown());
}

// Return, Enter and Space on a row's colour tile open its colour picker, and leave the session shown as
// it was: the row's own keys open the project only from the row.
TEST(MainWindowKeyboard, TheColourTileOpensItsPickerByEveryKeyThatPressesIt)
{
    MainWindowFixture f;
    f.view->resize(1280, 800);
    f.addFolder(f.folder(u"code/web-shop"_s));
    f.addFolder(f.folder(u"code/infra"_s));
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    ASSERT_TRUE(TestWait::until([&] { return composerHasFocus(f); }));
    const std::optional<QString> shown = f.view->panes().selectedAlias();
    ASSERT_TRUE(shown.has_value());
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier},
          std::pair{Qt::Key_Space, Qt::NoModifier}}) {
        SCOPED_TRACE(key);
        // The picker of the key before took the window's activation while it was open.
        f.view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
        f.view->sidebar()->sectionHeader()->setFocus(Qt::TabFocusReason);
        // The tile of the project whose session is not the one shown.
        ProjectRow* other = nullptr;
        QWidget* tile = tabTo<QWidget>([&](QWidget* w) {
            auto* row = qobject_cast<ProjectRow*>(w->parentWidget());
            other = row && row->tileButton() == w && row->entry().alias != *shown ? row : nullptr;
            return other != nullptr;
        });
        ASSERT_NE(tile, nullptr) << "Tab never reaches the other project's tile";
        QTest::keyClick(tile, key, modifiers);
        EXPECT_TRUE(TestWait::until([&] {
            return other->colorPopover() && other->colorPopover()->isVisible();
        })) << "no colour picker";
        EXPECT_EQ(f.view->panes().selectedAlias(), shown) << "the tile's key opened the project";
        QPointer<QWidget> picker = other->colorPopover();
        if (picker)
            picker->close();
        ASSERT_TRUE(TestWait::until([&] { return !picker || !picker->isVisible(); }));
        TestWait::spin(20);
    }
}

// More tabs than the row has room for (seven in a 1040-point window): the current tab is in view, the
// new-session button stays in view and under the pointer whichever tab is current, and a tab the keyboard
// reaches is scrolled into view.
TEST(MainWindowKeyboard, TabsBeyondTheRowsRoomComeIntoViewAndTheNewSessionButtonStaysInReach)
{
    MainWindowFixture f;
    f.view->resize(1040, 700);
    f.addFolder(f.folder(u"code/web-shop"_s));
    PaneTree& panes = f.view->panes();
    const ProjectCatalogEntry project = f.project(u"web-shop"_s);
    auto* bar = f.view->findChild<SessionTabBar*>();
    ASSERT_NE(bar, nullptr);
    // While the tabs fit, the button follows the last tab, whatever its title's width.
    const auto gapAfterLastTab = [&] {
        const QWidget* last = bar->chips().constLast();
        return bar->newButton()->mapTo(bar, QPoint(0, 0)).x() -
               last->mapTo(bar, QPoint(last->width(), 0)).x();
    };
    // The last chip has the width its title asks for: the layout has come round since the title changed.
    const auto lastTabLaidOut = [&] {
        const QWidget* last = bar->chips().constLast();
        return last->width() == std::min(last->sizeHint().width(), last->maximumWidth());
    };
    for (const QString& title : {u"로그인"_s, u"장바구니 합계가 쿠폰을 두 번 빼는 문제"_s, u"짧게"_s}) {
        SCOPED_TRACE(title.toStdString());
        f.runtime->agentStore()->sessions().first()->setTitle(title);
        EXPECT_TRUE(TestWait::until([&] { return lastTabLaidOut(); })) << "the chip keeps its old width";
        EXPECT_TRUE(TestWait::until([&] { return gapAfterLastTab() >= 0 && gapAfterLastTab() <= 8; }))
            << "the button stands " << gapAfterLastTab() << " after the last tab";
    }
    for (int i = 0; i < 6; ++i)
        panes.newSession(project);
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    ASSERT_EQ_SOON(bar->chips().size(), 7);
    ASSERT_TRUE(TestWait::until([&] {
        return bar->scrollArea()->widget()->width() > bar->scrollArea()->viewport()->width();
    })) << "the tabs fit: nothing to scroll";
    // Wholly shown in the window, and the one the pointer meets at its middle.
    const auto reachable = [&](QWidget* w) {
        QCoreApplication::processEvents();
        const QRect shown = w->visibleRegion().boundingRect();
        const QPoint middle = w->mapTo(f.view.get(), w->rect().center());
        QWidget* under = f.view->childAt(middle);
        return w->isVisible() && shown == w->rect() && under && (under == w || w->isAncestorOf(under));
    };
    const QList<SessionTabChip*> chips = bar->chips();
    const struct {
        const char* which;
        int index;
    } currents[] = {{"the newest", 6}, {"the first", 0}, {"the middle", 3}};
    for (const auto& current : currents) {
        SCOPED_TRACE(current.which);
        panes.selectTab(panes.activeLeafId(), chips[current.index]->item());
        // Brought into view as the selection's change comes round.
        EXPECT_TRUE(TestWait::until([&] { return reachable(chips[current.index]); }))
            << "the current tab is out of view";
        EXPECT_TRUE(TestWait::until([&] { return reachable(bar->newButton()); }))
            << "the new-session button is out of reach";
    }

    // Tab walks the chips from the button before them; each one it reaches is scrolled into view.
    panes.selectTab(panes.activeLeafId(), chips[6]->item());
    ASSERT_TRUE(TestWait::until([&] { return reachable(chips[6]) && !reachable(chips[0]); }))
        << "the first tab is in view: nothing to bring";
    f.view->findChild<QToolButton*>(u"appMenuButton"_s)->setFocus(Qt::TabFocusReason);
    for (SessionTabChip* chip : chips) {
        QWidget* reached = tabTo<QWidget>([&](QWidget* w) { return w == chip; });
        ASSERT_EQ(reached, chip);
        EXPECT_TRUE(reachable(chip)) << "a focused tab out of view";
    }
    QWidget* plus = tabTo<QWidget>([&](QWidget* w) { return w == bar->newButton(); });
    ASSERT_EQ(plus, bar->newButton());
    EXPECT_TRUE(reachable(plus));
    QTest::keyClick(plus, Qt::Key_Space);
    EXPECT_TRUE(TestWait::until([&] { return bar->chips().size() == 8; }))
        << "the button did not open a session";
}

// The folder dialog as the real one is to the window: a window of its own over it that takes the
// activation while it asks. When it closes the window manager gives the window its activation back at once,
// or only after the window has done what the answer asked (another window holds it until then). The
// keyboard user who pressed the sidebar's "프로젝트 추가" goes on in the new session's composer, or where
// they were when nothing was added.
TEST(MainWindowKeyboard, AfterTheFolderDialogTheCaretIsInTheNewSessionOrWhereItWas)
{
    struct Case {
        const char* name;
        bool adds;
        bool backAtOnce;
    };
    const Case cases[] = {
        {"added, the window active again at once", true, true},
        {"added, the window active again later", true, false},
        {"cancelled, the window active again at once", false, true},
        {"cancelled, the window active again later", false, false},
    };
    const auto activate = [](QWidget* window) {
        window->show();
        window->activateWindow();
        return TestWait::until([&] { return QGuiApplication::focusWindow() == window->windowHandle(); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture f;
        f.addFolder(f.folder(u"code/web-shop"_s));
        ASSERT_TRUE(activate(f.view.get()));
        ASSERT_TRUE(TestWait::until([&] { return composerHasFocus(f); }));
        const QString folder = f.folder(u"code/infra"_s);
        QWidget elsewhere;
        bool asked = false;
        f.dialogs.standingFolder = [&](const FileQuestion&) -> std::optional<QString> {
            QDialog dialog(f.view.get());
            dialog.resize(400, 300);
            EXPECT_TRUE(activate(&dialog));
            EXPECT_TRUE(activate(c.backAtOnce ? f.view.get() : &elsewhere));
            dialog.close();
            asked = true;
            return c.adds ? std::optional<QString>(folder) : std::nullopt;
        };
        QToolButton* add = nullptr;
        for (QToolButton* button : f.view->sidebar()->findChildren<QToolButton*>())
            if (button->accessibleName() == u"프로젝트 추가"_s && button->isVisible())
                add = button;
        ASSERT_NE(add, nullptr);
        add->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(add->hasFocus());
        QTest::keyClick(add, Qt::Key_Space);
        ASSERT_TRUE(TestWait::until([&] { return asked; })) << "the folder was never asked for";
        if (!c.backAtOnce) {
            elsewhere.hide();
            ASSERT_TRUE(activate(f.view.get()));
        }
        ASSERT_TRUE(TestWait::until([&] { return !f.view->addingProject(); }));
        ASSERT_EQ(f.runtime->agentStore()->sessions().size(), c.adds ? 2 : 1);
        QWidget* expected = add;
        if (c.adds) {
            AgentChatScaffoldView* screen = shownChatScreen(
                f.view->splitView(), [](const ProjectChat& chat) { return chat.alias() == u"infra"_s; });
            ASSERT_NE(screen, nullptr);
            expected = screen->composer()->editor()->textView();
        }
        // The new session's composer takes the focus once its screen is up.
        EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == expected; }));
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, expected) << (focus ? describeStop(focus) : std::string("no focus"));
        // Typing goes on there.
        if (c.adds && focus) {
            QTest::keyClicks(focus, u"hi"_s);
            EXPECT_EQ(qobject_cast<SendKeyTextView*>(expected)->toPlainText(), u"hi"_s);
        }
    }
}

// The real folder question, answered by the user in vorn's own chooser (no portal on the bus) or in the
// desktop's chooser: the window that asked is the active one again once it is answered, whatever the
// platform does (the offscreen one, like some window managers, hands nothing back), with the keyboard in the
// new session's composer, or back on "프로젝트 추가" when nothing was added.
TEST(MainWindowKeyboard, AfterTheRealFolderDialogTheWindowIsActiveWithTheFocusInPlace)
{
    for (const bool portal : {false, true})
        for (const bool adds : {true, false}) {
            SCOPED_TRACE(portal ? "the desktop's chooser" : "vorn's own chooser");
            SCOPED_TRACE(adds ? "added" : "cancelled");
            MainWindowFixture f;
            f.addFolder(f.folder(u"code/web-shop"_s));
            f.view->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
            const QString folder = f.folder(u"code/infra"_s);
            Dialogs::install(nullptr);
            const auto answers = qScopeGuard([&] { Dialogs::install(&f.dialogs); });
            PortalStandIn bus(PortalStandIn::Options{.present = portal});
            ASSERT_EQ(bus.problem().toStdString(), "");
            bus.answerNext(adds ? PortalStandIn::Answer(QStringList{folder}) : std::nullopt);
            // vorn's own chooser, where no portal is, shows on a display of its own and takes keys there.
            std::optional<ChooserScreen> screen;
            if (!portal) {
                screen.emplace();
                ASSERT_EQ(screen->problem().toStdString(), "");
            }
            QToolButton* add = nullptr;
            for (QToolButton* button : f.view->sidebar()->findChildren<QToolButton*>())
                if (button->accessibleName() == u"프로젝트 추가"_s && button->isVisible())
                    add = button;
            ASSERT_NE(add, nullptr);
            add->setFocus(Qt::TabFocusReason);
            QTest::keyClick(add, Qt::Key_Space);
            if (!portal) {
                QList<qint64> children;
                ASSERT_TRUE(
                    TestWait::until([&] { return (children = ChooserChildren::running()).size() == 1; }));
                ASSERT_NE(screen->focusChooser(children.first()), 0u);
                if (adds) {
                    ASSERT_TRUE(screen->type(folder));
                    ASSERT_TRUE(screen->key(u"Return"_s));
                } else {
                    ASSERT_TRUE(screen->key(u"Escape"_s));
                }
                EXPECT_TRUE(TestWait::until([&] { return ChooserChildren::ended(children.first()); }));
            }
            ASSERT_TRUE(TestWait::until([&] {
                return (portal ? !bus.asked().isEmpty() : true) && bus.openQuestions() == 0 &&
                       QApplication::activeModalWidget() == nullptr;
            })) << "the folder question was put and answered";
            ASSERT_TRUE(TestWait::until([&] { return !f.view->addingProject(); }));
            ASSERT_EQ(f.runtime->agentStore()->sessions().size(), adds ? 2 : 1);
            EXPECT_TRUE(TestWait::until([&] { return f.view->isActiveWindow(); }));
            QWidget* expected = add;
            if (adds) {
                AgentChatScaffoldView* screen = shownChatScreen(
                    f.view->splitView(), [](const ProjectChat& chat) { return chat.alias() == u"infra"_s; });
                ASSERT_NE(screen, nullptr);
                expected = screen->composer()->editor()->textView();
            }
            EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == expected; }))
                << (QApplication::focusWidget() ? describeStop(QApplication::focusWidget())
                                                : std::string("no focus"));
        }
}
