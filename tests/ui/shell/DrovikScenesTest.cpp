/*
 * Drives the application's windows through the WindowRegistry that DrovikScenes exposes, against a
 * real Runtime started on files the fixture prepares. A test opens a window by id, and by project
 * alias where the scene is keyed, acts on it through keys, menu actions or the tracker's
 * callbacks, then looks it up again in the registry. Closing a window only schedules its deletion,
 * so posted deletions are flushed by hand before a test asks whether the window is gone or reopens
 * it. Tests that loop over several windows share one fixture, so each round closes what would
 * disturb the next.
 */
#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/audit/AuditLogger.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <runtime/Runtime.h>
#include <runtime/WindowTracker.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/MenuBarContent.h>
#include <ui/shell/SessionsPanel.h>
#include <ui/shell/WindowId.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ScenesFixture {
    // The body relies on home being constructed already, since it asks AppPaths for its
    // directories at once. An empty project list still writes a catalogue file, holding an empty
    // JSON array.
    explicit ScenesFixture(const QList<ProjectCatalogEntry>& projects = {})
    {
        AppPaths::prepare();
        const QDir support(AppPaths::appSupportDir());
        QJsonArray array;
        for (const ProjectCatalogEntry& entry : projects)
            array.append(entry.toJson());
        QFile catalog(support.filePath(u"projects.json"_s));
        // The catalogue is written before Runtime receives its path, so the entries are on disk
        // whenever Runtime first reads them.
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(array).toJson());
        // Closing flushes QFile's buffer; without it the runtime could read a file that is still
        // short or empty.
        catalog.close();
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->start();
        // Built last because it takes a reference to the runtime, which is already started at this
        // point.
        scenes = std::make_unique<DrovikScenes>(*runtime);
    }
    ~ScenesFixture()
    {
        // Members are destroyed only after this body ends, so without an explicit reset the scenes
        // and their windows would still exist while the runtime stops.
        scenes.reset();
        runtime->stop();
    }

    // The declaration order matters: members are destroyed in reverse, so the logger outlives the
    // runtime that was given a reference to it, and the home directory outlives both.
    TempHome home;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;
};

// A stand-in view for a per-project scene, remembering the value it was built for.
QWidget* labelledWindow(const QString& value)
{
    // The value is kept as the object name, which lets a test read back which project the registry
    // asked for. The widget has no parent, so the caller has to take care of it.
    auto* window = new QWidget;
    window->setObjectName(value);
    return window;
}

} // namespace

TEST(DrovikScenes, DeclaresEveryWindowWithItsTitleAndSize)
{
    ScenesFixture f;
    WindowRegistry& windows = f.scenes->windows();
    struct Expected {
        QString id;
        QString title;
        // No value means that the scene declares no default size, as for the main window.
        std::optional<QSize> size;
        bool keyed;
    };
    const QList<Expected> expected = {
        {WindowId::main(), u"Vorn"_s, std::nullopt, false},
        {WindowId::issues(), u"이슈"_s, QSize(900, 640), true},
        {WindowId::version(), u"형상관리"_s, QSize(460, 680), true},
        {WindowId::schedules(), u"반복 작업"_s, QSize(880, 620), false},
        {WindowId::usage(), u"내 사용 통계"_s, QSize(560, 620), false},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        const auto scene = windows.scene(e.id);
        // Asserts rather than expects, because the following lines dereference the scene.
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->title, e.title);
        EXPECT_EQ(scene->defaultSize, e.size);
        EXPECT_EQ(scene->keyed, e.keyed);
    }
}

