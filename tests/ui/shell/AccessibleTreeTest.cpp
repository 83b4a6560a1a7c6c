// The issue and schedules windows as a screen reader walks them: every control it finds has a name and a
// role, and each action it offers does what a click does; descriptions and names are plain text, and no
// helper widget shows up as a nameless speck.

#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AppPaths.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/PreferencesIssuePrefsStore.h>
#include <runtime/Runtime.h>
#include <ui/issues/IssueCreateSheet.h>
#include <ui/issues/IssueDetailView.h>
#include <ui/issues/IssueGraphPaneView.h>
#include <ui/issues/IssueListModel.h>
#include <ui/issues/IssueListPane.h>
#include <ui/issues/IssueSetupSheet.h>
#include <ui/issues/IssueTrackerBody.h>
#include <ui/issues/IssueTrackerView.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/PaneTree.h>
#include <ui/shell/WindowId.h>

#include "support/FakeClaude.h"
#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A project "web" with three issues (one of them with no relation) and two recurring runs, its issue
// window with an issue open, the schedules window, the new-issue and the setup sheet, all opened through
// the application's window registry.
struct ReaderFixture {
    // The order matters: the catalog, the issue files and the folder preference are in place
    // before the runtime starts and before a window reads them. The scenes come last because they
    // are built on the runtime.
    ReaderFixture()
    {
        // A folder name that reads like markup: the window's help texts carry it.
        project = home.path() + u"/web <b>site</b> & co"_s;
        folder = project + u"/issues"_s;
        QDir().mkpath(folder);
        const QDir support(AppPaths::appSupportDir());
        support.mkpath(u"."_s);
        // The runtime is given this same path further down. The entry written here is the project
        // that the test later opens a session for.
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(
                QJsonDocument(QJsonArray{ProjectCatalogEntry{u"web"_s, project, {}, {}}.toJson()}).toJson());
        // Closing flushes the entry to disk before the runtime is handed the path.
        catalog.close();
        // The title carries a bare & and the status a word in angle brackets, so plain text that
        // resembles markup passes through the windows.
        write(u"WEB-001-login.md"_s, u"# WEB-001 · 로그인 & 가입 화면\n\n| 항목 | 값 |\n|---|---|\n"
                                     u"| 상태 | `doing` 디자인 <검토> 중 |\n| 마일스톤 | M1 · 로그인 |\n\n"
                                     u"## 할 일\n\n- [x] 화면\n- [ ] 검증\n"_s);
        // Naming WEB-001 as its predecessor creates the one relation in the project. WEB-003 has
        // none, which gives the graph's filter something to keep.
        write(u"WEB-002-signup.md"_s,
              u"# WEB-002 · 가입 절차\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n"
              u"| 선행 | `WEB-001` |\n"_s);
        write(u"WEB-003-report.md"_s,
              u"# WEB-003 · 주간 리포트\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n"_s);
        write(u"README.md"_s, u"# 이슈 규칙\n\n파일 1개 = 이슈 1건.\n"_s);
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        // The registry's issue window reads the application's shared preferences.
        PreferencesIssuePrefsStore prefs(Preferences::shared());
        IssueFolderPreference::setFolder(folder, project, prefs);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(
            *logger, support.filePath(u"projects.json"_s), support.filePath(u"schedules.json"_s),
            support.filePath(u"rate-limits.json"_s), support.filePath(u"accounts.json"_s));
        runtime->setPreferences(preferences.get());
        const QString executable = fake.executable();
        // Set before start so that the account service finds the fake program and not one
        // installed on the machine. The path is captured by value, as the local variable ends with
        // the constructor.
        runtime->accountService().claudeExecutableLookup = [executable] { return std::optional(executable); };
        runtime->start();
        // The order counts: the test expects the name with & in the first row and works on the
        // second row and on schedules().at(1).
        for (const QString& name : {u"아침 시황 & 정리"_s, u"야간 점검"_s}) {
            runtime->scheduleSupervisor().upsertSchedule(
                dailySchedule({.name = name,
                               .alias = u"web"_s,
                               .prompt = u"오늘 바뀐 것을 정리해 줘"_s,
                               .createdAt = QDateTime::currentDateTimeUtc()}));
        }
        scenes = std::make_unique<DrovikScenes>(*runtime);
    }
    // The windows go first, while the runtime they were built on is still running. The short spin
    // then lets events left over from stopping run while the members still exist.
    ~ReaderFixture()
    {
        scenes.reset();
        runtime->stop();
        TestWait::spin(20);
    }
    // A file that cannot be opened is skipped silently; if WEB-001 is missing, the test stops at
    // its wait for that row.
    void write(const QString& name, const QString& text) const
    {
        QFile file(folder + u'/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    // Members are destroyed in reverse order. The home comes first because the fake program is
    // built from it, and it outlives everything that uses its folders.
    TempHome home;
    FakeClaude fake{home};
    QString project;
    QString folder;
    // Declared before the runtime, which receives a pointer to the preferences and a reference to
    // the logger, so both outlive it.
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<DrovikScenes> scenes;
};

// The interface is borrowed, since Qt's accessibility cache owns it, so a node is good only while
// its widget lives. The path serves failure messages.
struct Node {
    QAccessibleInterface* face;
    QString path;
};

// Every node a screen reader can reach from `root`, hidden branches left out.
void walk(QAccessibleInterface* face, const QString& path, QList<Node>& out)
{
    // Returning here drops the whole branch, since the children of an invisible node are never
    // visited.
    if (!face || !face->isValid() || face->state().invisible)
        return;
    // One step holds the role in hexadecimal, up to 30 characters of the name and the class: a
    // radio button named 목록 adds "2d:목록" and its class in parentheses.
    const QString here =
        path + u" › "_s + QString::number(int(face->role()), 16) + u":"_s +
        face->text(QAccessible::Name).left(30) +
        (face->object() ? u"("_s + QString::fromLatin1(face->object()->metaObject()->className()) + u")"_s
                        : QString());
    // A node is added before its children, so the list runs in tree order. Picking the nth match
    // or the second schedule row relies on that.
    out.append({face, here});
    for (int i = 0; i < face->childCount(); ++i)
        walk(face->child(i), here, out);
}

// A snapshot: widgets created later are not in it, so the test takes a new one after the view
// changes.
QList<Node> tree(QWidget* window)
{
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(window), QString(), nodes);
    return nodes;
}

// nth counts from 0 and drops only on a matching name, since the comparison comes first. With nth
// = 1 the first match lowers it to 0 and the second is returned; too few matches give null.
QAccessibleInterface* named(const QList<Node>& nodes, const QString& name, int nth = 0)
{
    for (const Node& node : nodes)
        if (node.face->text(QAccessible::Name) == name && nth-- == 0)
            return node.face;
    return nullptr;
}

// Roles that must have a name. Groups, plain text and other roles may go without one, unless they
// offer an action of their own, which is checked separately.
bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// Does the node's action and answers the menu it opened, if any (closed at once; only compared, as a menu
// may delete itself on closing). An action meant to open a menu is given the full wait for it: a loaded
// machine may lay out text for longer than the short look that suffices to show nothing opened.
const QMenu* act(QAccessibleInterface* face, const QString& action, bool opensMenu = false)
{
    const QMenu* opened = nullptr;
    // Started before the action, because an action that runs its menu modally returns only once
    // the menu closes. The timer still fires in the menu's own event loop and closes it there.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Only the first popup is taken; one that appears after it is neither recorded nor closed
        // here.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !opened) {
            opened = menu;
            menu->close();
        }
    });
    watch.start();
    face->actionInterface()->doAction(action);
    if (opensMenu)
        TestWait::until([&] { return opened != nullptr; });
    else
        TestWait::until([&] { return opened != nullptr; }, 600);
    return opened;
}

} // namespace

