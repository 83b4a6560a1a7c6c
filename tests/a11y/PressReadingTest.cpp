// What a screen reader can do with the main window's rows and what it reads in its menus: a project row and
// a session tab open by the reader's press as a click opens them, and the permission menu's items read the
// words their rows show.

#include "AtspiReader.h"
#include "Desk.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <ui/session/MessageComposer.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/PaneLeafView.h>
#include <ui/shell/PaneTree.h>
#include <ui/shell/SessionTabBar.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/WindowId.h>

#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ContentView* openMain(Desk& desk)
{
    auto* main = qobject_cast<ContentView*>(desk.open(WindowId::main()));
    if (!main)
        return nullptr;
    main->show();
    main->activateWindow();
    return QTest::qWaitForWindowActive(main) ? main : nullptr;
}

SessionTabBar* shownTabBar(ContentView* main)
{
    for (PaneLeafView* pane : main->findChildren<PaneLeafView*>())
        if (pane->isVisible())
            return pane->tabBar();
    return nullptr;
}

} // namespace

TEST(PressReading, AProjectRowAndASessionTabOpenByTheReadersPress)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    ContentView* main = openMain(desk);
    ASSERT_NE(main, nullptr);
    PaneTree& panes = main->panes();
    ASSERT_EQ(panes.activeChat(), nullptr) << "the window opens with no session";

    // The project's row: pressed, it opens a session of the project, as a click does.
    ProjectRow* row = main->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    const AtspiNode project = reader->nodeOf(row);
    ASSERT_TRUE(reader->actions(project).contains(u"Press"_s))
        << reader->actions(project).join(u", "_s).toStdString();
    reader->doAction(project, u"Press"_s);
    ASSERT_TRUE(
        TestWait::until([&] { return panes.activeChat() && panes.activeChat()->alias() == u"web"_s; }));
    ProjectChat* first = panes.activeChat();

    // A second session in front; the first one's tab, pressed, brings it back.
    panes.newSession(desk.runtime->projectService().catalogEntries().first());
    ASSERT_NE(panes.activeChat(), first);
    SessionTabBar* bar = shownTabBar(main);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(TestWait::until([&] { return bar->chips().size() == 2; }));
    const AtspiNode tab = reader->nodeOf(bar->chip(first->id()));
    ASSERT_TRUE(reader->actions(tab).contains(u"Press"_s))
        << reader->actions(tab).join(u", "_s).toStdString();
    EXPECT_FALSE(reader->has(tab, AtspiReader::State::selected));
    reader->doAction(tab, u"Press"_s);
    EXPECT_TRUE(TestWait::until([&] { return panes.activeChat() == first; }));
    EXPECT_TRUE(TestWait::until([&] { return reader->has(tab, AtspiReader::State::selected); }))
        << "the tab in front reads as selected";
}

TEST(PressReading, ThePermissionMenusItemsReadTheWordsTheirRowsShow)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    ContentView* main = openMain(desk);
    ASSERT_NE(main, nullptr);
    main->panes().newSession(desk.runtime->projectService().catalogEntries().first());
    MessageComposer* composer = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        for (MessageComposer* each : main->findChildren<MessageComposer*>())
            if (each->isVisible())
                composer = each;
        return composer != nullptr;
    }));
    QMenu* modes = composer->permissionButton()->menu();
    // Opened without a loop of its own, as the reader reads it meanwhile.
    QToolButton* button = composer->permissionButton();
    modes->popup(button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_TRUE(TestWait::until([&] { return modes->isVisible(); }));
    const auto closeMenu = qScopeGuard([&] { modes->hide(); });
    const QList<AtspiNode> items = reader->children(reader->nodeOf(modes));
    int rows = 0;
    for (QAction* action : modes->actions()) {
        auto* row = qobject_cast<QWidgetAction*>(action);
        if (!row || !row->defaultWidget())
            continue;
        ++rows;
        // What the row shows: its title line, then the line that says what the mode does.
        QStringList shown;
        for (const QLabel* label : row->defaultWidget()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                shown.append(label->text());
        ASSERT_EQ(shown.size(), 2);
        const qsizetype at = modes->actions().indexOf(action);
        ASSERT_LT(at, items.size());
        const AtspiNode item = items.at(at);
        SCOPED_TRACE(reader->describe(item).toStdString());
        EXPECT_EQ(reader->roleName(item), u"menu item"_s);
        EXPECT_EQ(reader->name(item), shown.at(0));
        EXPECT_EQ(reader->description(item), shown.at(1));
    }
    EXPECT_EQ(rows, 6);
}