TEST(DrovikScenes, MainWindowOpensOnceAndHandsTheControllerItsOpener)
{
    ScenesFixture f;
    WindowRegistry& windows = f.scenes->windows();
    // The callback is still empty here: building the scenes does not set it, opening the main
    // window does.
    EXPECT_FALSE(f.runtime->windowTracker().openMainWindow);
    QWidget* main = windows.openWindow(WindowId::main());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), u"Vorn"_s);
    // A second open returns the existing widget instead of building another one.
    EXPECT_EQ(windows.openWindow(WindowId::main()), main);
    ASSERT_TRUE(f.runtime->windowTracker().openMainWindow);

    // Closed, the controller's opener brings a main window back.
    main->close();
    // No event loop is running in the test, so a widget scheduled with deleteLater would linger
    // until deferred deletions are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows.hasVisibleWindow());
    f.runtime->windowTracker().openMainWindow();
    ASSERT_NE(windows.window(WindowId::main()), nullptr);
    EXPECT_TRUE(windows.window(WindowId::main())->isVisible());
}

TEST(DrovikScenes, ProjectWindowsAreOnePerAliasAndDefaultToTheFirstProject)
{
    const QList<ProjectCatalogEntry> projects = {{u"web"_s, u"/src/web"_s, {}, std::nullopt},
                                                 {u"api"_s, u"/src/api"_s, {}, std::nullopt}};
    // The first pass has web and api in the catalogue, the second an empty one, which covers both
    // a known alias and one that no project matches.
    for (const bool withProjects : {true, false}) {
        SCOPED_TRACE(withProjects);
        ScenesFixture f(withProjects ? projects : QList<ProjectCatalogEntry>{});
        WindowRegistry& windows = f.scenes->windows();
        // The controller's opener brings up the project's own issue window.
        ASSERT_TRUE(f.runtime->windowTracker().openIssuesWindow);
        // Unlike the main window's opener, this callback is set although no window has been opened
        // yet.
        f.runtime->windowTracker().openIssuesWindow(u"web"_s);
        auto* issues = qobject_cast<IssueTrackerView*>(windows.window(WindowId::issues(), u"web"_s));
        ASSERT_NE(issues, nullptr);
        EXPECT_EQ(issues->windowTitle(), u"web 이슈"_s);
        // The window opens and takes its title from the alias either way, but it has a body only
        // when the catalogue holds web.
        EXPECT_EQ(issues->body() != nullptr, withProjects);
        // The real window has to go before the scene is declared again, as opening web would
        // otherwise return it instead of building one from the new content.
        windows.dismissWindow(WindowId::issues(), u"web"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Works on a copy and swaps only the content builder, so title, default size and keying
        // stay as declared. The plain widgets then show the registry's own behaviour, without the
        // issue tracker.
        auto scene = *windows.scene(WindowId::issues());
        scene.content = labelledWindow;
        windows.declare(scene);
        QWidget* web = windows.openWindow(WindowId::issues(), u"web"_s);
        QWidget* api = windows.openWindow(WindowId::issues(), u"api"_s);
        ASSERT_NE(web, nullptr);
        EXPECT_NE(web, api);
        EXPECT_EQ(windows.openWindow(WindowId::issues(), u"web"_s), web);
        // The plain widget sets no size itself, so 900 by 640 can only come from the scene's
        // declaration.
        EXPECT_EQ(web->size(), QSize(900, 640));

        // Opening without a value falls back to the first catalogue entry. With web and api listed
        // this resolves to web and gives back the window already open; with no projects the
        // content builder gets an empty value.
        QWidget* unnamed = windows.openWindow(WindowId::issues());
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(unnamed->objectName(), withProjects ? u"web"_s : QString());
        if (withProjects) {
            EXPECT_EQ(unnamed, web);
        }
    }
}

namespace {

// The window of `id` for `value`, shown, active and holding the keyboard.
QWidget* activeWindow(WindowRegistry& windows, const QString& id, const QString& value = {})
{
    // Null is returned both when the registry opens nothing and when the window does not become
    // active in time, so callers need just one check.
    QWidget* window = windows.openWindow(id, value);
    if (!window)
        return nullptr;
    window->activateWindow();
    // Activation is asynchronous, and the focus widget and shortcuts used afterwards depend on the
    // active window.
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    return window;
}

// Taking a QPointer matters: a raw pointer passed in is wrapped before the flush, so a widget
// deleted by it reads as null instead of dangling. A widget that still exists but is hidden counts
// as gone too. Some callers ignore the result and call this only for the flush.
bool gone(const QPointer<QWidget>& window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !window || !window->isVisible();
}

} // namespace

// Every window besides the main one closes with Ctrl+W; the settings window with Escape too. Pressed in the
// main window, neither closes it.
TEST(DrovikScenes, CtrlWClosesEverySecondaryWindowAndEscapeTheSettingsWindow)
{
    // Declared before the fixture, so the project directory is removed only after the runtime that
    // knows its path has been torn down.
    const QTemporaryDir project;
    ScenesFixture f({{u"web"_s, project.path(), {}, std::nullopt}});
    WindowRegistry& windows = f.scenes->windows();
    struct Case {
        QString id;
        QString value;
        QKeyCombination key;
        bool closes;
    };
    // The two rows expecting false are the counterchecks: Escape leaves the usage window open, and
    // Ctrl+W leaves the main window open.
    const QList<Case> cases = {
        {WindowId::settings(), {}, Qt::Key_Escape, true},
        {WindowId::settings(), {}, Qt::CTRL | Qt::Key_W, true},
        {WindowId::issues(), u"web"_s, Qt::CTRL | Qt::Key_W, true},
        {WindowId::version(), u"web"_s, Qt::CTRL | Qt::Key_W, true},
        {WindowId::schedules(), {}, Qt::CTRL | Qt::Key_W, true},
        {WindowId::usage(), {}, Qt::CTRL | Qt::Key_W, true},
        {WindowId::usage(), {}, Qt::Key_Escape, false},
        {WindowId::main(), {}, Qt::CTRL | Qt::Key_W, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.id + u" "_s + QKeySequence(c.key).toString()).toStdString());
        QPointer<QWidget> window = activeWindow(windows, c.id, c.value);
        ASSERT_NE(window, nullptr);
        // Keys go to the focused widget, as when a user types, so a child that swallowed the
        // shortcut would fail the test. A window with nothing focused gets the key itself.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(focus, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(gone(window), c.closes);
        // A window that survived its key is closed here, so the next case for the same id starts
        // with a fresh one.
        if (window)
            window->close();
        gone(window);
    }
}