TEST(AccessibleTree, WhatAScreenReaderFindsIsNamedPlainAndWorks)
{
    // Interfaces are made only while assistive technology is about; the test is one.
    struct Reader {
        // Declared before the fixture, so it is active before the first window is made and is
        // switched off after the last one is gone, also when an assertion leaves the test early.
        Reader() { QAccessible::setActive(true); }
        ~Reader() { QAccessible::setActive(false); }
    } reader;
    ReaderFixture f;
    WindowRegistry& windows = f.scenes->windows();
    auto* issues = qobject_cast<IssueTrackerView*>(windows.openWindow(WindowId::issues(), u"web"_s));
    ASSERT_NE(issues, nullptr);
    IssueTrackerBody& body = *issues->body();
    ASSERT_TRUE(TestWait::until([&] { return !body.store().isLoading(); }));
    IssueListModel* model = body.listPane()->model();
    // The model mixes issue rows with rows of other kinds, so the kind is checked before the id.
    // The -1 for an absent issue doubles as the condition of the wait below.
    auto rowOf = [&](const QString& id) {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->rowAt(i).kind == IssueListModel::Row::Kind::issue && model->rowAt(i).item.doc.id == id)
                return i;
        return -1;
    };
    ASSERT_TRUE(TestWait::until([&] { return rowOf(u"WEB-001"_s) >= 0; }));
    // The row is looked up again and not kept from the wait, so rows that moved in between do no
    // harm. The detail view is expected at once, without waiting.
    body.listPane()->activate(rowOf(u"WEB-001"_s));
    ASSERT_NE(body.detailView(), nullptr);
    auto* schedules = qobject_cast<ScheduleListView*>(windows.openWindow(WindowId::schedules()));
    ASSERT_NE(schedules, nullptr);
    body.openCreateSheet();
    ASSERT_NE(body.createSheet(), nullptr);
    // The main window with a session lays its conversation out off screen as well.
    auto* main = qobject_cast<ContentView*>(windows.openWindow(WindowId::main()));
    ASSERT_NE(main, nullptr);
    main->panes().newSession(f.runtime->projectService().catalogEntries().first());
    // Made directly with the issue window as parent, not through the body as the new-issue sheet
    // is. It deletes itself on closing.
    auto* setup = new IssueSetupSheet(u"web"_s, f.project, issues);
    setup->setAttribute(Qt::WA_DeleteOnClose);
    setup->open();
    ASSERT_TRUE(TestWait::until([&] { return setup->isVisible(); }));
    // Sizes are judged below, so each visible window must have finished its layout first. Hidden
    // ones are skipped, as nothing lays them out for the screen.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            ASSERT_TRUE(TestWait::laidOut(window)) << window->metaObject()->className();
        }
    }

    // What every node must be, window by window.
    struct Window {
        const char* name;
        QWidget* window;
    };
    const Window windowsRead[] = {{"issue window with its detail pane", issues},
                                  {"new-issue sheet", body.createSheet()},
                                  {"setup sheet", setup},
                                  {"schedules window", schedules}};
    // A Latin letter must follow the bracket or the slash: <b> and </b> match, while the status
    // text <검토> does not.
    const QRegularExpression tag(u"<\\s*/?\\s*[A-Za-z][^>]*>"_s);
    // The assertion on the node count leaves only this lambda, so the other windows are still read
    // after one fails.
    const auto readsWell = [&](const char* what, QWidget* window) {
        SCOPED_TRACE(what);
        const QList<Node> nodes = tree(window);
        // Without a lower bound, a window whose tree came out empty would pass the loop without a
        // single check.
        ASSERT_GT(nodes.size(), 5);
        for (const Node& node : nodes) {
            SCOPED_TRACE(node.path.toStdString());
            const QString name = node.face->text(QAccessible::Name);
            const QString description = node.face->text(QAccessible::Description);
            if (interactive(node.face->role())) {
                EXPECT_FALSE(name.trimmed().isEmpty()) << "an unnamed control";
            }
            // The folder's own name is text; anything else that reads as a tag is markup.
            const QString markup = QString(description).remove(f.project);
            EXPECT_FALSE(markup.contains(tag)) << description.toStdString();
            // Catches text escaped for markup but shown as plain. An escaped project path would
            // not match the removal above either, so its &amp; would turn up here.
            EXPECT_FALSE(markup.contains(u"&amp;"_s)) << description.toStdString();
            EXPECT_FALSE(name.contains(QChar(0xFFFC))) << "an inline picture read as a character";
            EXPECT_FALSE(name.contains(QChar(0x200B))) << "a wrapping hint read as a character";
            const QRect rect = node.face->rect();
            // All three conditions must hold, so a nameless container of normal size passes, and
            // so does a tiny node with a name.
            EXPECT_FALSE(name.isEmpty() && rect.width() <= 1 && rect.height() <= 1) << "a nameless speck";
            // Setting the focus is left out because any focusable widget may offer it; an action
            // beyond that needs a name to be announced with.
            if (QAccessibleActionInterface* actions = node.face->actionInterface())
                for (const QString& action : actions->actionNames())
                    if (action != QAccessibleActionInterface::setFocusAction()) {
                        EXPECT_FALSE(name.trimmed().isEmpty()) << "an action without a name";
                    }
        }
    };
    for (const Window& w : windowsRead)
        readsWell(w.name, w.window);

    // The application's windows as a screen reader lists them: each one it sees has a name and a size.
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    // Counts the windows really checked, so that a loop which skipped them all cannot pass. The
    // issue, schedules and main windows alone make three.
    int seen = 0;
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface* window = application->child(i);
        if (!window || window->state().invisible)
            continue;
        ++seen;
        const QRect rect = window->rect();
        EXPECT_FALSE(window->text(QAccessible::Name).isEmpty() && rect.width() <= 1 && rect.height() <= 1)
            << "a nameless speck among the windows: "
            << (window->object() ? window->object()->metaObject()->className() : "");
    }
    EXPECT_GE(seen, 3);

    // The view mode is one choice of two, and choosing reads as a click.
    QList<Node> nodes = tree(issues);
    QAccessibleInterface* graph = named(nodes, u"의존관계 그림"_s);
    QAccessibleInterface* list = named(nodes, u"목록"_s);
    ASSERT_TRUE(graph && list);
    EXPECT_EQ(graph->role(), QAccessible::RadioButton);
    EXPECT_EQ(list->role(), QAccessible::RadioButton);
    EXPECT_TRUE(list->state().checked);
    // Checked before act, which uses the action interface without a null check of its own.
    ASSERT_TRUE(graph->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    act(graph, QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(TestWait::until([&] { return body.mode() == IssueViewMode::graph; }));
    EXPECT_TRUE(graph->state().checked);

    // The graph's filter of issues without relations.
    ASSERT_NE(body.graphPane(), nullptr);
    // The graph's nodes are missing from the earlier snapshot, so the tree is read again once the
    // pane has its layout.
    ASSERT_TRUE(TestWait::laidOut(issues));
    nodes = tree(issues);
    // Matched by the start of the name, so text that follows it does not matter. With several
    // matches the last one would be kept.
    QAccessibleInterface* isolated = nullptr;
    for (const Node& node : nodes)
        if (node.face->text(QAccessible::Name).startsWith(u"의존성 없는 이슈만 보기"_s))
            isolated = node.face;
    ASSERT_NE(isolated, nullptr);
    EXPECT_EQ(isolated->role(), QAccessible::CheckBox);
    const QStringList isolatedActions = isolated->actionInterface()->actionNames();
    ASSERT_FALSE(isolatedActions.isEmpty());
    // Takes whichever action comes first; the check is that it switches the filter on, not what it
    // is called.
    act(isolated, isolatedActions.first());
    EXPECT_TRUE(TestWait::until([&] { return body.graphPane()->isolatedOnly(); }));

    // Uses the interface from the first snapshot, so the mode buttons have to survive the change
    // to the graph and back.
    act(list, QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(TestWait::until([&] { return body.mode() == IssueViewMode::list; }));

    // The detail pane's status opens its menu.
    ASSERT_NE(body.detailView(), nullptr);
    // Asked for through the button itself and not looked up by name, so the check does not depend
    // on the status text.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(body.detailView()->statusButton());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::ButtonMenu);
    EXPECT_TRUE(status->state().hasPopup);
    const QStringList statusActions = status->actionInterface()->actionNames();
    ASSERT_TRUE(statusActions.contains(QAccessibleActionInterface::showMenuAction()));
    // Compares addresses only: the menu that popped up must be the very one the status button
    // holds. True gives act the full wait.
    EXPECT_EQ(act(status, QAccessibleActionInterface::showMenuAction(), true),
              body.detailView()->statusButton()->menu());

    // Every schedule row is a list item holding its switch and buttons, each acting as a click.
    ScheduleListBody& runs = *schedules->body();
    nodes = tree(schedules);
    // Filled in tree order, so rows[1] is the second schedule in the window and is treated as
    // schedules().at(1) from here on.
    QList<QAccessibleInterface*> rows;
    for (const Node& node : nodes)
        if (node.face->role() == QAccessible::ListItem)
            rows.append(node.face);
    // The two schedules of the fixture and nothing else in this window may carry the list item
    // role.
    ASSERT_EQ(rows.size(), 2);
    // The & must come through as it was typed, neither escaped nor taken as a shortcut mark.
    EXPECT_EQ(rows[0]->text(QAccessible::Name), u"아침 시황 & 정리"_s);
    // Looks at direct children only, so a control must sit immediately under its list item.
    // Searching within one row also keeps apart the controls that have the same name in both rows.
    auto control = [](QAccessibleInterface* row, const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < row->childCount(); ++i)
            if (row->child(i)->text(QAccessible::Name) == name)
                return row->child(i);
        return nullptr;
    };
    const QUuid second = f.runtime->scheduleSupervisor().schedules().at(1).id;
    QAccessibleInterface* toggle = control(rows[1], u"자동 실행"_s);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_TRUE(toggle->state().checked);
    act(toggle, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(
        TestWait::until([&] { return !f.runtime->scheduleSupervisor().schedules().at(1).isEnabled; }));
    // The first schedule stays on, which shows that the switch acted on its own row.
    EXPECT_TRUE(f.runtime->scheduleSupervisor().schedules().at(0).isEnabled);

    // Connected before the press, so a run that starts and ends quickly still leaves a count.
    QSignalSpy running(&f.runtime->scheduleSupervisor(), &ScheduleSupervisor::runningSchedulesChanged);
    QAccessibleInterface* runNow = control(rows[1], u"지금 실행"_s);
    ASSERT_NE(runNow, nullptr);
    // The schedule was switched off just above, so this also shows that a run by hand does not
    // need it enabled.
    act(runNow, QAccessibleActionInterface::pressAction());
    // Any one sign of a started run is enough: the signal, the id among the running ones or a
    // recorded firing time. A fast run may already have left the set when it is looked at.
    EXPECT_TRUE(TestWait::until([&] {
        return running.count() > 0 || f.runtime->scheduleSupervisor().runningSchedules().contains(second) ||
               f.runtime->scheduleSupervisor().schedules().at(1).lastFiredAt.has_value();
    }));

    QAccessibleInterface* menu = control(rows[1], u"더 보기"_s);
    ASSERT_NE(menu, nullptr);
    // The texts streamed here are evaluated only on failure: the actions offered, whether the row
    // menu was made, and a modal widget that may stand in the way.
    EXPECT_NE(act(menu, QAccessibleActionInterface::pressAction(), true), nullptr)
        << menu->actionInterface()->actionNames().join(u',').toStdString() << " "
        << (runs.rowMenu() ? "made" : "none") << " "
        << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                              : "");

    QAccessibleInterface* edit = control(rows[1], u"편집"_s);
    ASSERT_NE(edit, nullptr);
    act(edit, QAccessibleActionInterface::pressAction());
    // The editor may appear after the press has returned, so it is waited for, and then laid out
    // because readsWell judges sizes.
    ASSERT_TRUE(TestWait::until([&] { return runs.editor() != nullptr; }));
    ASSERT_TRUE(TestWait::laidOut(runs.editor()));
    readsWell("schedule editor", runs.editor());
}