// Without a tray, a closed main window is reached again from any other window: by the main window's own
// "Vorn 열기" with its shortcut, and by that entry in the window's menu.
TEST(DrovikScenes, EveryOtherWindowLeadsBackToAClosedMainWindow)
{
    const QTemporaryDir project;
    ScenesFixture f({{u"web"_s, project.path(), {}, std::nullopt}});
    WindowRegistry& windows = f.scenes->windows();
    // The entry the main window's menu offers for it.
    QAction* mainEntry = f.scenes->trayMenu()->actions().value(0);
    // An empty menu makes value(0) return null, which stops the test here instead of crashing on
    // the next line.
    ASSERT_NE(mainEntry, nullptr);
    const QString entryText = mainEntry->text();
    const QKeySequence entryKeys = mainEntry->shortcut();
    // With an empty sequence the keyboard pass below would press nothing.
    ASSERT_FALSE(entryKeys.isEmpty());

    for (const auto& [id, value] : QList<std::pair<QString, QString>>{{WindowId::settings(), {}},
                                                                      {WindowId::issues(), u"web"_s},
                                                                      {WindowId::version(), u"web"_s},
                                                                      {WindowId::schedules(), {}},
                                                                      {WindowId::usage(), {}}}) {
        SCOPED_TRACE(id.toStdString());
        // Each window is tried twice, first with the shortcut and then through its context menu.
        for (const bool byMenu : {false, true}) {
            SCOPED_TRACE(byMenu);
            // Opening and then closing puts every pass in the same state, so a main window found
            // afterwards must come from the shortcut or the menu entry.
            QPointer<QWidget> main = windows.openWindow(WindowId::main());
            ASSERT_NE(main, nullptr);
            main->close();
            ASSERT_TRUE(gone(main));
            QWidget* window = activeWindow(windows, id, value);
            ASSERT_NE(window, nullptr);
            if (byMenu) {
                // The menu key over the window's own background.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                        window->mapToGlobal(QPoint(4, 4)));
                // Delivery is synchronous, so the popup can be read on the next line, provided the
                // handler shows its menu without blocking.
                QApplication::sendEvent(window, &event);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr) << "no menu";
                QAction* entry = nullptr;
                for (QAction* action : menu->actions())
                    if (action->text() == entryText)
                        entry = action;
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->shortcut(), entryKeys);
                entry->trigger();
                // Triggering the action from code does not dismiss the popup, which would
                // otherwise stay in front and take the input of the next pass.
                menu->close();
            } else {
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
                QTest::keySequence(focus, entryKeys);
            }
            // Looked up afresh, since the earlier pointer refers to the window that was closed.
            QWidget* shown = windows.window(WindowId::main());
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible());
            window->close();
            gone(window);
        }
    }
}

// Closed (to the tray) and opened again, the main window comes back maximised and with its session panel
// as it was left; a window left at a size of its own comes back at that size.
TEST(DrovikScenes, TheMainWindowComesBackAsItWasLeft)
{
    ScenesFixture f;
    WindowRegistry& windows = f.scenes->windows();
    QAction* mainEntry = f.scenes->trayMenu()->actions().value(0);
    ASSERT_NE(mainEntry, nullptr);

    QPointer<QWidget> first = windows.openWindow(WindowId::main());
    ASSERT_NE(first, nullptr);
    first->showMaximized();
    auto* view = qobject_cast<ContentView*>(first.data());
    ASSERT_NE(view, nullptr);
    view->inspectorAction()->trigger();
    ASSERT_TRUE(view->inspector()->isVisible());
    // The window system applies the maximised state asynchronously; closing earlier could leave
    // the window in its old state.
    ASSERT_TRUE(TestWait::until([&] { return first->isMaximized(); }));
    first->close();
    ASSERT_TRUE(gone(first));

    mainEntry->trigger();
    QPointer<QWidget> second = windows.window(WindowId::main());
    ASSERT_NE(second, nullptr);
    // Rules out that the old widget was merely hidden and shown again, so the state checked below
    // must have been carried over to a new one.
    ASSERT_NE(second, first);
    EXPECT_TRUE(TestWait::until([&] { return second->isMaximized(); }));
    auto* again = qobject_cast<ContentView*>(second.data());
    ASSERT_NE(again, nullptr);
    // The view's flag and the panel's real visibility are checked separately, as one could be
    // restored without the other.
    EXPECT_TRUE(again->showInspector());
    EXPECT_TRUE(again->inspector()->isVisible());

    // Left unmaximised, smaller, with the panel closed.
    second->showNormal();
    ASSERT_TRUE(TestWait::until([&] { return !second->isMaximized(); }));
    // Resized only once the normal state has arrived, because a late state change could bring its
    // own geometry and overwrite 900 by 640.
    second->resize(900, 640);
    again->inspectorAction()->trigger();
    ASSERT_FALSE(again->showInspector());
    ASSERT_TRUE(TestWait::until([&] { return !again->inspector()->isVisible(); }));
    ASSERT_TRUE(TestWait::laidOut(second));
    second->close();
    ASSERT_TRUE(gone(second));
    mainEntry->trigger();
    QWidget* third = windows.window(WindowId::main());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ_SOON(third->size(), QSize(900, 640));
    EXPECT_FALSE(third->isMaximized());
    EXPECT_FALSE(qobject_cast<ContentView*>(third)->showInspector());
    EXPECT_FALSE(qobject_cast<ContentView*>(third)->inspector()->isVisible());
}

// Closed to the tray with the first of three tabs in front and opened again (from the tray's "Vorn 열기", or
// as a launcher or a second start asks), the main window is in front on that tab, not on the last one.
TEST(DrovikScenes, TheMainWindowComesBackOnTheTabTheUserLeft)
{
    const QTemporaryDir project;
    const ProjectCatalogEntry web{u"web"_s, project.path(), {}, std::nullopt};
    ScenesFixture f({web});
    WindowRegistry& windows = f.scenes->windows();
    QAction* mainEntry = f.scenes->trayMenu()->actions().value(0);
    ASSERT_NE(mainEntry, nullptr);
    QList<QUuid> sessions;
    // The sessions are created in the store before any window exists, so the main window has to
    // pick them up when it opens.
    for (int i = 0; i < 3; ++i)
        sessions.append(f.runtime->agentStore()->newSession(web, true)->id());

    const std::pair<const char*, std::function<void()>> roads[] = {
        {"the tray's entry", [&] { mainEntry->trigger(); }},
        {"a launcher or a second start", [&] { f.scenes->showMainWindow(); }},
    };
    for (const auto& [road, reopen] : roads) {
        // Neither choice is the last session: a window that simply came back on the newest tab
        // would show sessions[2] and fail. Two roads and two tabs make four rounds.
        for (const QUuid& left : {sessions[0], sessions[1]}) {
            QPointer<QWidget> first = windows.openWindow(WindowId::main());
            auto* view = qobject_cast<ContentView*>(first.data());
            ASSERT_NE(view, nullptr) << road;
            // The active leaf and its tabs are usable only once the panes hold a chat, so
            // selecting a tab has to wait for that.
            ASSERT_TRUE(TestWait::until([&] { return view->panes().activeChat() != nullptr; })) << road;
            view->panes().selectTab(view->panes().activeLeafId(), left);
            first->close();
            ASSERT_TRUE(gone(first)) << road;

            reopen();
            auto* again = qobject_cast<ContentView*>(windows.window(WindowId::main()));
            ASSERT_NE(again, nullptr) << road;
            ASSERT_TRUE(TestWait::until([&] { return again->isVisible() && again->panes().activeChat(); }))
                << road;
            EXPECT_EQ(again->panes().activeChat()->id(), left) << road;
            // The tracker must agree with the view about which session is in front, not just the
            // tab that is drawn.
            EXPECT_EQ(f.runtime->windowTracker().activeInAppSessionId(), left) << road;
            again->close();
            ASSERT_TRUE(gone(again)) << road;
        }
    }
}

// Ctrl+, opens the settings window from every window of the application, as the application menu names it.
TEST(DrovikScenes, CtrlCommaOpensTheSettingsFromEveryWindow)
{
    const QTemporaryDir project;
    ScenesFixture f({{u"web"_s, project.path(), {}, std::nullopt}});
    WindowRegistry& windows = f.scenes->windows();
    // The settings window is missing from this list because it is the one being opened.
    const std::pair<QString, QString> from[] = {{WindowId::main(), {}},
                                                {WindowId::issues(), u"web"_s},
                                                {WindowId::version(), u"web"_s},
                                                {WindowId::schedules(), {}},
                                                {WindowId::usage(), {}}};
    for (const auto& [id, value] : from) {
        SCOPED_TRACE(id.toStdString());
        QPointer<QWidget> window = activeWindow(windows, id, value);
        ASSERT_NE(window, nullptr);
        // A settings window left from the previous round would satisfy the wait below without the
        // shortcut doing anything.
        if (QPointer<QWidget> settings = windows.window(WindowId::settings())) {
            settings->close();
            gone(settings);
        }
        // Closing the settings may have moved the activation elsewhere, so it is requested again
        // before the key is sent.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(focus, Qt::Key_Comma, Qt::ControlModifier);
        QWidget* settings = nullptr;
        // The registry is asked anew on each poll, since the window may not exist yet when the key
        // click returns.
        EXPECT_TRUE(TestWait::until([&] {
            settings = windows.window(WindowId::settings());
            return settings && settings->isVisible();
        })) << "the settings window opened";
        // The main window comes first and stays open through the later rounds; the other windows
        // are closed after their turn.
        if (id != WindowId::main() && window)
            window->close();
        gone(window);
    }
}
