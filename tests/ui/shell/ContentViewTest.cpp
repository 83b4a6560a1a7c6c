#include "MainWindowFixture.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/accounts/AccountsFile.h>
#include <core/process/ChildProcess.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/AppPaths.h>
#include <core/text/AlertMarkup.h>
#include <platform/FileReveal.h>
#include <runtime/schedules/ScheduleEntry.h>
#include <ui/kit/AlertText.h>
#include <ui/kit/ProjectColorPicker.h>
#include <ui/kit/ProjectColorTile.h>
#include <ui/kit/UnopenedNote.h>
#include <ui/messenger/SettingsRootView.h>
#include <ui/session/AgentChatScaffoldView.h>
#include <ui/shell/DrovikScenes.h>
#include <ui/shell/EmptyStateBoard.h>
#include <ui/shell/PaneLeafView.h>
#include <ui/shell/SessionTabBar.h>
#include <ui/shell/SessionsPanel.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/SplitNodeView.h>
#include <ui/shell/WindowId.h>
#include <ui/status/StatusBar.h>

#include "support/Schedules.h"
#include "support/Wait.h"
#include "support/WithoutFileOverride.h"
#include "ui/PointerWheel.h"
#include "ui/ProjectFolderFaults.h"
#include "ui/ShownPopover.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

PaneLeafView* activePane(MainWindowFixture& f)
{
    return f.view->splitView()->pane(f.view->panes().activeLeafId());
}

SplitLeaf activeLeaf(MainWindowFixture& f)
{
    return *SplitTree::leaf(f.view->panes().activeLeafId(), f.view->panes().root());
}

// The home button of the status bar under the project list.
void pressHome(MainWindowFixture& f)
{
    StatusBar* bar = f.view->findChild<StatusBar*>();
    ASSERT_NE(bar, nullptr);
    bar->homeButton()->click();
}

// Triggers the entry of `menu` labelled `text`.
bool trigger(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text) {
            action->trigger();
            return true;
        }
    return false;
}

// The tree's invariants, and the drawn panes matching it one to one.
void expectValid(MainWindowFixture& f, const std::string& step)
{
    SCOPED_TRACE(step);
    const SplitNode& root = f.view->panes().root();
    const QList<SplitLeaf> leaves = SplitTree::allLeaves(root);
    ASSERT_GE(leaves.size(), 1);
    QSet<QUuid> ids;
    std::function<void(const SplitNode&)> walk = [&](const SplitNode& node) {
        EXPECT_FALSE(ids.contains(node.id())) << "ids are unique";
        ids.insert(node.id());
        if (node.isLeaf()) {
            const SplitLeaf& leaf = node.leaf();
            EXPECT_TRUE(!leaf.selection || leaf.tabs.contains(*leaf.selection)) << "selection is a tab";
            EXPECT_EQ(QSet<QUuid>(leaf.tabs.cbegin(), leaf.tabs.cend()).size(), leaf.tabs.size())
                << "a tab at most once";
            return;
        }
        EXPECT_GE(node.branch().children.size(), 2) << "a branch holds two or more";
        for (const SplitNode& child : node.branch().children)
            walk(child);
    };
    walk(root);
    EXPECT_TRUE(SplitTree::leaf(f.view->panes().activeLeafId(), root).has_value())
        << "the focus is on a pane";
    ASSERT_EQ(f.view->splitView()->panes().size(), leaves.size());
    for (const SplitLeaf& leaf : leaves) {
        PaneLeafView* pane = f.view->splitView()->pane(leaf.id);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->leaf(), leaf);
        EXPECT_TRUE(pane->isVisibleTo(f.view.get()));
        QList<QUuid> chips;
        for (SessionTabChip* chip : pane->tabBar()->chips())
            chips.append(chip->item());
        QList<QUuid> live;
        for (const QUuid& tab : leaf.tabs)
            if (f.runtime->agentStore()->session(tab))
                live.append(tab);
        EXPECT_EQ(chips, live) << "one chip per tab with a session, in order";
        const bool showsSession = leaf.selection && f.runtime->agentStore()->session(*leaf.selection);
        EXPECT_EQ(pane->currentContent() == pane->board(), !showsSession);
    }
}

// The session's own conversation child (not a report run of the same session), once it runs; 0 when none
// starts.
qint64 sessionChild(ProjectChat* chat)
{
    qint64 pid = 0;
    const bool started = TestWait::until([&] {
        pid = chat->process() ? chat->process()->processId() : 0;
        return pid > 0;
    });
    if (!started)
        return 0;
    // The child first enters the folder through sh, then becomes the CLI in the same process.
    QList<QByteArray> args;
    const bool conversing = TestWait::until([&] {
        QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            return false;
        args = cmdline.readAll().split('\0');
        return args.contains("stream-json");
    });
    EXPECT_TRUE(conversing) << "a conversation child";
    EXPECT_FALSE(args.contains("/context")) << "not the context report";
    return pid;
}

// Ended: no such process, or one that is only waiting to be reaped.
bool processGone(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    return status.readAll().contains("State:\tZ");
}

TEST(ContentView, AddingAFolderOpensASessionInTheActivePaneWithItsTab)
{
    MainWindowFixture f;
    PaneLeafView* pane = activePane(f);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->currentContent(), pane->board()) << "an empty window shows the board";
    EXPECT_FALSE(pane->header()->isVisibleTo(pane));

    // A cancelled prompt changes nothing.
    pane->board()->cards().at(0)->click();
    EXPECT_EQ(f.folderPrompts, 1);
    EXPECT_TRUE(f.runtime->projectService().catalogEntries().isEmpty());

    f.nextFolder = f.folder(u"work/app"_s);
    pane->board()->cards().at(0)->click();
    ASSERT_TRUE(TestWait::until([&] { return !f.view->addingProject(); }));
    ASSERT_EQ(f.runtime->projectService().catalogEntries().size(), 1);
    EXPECT_EQ(f.runtime->projectService().catalogEntries().first().alias, u"app"_s);
    ASSERT_EQ(f.runtime->agentStore()->sessions().size(), 1);
    ProjectChat* chat = f.runtime->agentStore()->sessions().first();
    EXPECT_EQ(activeLeaf(f).tabs, QList<QUuid>{chat->id()});
    EXPECT_EQ(activeLeaf(f).selection, chat->id());
    EXPECT_EQ(f.runtime->windowTracker().activeInAppSessionId(), chat->id());
    ASSERT_EQ(pane->tabBar()->chips().size(), 1);
    EXPECT_TRUE(pane->tabBar()->chips().first()->active());
    auto* screen = qobject_cast<AgentChatScaffoldView*>(pane->currentContent());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->chat(), chat);
    EXPECT_EQ(f.view->sidebar()->selectedAlias(), u"app"_s);
    expectValid(f, "after add");

    // The sidebar row opens the project's tab again rather than a second session.
    f.view->sidebar()->row(u"app"_s)->onOpen();
    EXPECT_EQ(f.runtime->agentStore()->sessions().size(), 1);
    f.view->sidebar()->row(u"app"_s)->onNewSession();
    EXPECT_EQ(f.runtime->agentStore()->sessions().size(), 2);
    EXPECT_EQ(activeLeaf(f).tabs.size(), 2);
}

TEST(ContentView, AFolderThatCannotBeReadIsRefusedWithItsReason)
{
    MainWindowFixture f;
    PaneLeafView* pane = activePane(f);
    ASSERT_NE(pane, nullptr);
    const QString file = f.home.writeFile(u"work/notes.txt"_s, "not a folder");
    for (const QString& chosen : {file, f.home.path() + u"/work/gone"_s}) {
        f.nextFolder = chosen;
        pane->board()->cards().at(0)->click();
        ASSERT_TRUE(TestWait::until([&] { return !f.view->addingProject(); }));
        EXPECT_TRUE(f.runtime->projectService().catalogEntries().isEmpty()) << chosen.toStdString();
        EXPECT_TRUE(f.runtime->agentStore()->sessions().isEmpty()) << chosen.toStdString();
    }
    EXPECT_EQ(f.alertTitles.count(u"프로젝트를 추가할 수 없어요"_s), 2)
        << f.alertTitles.join(u" | "_s).toStdString();
}

// Values from elsewhere in the window's alerts (a chosen folder, the state folder's path, retired account
// labels) show exactly as written: "**" stays, a backslash stays, nothing turns bold.
TEST(ContentView, UserValuesInAlertsShowAsWritten)
{
    const QString odd = u"**굵게** a\\b *c*"_s;
    auto shown = [](const QString& markup) {
        QTextDocument document;
        document.setHtml(AlertMarkup::toHtml(markup));
        return document.toPlainText();
    };
    auto bold = [](const QString& markup) { return AlertMarkup::toHtml(markup).contains(u"<b>"_s); };
    const auto prepare = [&odd](TempHome& home) {
        // A state folder whose path holds the same characters, with a document left in the old box and a
        // retired account.
        home.setEnv("XDG_DATA_HOME", (home.path() + u"/"_s + odd).toUtf8());
        const QString state = home.path() + u"/"_s + odd + u"/vorn"_s;
        QDir().mkpath(state + u"/documents"_s);
        QFile note(state + u"/documents/note.md"_s);
        if (note.open(QIODevice::WriteOnly))
            note.write("x");
        QFile accounts(state + u"/accounts.json"_s);
        if (accounts.open(QIODevice::WriteOnly))
            accounts.write(
                QJsonDocument(AccountsFile{{{u"c1"_s, u"cursor"_s, odd, {}, {}}}, std::nullopt}.toJson())
                    .toJson());
    };
    MainWindowFixture f({}, true, prepare);
    ASSERT_TRUE(TestWait::until([&] {
        return f.alertTitles.contains(u"Cursor 계정은 이제 쓰지 않습니다"_s);
    })) << f.alertTitles.join(u" | "_s).toStdString();
    const QString state = AppPaths::appSupportDir();
    ASSERT_TRUE(state.contains(odd));
    const QString box = f.alertTexts.value(f.alertTitles.indexOf(u"문서함이 없어졌습니다"_s));
    EXPECT_TRUE(shown(box).contains(state + u"/documents"_s)) << shown(box).toStdString();
    const QString retired = f.alertTexts.value(f.alertTitles.indexOf(u"Cursor 계정은 이제 쓰지 않습니다"_s));
    EXPECT_TRUE(shown(retired).contains(u"· "_s + odd + u"\n"_s)) << shown(retired).toStdString();
    EXPECT_TRUE(shown(retired).contains(state)) << shown(retired).toStdString();

    const QString file = f.home.writeFile(odd + u".txt"_s, "not a folder");
    f.nextFolder = file;
    activePane(f)->board()->cards().at(0)->click();
    ASSERT_TRUE(TestWait::until([&] { return !f.view->addingProject(); }));
    const QString refused = f.alertTexts.value(f.alertTitles.indexOf(u"프로젝트를 추가할 수 없어요"_s));
    EXPECT_TRUE(shown(refused).contains(file)) << shown(refused).toStdString();
    for (const QString& text : {box, retired, refused})
        EXPECT_FALSE(bold(text)) << text.toStdString();
}

TEST(ContentView, AProjectWhoseFolderIsGoneOrLockedIsMarkedInTheSidebarUntilItComesBack)
{
    ProjectFolderWatch::startingIntervalMs() = 50;
    MainWindowFixture f;
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    const QString web = f.folder(u"작업 공간/web app"_s);
    const QString api = f.folder(u"작업 공간/api"_s);
    f.addFolder(web);
    f.addFolder(api);
    ASSERT_EQ(f.view->sidebar()->rows().size(), 2);
    ProjectRow* webRow = f.view->sidebar()->rows().at(0);
    ProjectRow* apiRow = f.view->sidebar()->rows().at(1);
    ASSERT_EQ(webRow->entry().path, web);
    EXPECT_FALSE(webRow->folderMark()->isVisible());
    const QString aside = f.home.path() + u"/옮긴 곳"_s;
    // Root obeys the mode bits here and on the threads that check the folders.
    const WithoutFileOverride guard;
    for (const ProjectFolderFault& c : projectFolderFaults(web, aside)) {
        c.go();
        ASSERT_TRUE(TestWait::until([&] { return webRow->folderMark()->isVisible(); })) << c.name;
        EXPECT_EQ(webRow->folderMark()->toolTip(), AlertText::plainToolTip(c.title + u": "_s + web))
            << c.name;
        EXPECT_EQ(webRow->accessibleName(), webRow->entry().alias + u", web app, "_s + c.title) << c.name;
        EXPECT_FALSE(apiRow->folderMark()->isVisible()) << c.name;
        c.back();
        ASSERT_TRUE(TestWait::until([&] { return !webRow->folderMark()->isVisible(); })) << c.name;
        EXPECT_EQ(webRow->accessibleName(), webRow->entry().alias + u", web app"_s) << c.name;
    }
}

namespace {

// Counts the paint events of each sidebar row, its own and its children's, by alias.
class SidebarRowPaints : public QObject {
public:
    explicit SidebarRowPaints(const QList<ProjectRow*>& rows)
    {
        for (ProjectRow* row : rows) {
            m_rowOf.insert(row, row->entry().alias);
            row->installEventFilter(this);
            for (QWidget* part : row->findChildren<QWidget*>()) {
                m_rowOf.insert(part, row->entry().alias);
                part->installEventFilter(this);
            }
        }
    }
    // The aliases of the rows painted since the last call.
    QSet<QString> take() { return std::exchange(m_painted, {}); }
    // The same, kept for the next call.
    const QSet<QString>& seen() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted.insert(m_rowOf.value(watched));
        return false;
    }

private:
    QHash<QObject*, QString> m_rowOf;
    QSet<QString> m_painted;
};

} // namespace

TEST(ContentView, AFolderCheckOrASelectionRedrawsOnlyTheRowsWhoseAnswerChanged)
{
    MainWindowFixture f({}, false);
    for (int i = 0; i < 6; ++i)
        f.addFolder(f.folder(u"code/app-%1"_s.arg(i)));
    // A sidebar of its own on screen, so nothing else in a window draws over its rows meanwhile.
    ProjectFolderWatch::startingIntervalMs() = 30;
    SidebarView own(f.runtime->projectService(), f.runtime->windowTracker(), {});
    ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs;
    SidebarView* sidebar = &own;
    sidebar->resize(260, 600);
    sidebar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar));
    ASSERT_EQ(sidebar->rows().size(), 6);
    // The first drawing is over before paints count.
    ASSERT_TRUE(TestWait::laidOut(sidebar));
    SidebarRowPaints paints(sidebar->rows());
    const auto aliasOf = [&](int i) { return sidebar->rows().at(i)->entry().alias; };

    // Ten checks or so, every folder where it was: nothing is drawn again.
    TestWait::spin(300);
    EXPECT_EQ(paints.take(), QSet<QString>{});

    // One folder gone: its row alone is drawn with the mark, and again when the folder is back.
    ProjectRow* gone = sidebar->rows().at(2);
    const QString path = gone->entry().path;
    ASSERT_TRUE(QDir().rename(path, path + u".aside"_s));
    // What should be drawn is waited for; then a while for what should not.
    const auto drawn = [&](const QSet<QString>& rows) {
        EXPECT_TRUE(TestWait::until([&] { return paints.seen().contains(rows); }));
        TestWait::spin(100);
        return paints.take();
    };
    ASSERT_TRUE(TestWait::until([&] { return gone->folderMark()->isVisible(); }));
    EXPECT_EQ(drawn({aliasOf(2)}), QSet<QString>{aliasOf(2)});
    ASSERT_TRUE(QDir().rename(path + u".aside"_s, path));
    ASSERT_TRUE(TestWait::until([&] { return !gone->folderMark()->isVisible(); }));
    EXPECT_EQ(drawn({aliasOf(2)}), QSet<QString>{aliasOf(2)});

    // Another project chosen: the row left and the row chosen, no other.
    sidebar->setSelectedAlias(aliasOf(1));
    (void)drawn({aliasOf(1)});
    sidebar->setSelectedAlias(aliasOf(4));
    EXPECT_EQ(drawn({aliasOf(1), aliasOf(4)}), (QSet<QString>{aliasOf(1), aliasOf(4)}));
}

// A catalog far longer than the screen: only the rows near the visible part exist, and the wheel, the
// scroll bar, a click, Tab and the folder marks still reach every project, in the catalog's order.
TEST(ContentView, ALongCatalogMakesOnlyTheRowsInViewAndEveryRowIsStillReached)
{
    constexpr int count = 3000;
    // A screen of this sidebar holds some fourteen rows.
    constexpr int mostRows = 200;
    QTemporaryDir code;
    const auto alias = [](int i) { return u"app-%1"_s.arg(i, 4, 10, QChar(u'0')); };
    // Every seventh folder is missing.
    const auto missing = [](int i) { return i % 7 == 6; };
    QList<ProjectCatalogEntry> projects;
    for (int i = 0; i < count; ++i) {
        const QString path = code.path() + u"/"_s + alias(i);
        if (!missing(i))
            QDir().mkpath(path);
        projects.append({alias(i), path, {}, std::nullopt});
    }
    MainWindowFixture f(projects, false);
    QStringList opened;
    SidebarView::Callbacks callbacks;
    callbacks.onOpenProject = [&](const ProjectCatalogEntry& e) { opened.append(e.alias); };
    SidebarView sidebar(f.runtime->projectService(), f.runtime->windowTracker(), callbacks);
    sidebar.resize(260, 600);
    sidebar.show();
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    auto* scroll = sidebar.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    const auto inView = [&](ProjectRow* row) {
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(shown);
    };
    // The rows that exist: one unbroken stretch of the catalog, few, and no more than that alive.
    const auto stretch = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ProjectRow*> rows = sidebar.rows();
        EXPECT_LT(rows.size(), mostRows);
        EXPECT_EQ(sidebar.findChildren<ProjectRow*>().size(), rows.size());
        for (qsizetype i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows.at(i)->entry().alias, alias(rows.first()->entry().alias.mid(4).toInt() + int(i)));
        return rows;
    };

    QList<ProjectRow*> rows = stretch();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first()->entry().alias, alias(0));
    ASSERT_TRUE(TestWait::until(
        [&] { return sidebar.row(alias(6)) && sidebar.row(alias(6))->folderMark()->isVisible(); }));
    EXPECT_FALSE(sidebar.row(alias(5))->folderMark()->isVisible());

    // The wheel brings rows further down into being and lets the ones far above go.
    for (int notch = 0; notch < 60; ++notch)
        PointerWheel::turn(&sidebar, scroll->geometry().center());
    ASSERT_GT(bar->value(), 0);
    rows = stretch();
    EXPECT_EQ(sidebar.row(alias(0)), nullptr);
    const int below = (bar->value() + scroll->viewport()->height()) / rows.first()->height();
    ASSERT_NE(sidebar.row(alias(below)), nullptr);

    // The end of the list, as the scroll bar is taken there: the last project, its mark, and a click on it.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    rows = stretch();
    ProjectRow* lastRow = sidebar.row(alias(count - 1));
    ASSERT_NE(lastRow, nullptr);
    EXPECT_TRUE(inView(lastRow));
    const int lastMissing = count - 1 - (count - 1 - 6) % 7;
    ASSERT_TRUE(TestWait::until([&] {
        return sidebar.row(alias(lastMissing)) && sidebar.row(alias(lastMissing))->folderMark()->isVisible();
    }));
    EXPECT_FALSE(lastRow->folderMark()->isVisible());
    QTest::mouseClick(lastRow, Qt::LeftButton, {}, QPoint(lastRow->width() / 2, lastRow->height() / 2));
    EXPECT_EQ(opened, QStringList{alias(count - 1)});

    // Back at the top, Tab walks the rows in order well past those first made, each brought into view.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QApplication::processEvents();
    sidebar.row(alias(0))->setFocus(Qt::TabFocusReason);
    constexpr int walked = 120;
    QStringList reached{alias(0)};
    for (int press = 0; press < 4 * walked && reached.last() != alias(walked); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* row = qobject_cast<ProjectRow*>(QApplication::focusWidget());
        if (!row)
            continue;
        EXPECT_TRUE(inView(row)) << row->entry().alias.toStdString();
        reached.append(row->entry().alias);
    }
    QStringList expected;
    for (int i = 0; i <= walked; ++i)
        expected.append(alias(i));
    EXPECT_EQ(reached, expected);
    stretch();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened.last(), alias(walked));
    // And back up with Shift+Tab to the row before, through its buttons.
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        if (qobject_cast<ProjectRow*>(QApplication::focusWidget()))
            break;
    }
    auto* back = qobject_cast<ProjectRow*>(QApplication::focusWidget());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->entry().alias, alias(walked - 1));
}

// A catalog longer than the sidebar shows a scroll bar beside its rows; collapsed under its header, nothing
// is left to scroll, and no empty track stays. Opened again, the bar comes back with the rows.
TEST(ContentView, ACollapsedProjectListLeavesNoEmptyScrollTrack)
{
    QTemporaryDir code;
    QList<ProjectCatalogEntry> projects;
    for (int i = 0; i < 40; ++i) {
        const QString path = code.path() + u"/app-%1"_s.arg(i);
        QDir().mkpath(path);
        projects.append({u"app-%1"_s.arg(i), path, {}, std::nullopt});
    }
    MainWindowFixture f(projects, false);
    SidebarView sidebar(f.runtime->projectService(), f.runtime->windowTracker(), {});
    sidebar.resize(260, 600);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    auto* scroll = sidebar.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(TestWait::until([&] { return scroll->verticalScrollBar()->isVisible(); }));

    QTest::mouseClick(sidebar.sectionHeader(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(sidebar.projectsExpanded());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "an empty track beside the collapsed list";
    EXPECT_EQ(scroll->viewport()->width(), scroll->width());

    QTest::mouseClick(sidebar.sectionHeader(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(sidebar.projectsExpanded());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(sidebar.rows().isEmpty());
}

// A folder whose name holds a line break is drawn on its row's one line, in the project's name and the
// folder's, the break shown as a mark.
TEST(ContentView, AFolderNameWithALineBreakIsDrawnOnItsRowsOneLine)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"work/pay\nments"_s));
    ASSERT_EQ(f.runtime->projectService().catalogEntries().size(), 1);
    const QString alias = f.runtime->projectService().catalogEntries().first().alias;
    ASSERT_EQ(alias, u"pay\nments"_s);
    ProjectRow* row = f.view->sidebar()->row(alias);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->shownFolderName(), u"pay↵ments"_s);
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_TRUE(texts.contains(u"pay↵ments"_s)) << texts.join(u" | "_s).toStdString();
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(u'\n')) << text.toStdString();
}

TEST(ContentView, CustomColoursKeepThePopoverOpenAndALongFolderNameIsCutInTheMiddle)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"work/payments-service-backend-with-a-very-long-folder-name-2026"_s));
    ASSERT_EQ(f.runtime->projectService().catalogEntries().size(), 1);
    const QString alias = f.runtime->projectService().catalogEntries().first().alias;
    ProjectRow* row = f.view->sidebar()->row(alias);
    ASSERT_NE(row, nullptr);
    // Cut to the row's width once it is laid out.
    const auto cutInTheMiddle = [&] {
        const QString shown = row->shownFolderName();
        return shown.startsWith(u"payments"_s) && shown.endsWith(u"2026"_s) && shown.contains(u"…"_s);
    };
    EXPECT_TRUE(TestWait::until(cutInTheMiddle)) << row->shownFolderName().toStdString();

    // The well's dialog is modal, as the real one is.
    for (const QColor answer : {QColor(0x12, 0x34, 0x56), QColor(0x65, 0x43, 0x21)})
        f.dialogs.answerColor([answer](QWidget* parent) -> std::optional<QColor> {
            QDialog dialog(parent);
            dialog.setModal(true);
            QTimer::singleShot(20, &dialog, &QDialog::accept);
            dialog.exec();
            return answer;
        });
    const auto colour = [&] {
        return f.runtime->projectService().catalogEntries().first().colorHex.value_or(QString());
    };
    row->tileButton()->click();
    ASSERT_NE(row->colorPopover(), nullptr);
    for (const QString& expected : {u"#123456"_s, u"#654321"_s}) {
        auto* picker = row->colorPopover()->findChild<ProjectColorPicker*>();
        ASSERT_NE(picker, nullptr);
        picker->customWell()->click();
        EXPECT_EQ_SOON(colour(), expected);
        ASSERT_NE(row->colorPopover(), nullptr) << "still open for another try";
        EXPECT_TRUE(row->colorPopover()->isVisible());
    }

    // A palette colour closes it; so does a click elsewhere.
    row->colorPopover()->findChild<ProjectColorPicker*>()->swatches().at(2)->click();
    EXPECT_TRUE(TestWait::until([&] { return row->colorPopover() == nullptr; }));
    EXPECT_EQ(colour(), ProjectColorTile::toHex(ProjectColorTile::palette().at(2)));
    row->tileButton()->click();
    ASSERT_NE(row->colorPopover(), nullptr);
    QTest::mousePress(activePane(f), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_TRUE(TestWait::until([&] { return row->colorPopover() == nullptr; }));
    // The button goes up again: a button left down would hold back every later view that waits for it.
    QTest::mouseRelease(activePane(f), Qt::LeftButton, {}, QPoint(30, 30));
}

// The colour popover opened by Return on the tile is worked by keys: it takes the focus, the arrows walk
// its grid of named swatches, Tab goes on to the well and "기본값" and stays inside, Escape hands the focus
// back to the tile, and Return on a swatch chooses it.
TEST(ContentView, TheColourPopoverOpenedByKeysIsWorkedByKeysAndNamesItsSwatches)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"web"_s));
    ProjectRow* row = f.view->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    // The tile is the stop right after its row, its issues button the next.
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row->tileButton());
    QTest::keyClick(row->tileButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row->issuesButton());
    // Return there opens the issue window, as Space does, not the project the row opens.
    QStringList opened;
    WindowRegistry::Scene issues{WindowId::issues(), WindowId::issues(), std::nullopt, true, {}, {}};
    issues.content = [&opened](const QString& alias) {
        opened.append(alias);
        return new QWidget;
    };
    f.windows->declare(issues);
    const qsizetype sessions = f.runtime->agentStore()->sessions().size();
    QTest::keyClick(row->issuesButton(), Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{u"web"_s});
    EXPECT_EQ(f.runtime->agentStore()->sessions().size(), sessions);
    row->tileButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->tileButton(), Qt::Key_Return);
    ASSERT_TRUE(TestWait::until([&] { return row->colorPopover() && row->colorPopover()->isVisible(); }));
    auto* picker = row->colorPopover()->findChild<ProjectColorPicker*>();
    ASSERT_NE(picker, nullptr);
    const QList<QAbstractButton*> swatches = picker->swatches();
    QStringList names;
    for (QAbstractButton* swatch : swatches)
        names.append(swatch->accessibleName());
    EXPECT_EQ(names, (QStringList{u"파란색"_s, u"주황색"_s, u"초록색"_s, u"분홍색"_s, u"보라색"_s,
                                  u"빨간색"_s, u"청록색"_s, u"남색"_s, u"갈색"_s, u"하늘색"_s}));
    ASSERT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == swatches.at(0); }))
        << "the popover takes the focus";

    // The arrows walk the two rows of five, round at the ends; Tab leaves the grid for the well.
    const struct {
        Qt::Key key;
        int lands;
    } walk[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 6},  {Qt::Key_Left, 5}, {Qt::Key_Left, 4},
                {Qt::Key_Up, 9},    {Qt::Key_Right, 0}, {Qt::Key_End, 9},  {Qt::Key_Home, 0}};
    for (const auto& step : walk) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), swatches.at(step.lands)) << step.lands;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->customWell());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), picker->defaultButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(row->colorPopover()->isAncestorOf(QApplication::focusWidget())) << "Tab stays inside";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until([&] { return row->colorPopover() == nullptr; }));
    EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == row->tileButton(); }))
        << "the focus is back on the tile";

    // Open again by keys; Return on the third swatch makes the project green and closes the popover.
    QTest::keyClick(row->tileButton(), Qt::Key_Return);
    ASSERT_TRUE(TestWait::until([&] { return row->colorPopover() && row->colorPopover()->isVisible(); }));
    ASSERT_TRUE(TestWait::until([&] {
        const auto* picker =
            row->colorPopover() ? row->colorPopover()->findChild<ProjectColorPicker*>() : nullptr;
        return picker && QApplication::focusWidget() == picker->swatches().at(0);
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(TestWait::until([&] { return row->colorPopover() == nullptr; }));
    EXPECT_EQ(f.project(u"web"_s).colorHex, ProjectColorTile::toHex(ProjectColorTile::palette().at(2)));
    EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == row->tileButton(); }));
}

// "Reveal in 파일 관리자" with no file manager or folder opener to take the folder: the row says so in a
// popover that offers the folder's path to copy; with one, nothing more is shown.
TEST(ContentView, RevealWithNoFileManagerOffersTheProjectsPath)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"web"_s));
    ProjectRow* row = f.view->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    bool takes = false;
    QStringList asked;
    const auto road =
        std::exchange(FileReveal::road(), [&](const QString& path, FileReveal::Answer answered) {
            asked.append(path);
            answered(takes);
        });
    const auto restore = qScopeGuard([&] { FileReveal::road() = road; });
    const auto note = [] { return inShownPopover<UnopenedNote>(); };
    const auto reveal = [&] {
        std::unique_ptr<QMenu> menu(row->makeContextMenu(f.view.get()));
        for (QAction* action : menu->actions())
            if (action->text() == u"Reveal in 파일 관리자"_s)
                action->trigger();
    };

    takes = true;
    reveal();
    EXPECT_EQ(asked, QStringList{f.folder(u"web"_s)});
    TestWait::spin(50);
    EXPECT_EQ(note(), nullptr) << "a file manager showed it";

    takes = false;
    reveal();
    UnopenedNote* shown = nullptr;
    ASSERT_TRUE(TestWait::until([&] { return (shown = note()) != nullptr; }));
    EXPECT_EQ(shown->target(), f.folder(u"web"_s));
    EXPECT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == shown->copyButton(); }));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(shown->copyButton(), Qt::Key_Space);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), f.folder(u"web"_s));
    QTest::keyClick(shown->copyButton(), Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until([&] { return note() == nullptr; }));
}

TEST(ContentView, AFolderNamedLikeAnotherProjectGetsAFreeAliasAndTheSameFolderOpensItsProject)
{
    MainWindowFixture f;
    const QString first = f.folder(u"a/app"_s);
    f.addFolder(first);
    f.runtime->projectService().setProjectColor(u"app"_s, u"#FF9500"_s);
    const ProjectCatalogEntry original = f.project(u"app"_s);
    ASSERT_EQ(original.path, first);

    QFile::link(first, f.home.path() + u"/link-to-app"_s);
    const struct {
        QString folder;
        QStringList aliases; // the catalog afterwards
        int sessions;        // open sessions afterwards
    } steps[] = {
        {f.folder(u"b/app"_s), {u"app"_s, u"app-2"_s}, 2},
        {f.folder(u"c/app"_s), {u"app"_s, u"app-2"_s, u"app-3"_s}, 3},
        // The same folders again, however written: their projects open, nothing is registered.
        {first, {u"app"_s, u"app-2"_s, u"app-3"_s}, 3},
        {first + u"/"_s, {u"app"_s, u"app-2"_s, u"app-3"_s}, 3},
        {f.home.path() + u"/link-to-app"_s, {u"app"_s, u"app-2"_s, u"app-3"_s}, 3},
        {f.home.path() + u"/b/../b/app"_s, {u"app"_s, u"app-2"_s, u"app-3"_s}, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.folder.toStdString());
        f.addFolder(step.folder);
        QStringList aliases;
        for (const ProjectCatalogEntry& entry : f.runtime->projectService().catalogEntries())
            aliases.append(entry.alias);
        EXPECT_EQ(aliases, step.aliases);
        EXPECT_EQ(f.runtime->agentStore()->sessions().size(), step.sessions);
        EXPECT_EQ(f.project(u"app"_s), original) << "the first project keeps its folder and colour";
        expectValid(f, step.folder.toStdString());
    }
    EXPECT_EQ(f.project(u"app-2"_s).path, f.home.path() + u"/b/app"_s);
    // Adding the first folder again selected its tab in the active pane.
    EXPECT_EQ(f.view->panes().selectedAlias(), u"app-2"_s);
}

// Steps a user takes on the panes, each through the window's own controls where there is one.
void step(MainWindowFixture& f, const QString& op)
{
    PaneTree& panes = f.view->panes();
    PaneLeafView* pane = activePane(f);
    const SplitLeaf leaf = activeLeaf(f);
    if (op == u"add") {
        f.addFolder(f.folder(u"p%1"_s.arg(f.runtime->projectService().catalogEntries().size())));
    } else if (op == u"splitH" || op == u"splitV") {
        // A pane without tabs has no header, so it cannot be split from itself.
        if (!pane->header()->isVisibleTo(pane))
            return;
        std::unique_ptr<QMenu> menu(pane->makeHeaderMenu(nullptr));
        ASSERT_TRUE(trigger(menu.get(), op == u"splitH" ? u"좌우 분할"_s : u"상하 분할"_s));
    } else if (op == u"closePane") {
        // Offered only in the header of a pane with tabs while the window has more than one pane.
        if (pane->closeGroupButton()->isVisibleTo(pane))
            pane->closeGroupButton()->click();
        else
            panes.closeLeaf(leaf.id);
    } else if (op == u"focusFirst" || op == u"focusLast") {
        const QList<SplitLeaf> leaves = SplitTree::allLeaves(panes.root());
        PaneLeafView* target =
            f.view->splitView()->pane(op == u"focusFirst" ? leaves.first().id : leaves.last().id);
        QTest::mouseClick(target->currentContent(), Qt::LeftButton, {}, QPoint(20, 20));
    } else if (op == u"newTab") {
        if (pane->tabBar()->newButton()->isEnabled())
            pane->tabBar()->newButton()->click();
    } else if (op == u"closeTab") {
        if (!pane->tabBar()->chips().isEmpty())
            pane->tabBar()->chips().first()->closeButton()->click();
    } else if (op == u"reorder") {
        const QList<SessionTabChip*> chips = pane->tabBar()->chips();
        if (chips.size() >= 2) {
            pane->tabBar()->dragStarted(chips.last()->item());
            QMimeData mime;
            mime.setData(SessionTabBar::tabMimeType,
                         chips.last()->item().toString(QUuid::WithoutBraces).toUtf8());
            QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(chips.first(), &enter);
            QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(chips.first(), &drop);
        }
    } else if (op == u"home") {
        pressHome(f);
    } else if (op == u"remove") {
        if (!f.runtime->projectService().catalogEntries().isEmpty()) {
            std::unique_ptr<QMenu> menu(f.view->sidebar()->rows().first()->makeContextMenu(nullptr));
            ASSERT_TRUE(trigger(menu.get(), u"Remove project"_s));
        }
    } else if (op == u"open") {
        if (!f.view->sidebar()->rows().isEmpty())
            f.view->sidebar()->rows().last()->onOpen();
    } else {
        FAIL() << "unknown step " << op.toStdString();
    }
}

TEST(ContentView, ThePaneTreeStaysValidThroughEverySequenceOfSteps)
{
    const QList<QStringList> sequences = {
        {u"add"_s, u"splitH"_s, u"splitV"_s, u"newTab"_s, u"closePane"_s, u"closePane"_s, u"closePane"_s},
        {u"add"_s, u"newTab"_s, u"newTab"_s, u"reorder"_s, u"closeTab"_s, u"splitH"_s, u"focusFirst"_s,
         u"closePane"_s, u"closeTab"_s, u"closeTab"_s},
        {u"add"_s, u"splitH"_s, u"splitH"_s, u"focusFirst"_s, u"splitV"_s, u"add"_s, u"remove"_s, u"newTab"_s,
         u"focusLast"_s, u"closePane"_s},
        {u"splitH"_s, u"closePane"_s, u"add"_s, u"home"_s, u"newTab"_s, u"open"_s, u"splitV"_s, u"splitV"_s,
         u"focusLast"_s, u"remove"_s, u"closePane"_s, u"closePane"_s},
        {u"add"_s, u"add"_s, u"splitV"_s, u"open"_s, u"focusFirst"_s, u"closeTab"_s, u"closeTab"_s,
         u"closeTab"_s, u"reorder"_s, u"splitH"_s, u"remove"_s, u"remove"_s, u"add"_s},
    };
    for (const QStringList& sequence : sequences) {
        SCOPED_TRACE(sequence.join(u' ').toStdString());
        MainWindowFixture f;
        expectValid(f, "start");
        for (const QString& op : sequence) {
            step(f, op);
            TestWait::spin(1);
            expectValid(f, op.toStdString());
            // Every session a pane shows is still open, and every open session is shown somewhere.
            for (ProjectChat* chat : f.runtime->agentStore()->sessions())
                EXPECT_TRUE(f.view->panes().isTabOpenAnywhere(chat->id())) << op.toStdString();
        }
    }
}

TEST(ContentView, SplittingFocusingAndClosingPanes)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"web"_s));
    const QUuid first = f.view->panes().activeLeafId();
    const QUuid session = *activeLeaf(f).selection;

    step(f, u"splitH"_s);
    const QUuid right = f.view->panes().activeLeafId();
    EXPECT_NE(right, first);
    EXPECT_EQ(activeLeaf(f).tabs, QList<QUuid>{session}) << "the new pane shows the same session";
    EXPECT_EQ(f.runtime->agentStore()->sessions().size(), 1) << "no session is created";
    EXPECT_TRUE(activePane(f)->showsBorder());
    EXPECT_FALSE(f.view->splitView()->pane(first)->showsBorder());
    // Each pane has its own screen of the session.
    EXPECT_NE(f.view->splitView()->pane(first)->screen(session), activePane(f)->screen(session));

    step(f, u"splitV"_s);
    const QUuid below = f.view->panes().activeLeafId();
    const SplitNode& root = f.view->panes().root();
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(root.branch().axis, SplitAxis::horizontal);
    EXPECT_EQ(root.branch().children.at(1).branch().axis, SplitAxis::vertical);

    // A press in the first pane's screen focuses it and brings its session to the front.
    f.runtime->windowTracker().setActiveInAppSessionId(std::nullopt);
    step(f, u"focusFirst"_s);
    EXPECT_EQ(f.view->panes().activeLeafId(), first);
    EXPECT_EQ(f.runtime->windowTracker().activeInAppSessionId(), session);

    // A new session in the focused pane; then the pane below is closed from its own button.
    step(f, u"newTab"_s);
    EXPECT_EQ(activeLeaf(f).tabs.size(), 2);
    f.view->splitView()->pane(below)->closeGroupButton()->click();
    EXPECT_FALSE(SplitTree::leaf(below, f.view->panes().root()));
    EXPECT_EQ(f.view->panes().activeLeafId(), first) << "closing another pane keeps the focus";
    EXPECT_NE(f.runtime->agentStore()->session(session), nullptr) << "still shown in two panes";

    // Closing the focused pane moves the focus to the first pane in tree order.
    step(f, u"closePane"_s);
    EXPECT_EQ(f.view->panes().activeLeafId(), right);
    EXPECT_EQ(SplitTree::leafCount(f.view->panes().root()), 1);
    EXPECT_EQ(f.runtime->agentStore()->sessions().size(), 1) << "the pane's own session closed with it";
    EXPECT_FALSE(activePane(f)->closeGroupButton()->isVisibleTo(activePane(f)));
    EXPECT_FALSE(activePane(f)->showsBorder());
    step(f, u"closePane"_s);
    EXPECT_EQ(SplitTree::leafCount(f.view->panes().root()), 1) << "the last pane stays";
}

TEST(ContentView, DraggingATabOverAnotherReordersThePaneLive)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"api"_s));
    step(f, u"newTab"_s);
    step(f, u"newTab"_s);
    const QList<QUuid> tabs = activeLeaf(f).tabs;
    ASSERT_EQ(tabs.size(), 3);
    SessionTabBar* bar = activePane(f)->tabBar();
    QMimeData mime;
    mime.setData(SessionTabBar::tabMimeType, tabs[0].toString(QUuid::WithoutBraces).toUtf8());
    auto enter = [&](const QUuid& over, const QMimeData* data) {
        QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(bar->chip(over), &event);
        return event.isAccepted();
    };
    const QUuid selected = *activeLeaf(f).selection;

    // Text dragged from elsewhere (a draft, another application) is refused: its source keeps it.
    QMimeData text;
    text.setText(u"composer draft"_s);
    EXPECT_FALSE(enter(tabs[2], &text));
    QDropEvent textDrop(QPointF(5, 5), Qt::MoveAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(bar->chip(tabs[2]), &textDrop);
    EXPECT_FALSE(textDrop.isAccepted());
    // A chip of another pane is accepted and changes nothing here.
    EXPECT_TRUE(enter(tabs[2], &mime));
    EXPECT_EQ(activeLeaf(f).tabs, tabs);

    bar->dragStarted(tabs[0]);
    enter(tabs[0], &mime);
    EXPECT_EQ(activeLeaf(f).tabs, tabs) << "over itself: nothing";
    enter(tabs[2], &mime);
    EXPECT_EQ(activeLeaf(f).tabs, (QList<QUuid>{tabs[1], tabs[0], tabs[2]}));
    QList<QUuid> chips;
    for (SessionTabChip* chip : bar->chips())
        chips.append(chip->item());
    EXPECT_EQ(chips, activeLeaf(f).tabs);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(bar->chip(tabs[2]), &drop);
    EXPECT_FALSE(bar->dragging());
    EXPECT_EQ(activeLeaf(f).selection, selected) << "reordering keeps the selection";
}

TEST(SessionTabBar, ManyTabsScrollSidewaysKeepingEveryChipWholeAndTheSelectedOneInView)
{
    MainWindowFixture f;
    f.view->resize(ContentView::minimumContentSize);
    f.addFolder(f.folder(u"many"_s));
    for (int i = 0; i < 14; ++i)
        step(f, u"newTab"_s);
    SessionTabBar* bar = activePane(f)->tabBar();
    QScrollArea* scroll = bar->scrollArea();
    QScrollBar* sideways = scroll->horizontalScrollBar();
    const QList<SessionTabChip*> chips = bar->chips();
    ASSERT_EQ(chips.size(), 15);
    auto inView = [&](QWidget* widget) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(shown);
    };
    // The newest tab is selected, at the end, and scrolled into view.
    ASSERT_TRUE(TestWait::until([&] { return sideways->value() > 0 && inView(chips.last()); }));
    EXPECT_FALSE(inView(chips.first()));
    EXPECT_EQ(bar->height(), SessionTabBar::barHeight);
    EXPECT_FALSE(sideways->isVisible()) << "no scroll bar";
    EXPECT_LE(activePane(f)->width(), f.view->width()) << "the pane does not grow with its tabs";
    for (SessionTabChip* chip : chips) {
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << "not squeezed";
        EXPECT_LE(chip->width(), 200);
    }

    // An upright wheel turns the row; selecting a tab out of sight brings it back.
    const int before = sideways->value();
    QWheelEvent wheel(QPointF(20, 10), scroll->viewport()->mapToGlobal(QPointF(20, 10)), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_LT(sideways->value(), before);
    QTest::mouseClick(chips.at(7), Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(activeLeaf(f).selection, chips.at(7)->item());
    f.view->panes().selectTab(f.view->panes().activeLeafId(), chips.first()->item());
    EXPECT_TRUE(TestWait::until([&] { return sideways->value() == 0 && inView(chips.first()); }));

    // Room for every chip again: nothing left to scroll.
    f.view->resize(QSize(1900, 800));
    for (int i = 0; i < 10; ++i)
        step(f, u"closeTab"_s);
    EXPECT_TRUE(TestWait::until([&] { return sideways->maximum() == 0; }));
    for (SessionTabChip* chip : bar->chips())
        EXPECT_TRUE(inView(chip));
}

// Chips scrolled out of sight come back by the arrows beside the strip, a chip at a time, without a wheel;
// the arrows are there only while the chips do not fit, and each stops where there is nothing more its way.
TEST(SessionTabBar, TheArrowsBesideTheStripBringTheChipsOutOfSightBack)
{
    MainWindowFixture f;
    f.view->resize(ContentView::minimumContentSize);
    f.addFolder(f.folder(u"many"_s));
    SessionTabBar* bar = activePane(f)->tabBar();
    QToolButton* back = bar->backArrow();
    QToolButton* forward = bar->forwardArrow();
    // What the arrows show is read once the layouts a new tab sets off have come to rest.
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(forward->isVisible());
    for (int i = 0; i < 14; ++i)
        step(f, u"newTab"_s);
    QScrollArea* scroll = bar->scrollArea();
    const QList<SessionTabChip*> chips = bar->chips();
    ASSERT_EQ(chips.size(), 15);
    auto inView = [&](QWidget* widget) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return scroll->viewport()->rect().contains(shown);
    };
    ASSERT_TRUE(TestWait::until([&] { return inView(chips.last()) && back->isVisible(); }));
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    EXPECT_TRUE(forward->isVisible());
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled()) << "nothing more to the right";
    EXPECT_EQ(back->accessibleName(), u"앞쪽 탭 보기"_s);
    EXPECT_EQ(forward->accessibleName(), u"뒤쪽 탭 보기"_s);
    EXPECT_LE(bar->mapTo(f.view.get(), QPoint(bar->newButton()->geometry().right(), 0)).x(), f.view->width());

    // Each click brings in the chip just out of sight, until the first is whole.
    const auto firstInView = [&] {
        return int(std::find_if(chips.cbegin(), chips.cend(), [&](QWidget* c) { return inView(c); }) -
                   chips.cbegin());
    };
    int clicks = 0;
    while (!inView(chips.first()) && clicks < 20) {
        const int before = firstInView();
        QTest::mouseClick(back, Qt::LeftButton);
        ++clicks;
        EXPECT_EQ(firstInView(), before - 1) << clicks;
    }
    EXPECT_TRUE(inView(chips.first()));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    while (!inView(chips.last()) && clicks < 40) {
        QTest::mouseClick(forward, Qt::LeftButton);
        ++clicks;
    }
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    EXPECT_TRUE(inView(chips.last()));
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_EQ(activeLeaf(f).selection, chips.last()->item()) << "the arrows select nothing";

    f.view->resize(QSize(1900, 800));
    for (int i = 0; i < 10; ++i)
        step(f, u"closeTab"_s);
    EXPECT_TRUE(TestWait::until([&] { return !back->isVisible() && !forward->isVisible(); }));
}

// A tab scrolled nearly out of sight leaves its close button just inside the strip, beside the back arrow:
// clicked there, it closed a tab whose title the user could not see. A chip the strip's edge cuts is neither
// drawn nor clicked; whole again, it is both.
TEST(SessionTabBar, AChipCutByTheStripsEdgeIsNeitherDrawnNorClicked)
{
    MainWindowFixture f;
    f.view->resize(ContentView::minimumContentSize);
    f.addFolder(f.folder(u"many"_s));
    for (int i = 0; i < 9; ++i)
        step(f, u"newTab"_s);
    SessionTabBar* bar = activePane(f)->tabBar();
    QScrollArea* scroll = bar->scrollArea();
    QScrollBar* sideways = scroll->horizontalScrollBar();
    const QList<SessionTabChip*> chips = bar->chips();
    ASSERT_EQ(chips.size(), 10);
    ASSERT_TRUE(TestWait::until([&] { return bar->backArrow()->isVisible() && sideways->value() > 0; }));
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    QWidget* window = f.view->window();
    const auto clickAt = [&](const QPoint& inWindow) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow);
        QApplication::processEvents();
    };
    // The strip turned so that of the first chip only the most of its close button is left in view.
    SessionTabChip* first = chips.first();
    QToolButton* close = first->closeButton();
    sideways->setValue(first->x() + close->x() + 3);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    const QRect inView =
        QRect(first->mapTo(bar, QPoint(0, 0)), first->size())
            .intersected(QRect(scroll->viewport()->mapTo(bar, QPoint(0, 0)), scroll->viewport()->size()));
    ASSERT_TRUE(inView.isValid()) << "part of the chip is in view";
    ASSERT_TRUE(inView.intersects(QRect(close->mapTo(bar, QPoint(0, 0)), close->size())))
        << "its close button is in view";

    // Nothing of it is drawn: where it stands, the strip shows its own ground.
    const QImage shot = bar->grab().toImage();
    // The strip's own ground, above the chips.
    ASSERT_GT(inView.top(), 1);
    const QRgb ground = shot.pixel(inView.left(), 1);
    int drawn = 0;
    for (int y = inView.top(); y <= inView.bottom(); ++y)
        for (int x = inView.left(); x <= inView.right(); ++x)
            drawn += shot.pixel(x, y) != ground;
    EXPECT_EQ(drawn, 0) << "of the cut chip in view";

    // A click where its close button stands closes nothing.
    const QPoint onClose = close->mapTo(window, close->rect().center() + QPoint(3, 0));
    ASSERT_TRUE(
        QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size()).contains(onClose));
    clickAt(onClose);
    EXPECT_TRUE(activeLeaf(f).tabs.contains(first->item())) << "the cut tab was closed";

    // Whole in view again, it is drawn and its close button closes it.
    sideways->setValue(0);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    const QImage whole = bar->grab().toImage();
    const QRect chipAt(first->mapTo(bar, QPoint(0, 0)), first->size());
    int shown = 0;
    for (int y = chipAt.top(); y <= chipAt.bottom(); ++y)
        for (int x = chipAt.left(); x <= chipAt.right(); ++x)
            shown += whole.pixel(x, y) != ground;
    EXPECT_GT(shown, 0) << "the whole chip is drawn";
    const QUuid closed = first->item();
    clickAt(close->mapTo(window, close->rect().center()));
    EXPECT_TRUE(TestWait::until([&] { return !activeLeaf(f).tabs.contains(closed); }));
}

TEST(ContentView, RemovingAProjectEndsItsSessionsChildrenAndEmptiesItsTabsEverywhere)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"gone"_s));
    f.addFolder(f.folder(u"kept"_s));
    f.view->sidebar()->row(u"gone"_s)->onNewSession();
    QList<ProjectChat*> doomed = f.runtime->agentStore()->sessions(u"gone"_s);
    ASSERT_EQ(doomed.size(), 2);
    ProjectChat* kept = f.runtime->agentStore()->sessions(u"kept"_s).first();
    for (ProjectChat* chat : f.runtime->agentStore()->sessions())
        chat->send(u"hello"_s);
    QList<qint64> pids;
    for (ProjectChat* chat : doomed) {
        pids.append(sessionChild(chat));
        ASSERT_GT(pids.last(), 0);
    }
    const qint64 keptPid = sessionChild(kept);
    ASSERT_GT(keptPid, 0);
    step(f, u"splitH"_s); // the other pane shows the session in front too

    step(f, u"remove"_s);
    EXPECT_EQ(f.runtime->projectService().catalogEntries().size(), 1);
    // Its sessions end once the removal is on disk.
    ASSERT_TRUE(TestWait::stateWritten());
    EXPECT_TRUE(f.runtime->agentStore()->sessions(u"gone"_s).isEmpty());
    for (const SplitLeaf& leaf : SplitTree::allLeaves(f.view->panes().root()))
        for (const QUuid& tab : leaf.tabs)
            EXPECT_EQ(f.runtime->agentStore()->session(tab), kept);
    EXPECT_EQ(SplitTree::leafCount(f.view->panes().root()), 2) << "panes stay open";
    for (const qint64 pid : pids) {
        EXPECT_TRUE(TestWait::until([&] { return processGone(pid); })) << pid;
    }
    EXPECT_FALSE(processGone(keptPid)) << "the other project's child runs on";
    EXPECT_EQ(f.runtime->agentStore()->session(kept->id()), kept);
    expectValid(f, "after remove");
}

TEST(ContentView, ClosingTheLastTabOfASessionEndsItsChild)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"solo"_s));
    ProjectChat* chat = f.runtime->agentStore()->sessions().first();
    chat->send(u"hi"_s);
    const qint64 pid = sessionChild(chat);
    ASSERT_GT(pid, 0);
    step(f, u"splitV"_s);
    step(f, u"closeTab"_s);
    EXPECT_NE(f.runtime->agentStore()->sessions().size(), 0) << "the other pane still shows it";
    EXPECT_FALSE(processGone(pid));
    step(f, u"focusFirst"_s);
    step(f, u"closeTab"_s);
    EXPECT_TRUE(f.runtime->agentStore()->sessions().isEmpty());
    EXPECT_TRUE(TestWait::until([&] { return processGone(pid); }));
    EXPECT_EQ(activePane(f)->currentContent(), activePane(f)->board());
}

TEST(ContentView, ShowingGathersOpenSessionsAndPresentsWhatTheControllerAsks)
{
    MainWindowFixture f({}, false);
    const ProjectCatalogEntry project{u"svc"_s, f.folder(u"svc"_s), {}, std::nullopt};
    f.runtime->projectService().upsertCatalogEntry(project);
    ProjectChat* one = f.runtime->agentStore()->newSession(project, true);
    ProjectChat* two = f.runtime->agentStore()->newSession(project, true);
    EXPECT_FALSE(f.runtime->windowTracker().openMainWindow);

    f.view->show();
    EXPECT_EQ(activeLeaf(f).tabs, (QList<QUuid>{one->id(), two->id()}));
    EXPECT_EQ(activeLeaf(f).selection, two->id());
    EXPECT_TRUE(f.runtime->windowTracker().openMainWindow);
    EXPECT_TRUE(f.runtime->windowTracker().openIssuesWindow);

    // A session the controller presents while the window is open comes to the front, and the request
    // is cleared so the same id can come again.
    f.view->panes().selectTab(f.view->panes().activeLeafId(), one->id());
    ProjectChat* three = f.runtime->agentStore()->newSession(project, true);
    f.runtime->windowTracker().setPendingPresentSessionId(three->id());
    EXPECT_EQ(activeLeaf(f).selection, three->id());
    EXPECT_FALSE(f.runtime->windowTracker().pendingPresentSessionId());
    f.view->panes().selectTab(f.view->panes().activeLeafId(), one->id());
    f.runtime->windowTracker().setPendingPresentSessionId(three->id());
    EXPECT_EQ(activeLeaf(f).selection, three->id());
    EXPECT_EQ(activeLeaf(f).tabs.size(), 3);
}

TEST(ContentView, RunningAScheduleNowKeepsItsTabWhichShowsTheNewRun)
{
    MainWindowFixture f;
    f.fake.setScript(
        {u"wait \"type\":\"user\""_s,
         u"out {\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"끝\"}"_s});
    f.addFolder(f.folder(u"api"_s));
    const QUuid own = *activeLeaf(f).selection;
    ScheduleEntry entry =
        dailySchedule({.name = u"nightly"_s, .alias = u"api"_s, .prompt = u"점검해 줘"_s, .hour = 3});
    entry.profile.permissionRaw = u"acceptEdits"_s;
    f.runtime->scheduleSupervisor().upsertSchedule(entry);
    const auto runAndWait = [&]() -> ProjectChat* {
        const std::optional<QUuid> before = f.runtime->scheduleSupervisor().scheduleSessionId(entry.id);
        f.runtime->scheduleSupervisor().runScheduleNow(entry.id);
        ProjectChat* session = nullptr;
        TestWait::until([&] {
            const std::optional<QUuid> now = f.runtime->scheduleSupervisor().scheduleSessionId(entry.id);
            session = now && now != before ? f.runtime->agentStore()->session(*now) : nullptr;
            return session && !f.runtime->scheduleSupervisor().runningSchedules().contains(entry.id) &&
                   !session->isRunning();
        });
        TestWait::spin(5);
        return session;
    };
    ProjectChat* first = runAndWait();
    ASSERT_NE(first, nullptr) << f.auditLines().join(u'\n').toStdString();
    const QUuid pane = f.view->panes().activeLeafId();
    f.view->panes().openTab(first->id(), pane);
    ASSERT_EQ(activeLeaf(f).tabs, (QList<QUuid>{own, first->id()}));
    const QUuid firstId = first->id();

    ProjectChat* second = runAndWait();
    ASSERT_NE(second, nullptr) << f.auditLines().join(u'\n').toStdString();
    EXPECT_EQ(f.runtime->agentStore()->session(firstId), nullptr) << "the previous run's session ended";
    EXPECT_EQ(activeLeaf(f).tabs, (QList<QUuid>{own, second->id()})) << "its tab shows the new run";
    EXPECT_EQ(activeLeaf(f).selection, second->id());
    EXPECT_EQ(activePane(f)->currentContent() == activePane(f)->board(), false);
    expectValid(f, "after the second run");

    // A selected session that ends with other tabs left: the pane selects one of them, not the board.
    f.view->panes().selectTab(pane, second->id());
    f.runtime->projectService().closeSession(second);
    EXPECT_EQ_SOON(activeLeaf(f).tabs, QList<QUuid>{own});
    EXPECT_EQ_SOON(activeLeaf(f).selection, own);
    expectValid(f, "after its session closed");
}

// The disabled version button points to the tray menu only on a desktop that has one.
TEST(ContentView, TheVersionButtonNamesTheTrayOnlyWhereThereIsOne)
{
    const std::function<bool()> platform = DrovikScenes::trayAvailable();
    for (const bool tray : {true, false}) {
        DrovikScenes::trayAvailable() = [tray] { return tray; };
        MainWindowFixture f;
        EXPECT_EQ(
            f.view->versionAction()->toolTip(),
            tray ? u"형상관리 창 — 세션을 고르면 그 프로젝트의 창을 엽니다(트레이 메뉴에서 프로젝트를 골라 "
                   u"열 수도 있습니다)"_s
                 : u"형상관리 창 — 세션을 고르면 그 프로젝트의 창을 엽니다"_s);
    }
    DrovikScenes::trayAvailable() = platform;
}

TEST(ContentView, ToolbarButtonsOpenAndCloseTheirWindowsAndTheInspector)
{
    MainWindowFixture f;
    QStringList opened;
    for (const QString& id : {WindowId::schedules(), WindowId::version(), WindowId::issues()}) {
        WindowRegistry::Scene scene{id, id, std::nullopt, id != WindowId::schedules(), {}, {}};
        scene.content = [&opened, id](const QString& value) {
            opened.append(id + u":"_s + value);
            return new QWidget;
        };
        f.windows->declare(scene);
    }
    // No session: the version button is disabled and explains itself.
    EXPECT_FALSE(f.view->versionAction()->isEnabled());
    EXPECT_TRUE(f.view->versionAction()->toolTip().startsWith(u"형상관리 창 — 세션을 고르면"_s));
    f.addFolder(f.folder(u"shop"_s));
    EXPECT_TRUE(f.view->versionAction()->isEnabled());
    EXPECT_EQ(f.view->versionAction()->toolTip(), u"shop 형상관리 창 열기"_s);
    f.view->versionAction()->trigger();
    EXPECT_EQ(opened.last(), u"drovik-version:shop"_s);
    f.runtime->windowTracker().setOpenVersionAliases({u"shop"_s});
    EXPECT_EQ(f.view->versionAction()->toolTip(), u"shop 형상관리 창 닫기"_s);
    f.view->versionAction()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.windows->window(WindowId::version(), u"shop"_s), nullptr) << "the open window closes";

    f.view->schedulesAction()->trigger();
    EXPECT_EQ(opened.last(), u"drovik-schedules:"_s);
    EXPECT_EQ(f.view->schedulesAction()->toolTip(), u"반복 작업: 0개 활성"_s);

    // The sidebar's issue button goes the controller's road to the issue window.
    f.view->sidebar()->row(u"shop"_s)->issuesButton()->click();
    EXPECT_EQ(opened.last(), u"drovik-issues:shop"_s);
    f.runtime->windowTracker().openIssuesWindow(u"shop"_s);
    EXPECT_EQ(opened.count(u"drovik-issues:shop"_s), 1) << "an open window is brought forward";

    // The inspector opens on the resume tab following the active project; a second click closes it.
    f.view->toggleSubagents();
    f.view->toggleSubagents();
    f.view->inspectorAction()->trigger();
    EXPECT_TRUE(f.view->showInspector());
    EXPECT_TRUE(f.view->inspector()->isVisibleTo(f.view.get()));
    EXPECT_EQ(f.view->inspectorTab(), InspectorTab::resume);
    EXPECT_EQ(f.view->resumePanelAlias(), u"shop"_s);
    f.view->inspectorAction()->trigger();
    EXPECT_FALSE(f.view->showInspector());

    // Ctrl+B hides the sidebar and shows it again.
    QApplication::setActiveWindow(f.view.get());
    QTest::keyClick(f.view.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(f.view->sidebarVisible());
    QTest::keyClick(f.view.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(f.view->sidebarVisible());
}

TEST(ContentView, BackgroundWorkOpensTheInspectorUnlessTheUserClosedItDuringTheTurn)
{
    MainWindowFixture f;
    f.addFolder(f.folder(u"bg"_s));
    ProjectChat* chat = f.view->panes().activeChat();
    ASSERT_NE(chat, nullptr);
    // With no session in front, the background tab asks for one.
    pressHome(f);
    f.view->toggleSubagents();
    auto* unavailable = f.view->inspector()->panel();
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->inherits("ContentUnavailableView"));
    f.view->toggleSubagents();
    EXPECT_FALSE(f.view->showInspector());

    // The user closes the inspector while the session works: it is suppressed until its next turn.
    f.view->panes().selectTab(f.view->panes().activeLeafId(), chat->id());
    f.fake.setScript({u"wait never"_s});
    chat->send(u"go"_s);
    ASSERT_TRUE(TestWait::until([&] { return chat->isRunning(); }));
    f.view->inspectorAction()->trigger();
    f.view->inspectorAction()->trigger();
    EXPECT_TRUE(f.view->autoOpenSuppressedSessions().contains(chat->id()));
    f.view->autoOpenSubagents(chat);
    EXPECT_FALSE(f.view->showInspector());
}

TEST(ContentView, TheSettingsSheetOpensOnTheTabAskedFor)
{
    MainWindowFixture f;
    EXPECT_EQ(f.view->settingsTab(), SettingsTab::slack);
    // The status bar's messenger button.
    StatusBar* bar = f.view->findChild<StatusBar*>();
    ASSERT_NE(bar, nullptr);
    bar->messengerButton()->click();
    ASSERT_NE(f.view->settingsSheet(), nullptr);
    EXPECT_TRUE(f.view->showSettings());
    EXPECT_EQ(f.view->settingsSheet()->tab(), SettingsTab::slack);
    f.view->settingsSheet()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f.view->showSettings());
    f.view->openSettings(SettingsTab::telegram);
    EXPECT_EQ(f.view->settingsSheet()->tab(), SettingsTab::telegram);
}

TEST(ContentView, TheDocumentBoxNoticeShowsOnceAndIsNotAnnouncedAtTheNextStart)
{
    auto lay = [](const TempHome& home) {
        const QString docs = home.dataHome() + u"/vorn/documents/note.md"_s;
        QDir().mkpath(QFileInfo(docs).absolutePath());
        QFile file(docs);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    };
    std::unique_ptr<MainWindowFixture> f =
        std::make_unique<MainWindowFixture>(QList<ProjectCatalogEntry>{}, true, lay);
    // The first-start usage notice may come too; the retirement notice comes exactly once.
    ASSERT_TRUE(TestWait::until([&] { return f->alertTitles.contains(u"문서함이 없어졌습니다"_s); }));
    TestWait::spin(20);
    EXPECT_EQ(f->alertTitles.count(u"문서함이 없어졌습니다"_s), 1)
        << f->alertTitles.join(u", "_s).toStdString();
    EXPECT_FALSE(f->runtime->documentBoxNoticePath());
    EXPECT_TRUE(f->preferences->boolean(u"drovik.documentBox.retirementNoticeShown"_s));
    const auto scheduled = [](const QStringList& lines) { return lines.filter(u"안내 예약"_s).size(); };
    EXPECT_EQ(scheduled(f->auditLines()), 1);

    // The next start in the same home announces nothing and shows nothing.
    Runtime again(*f->logger, QDir(AppPaths::appSupportDir()).filePath(u"projects.json"_s),
                  QDir(AppPaths::appSupportDir()).filePath(u"schedules.json"_s),
                  QDir(AppPaths::appSupportDir()).filePath(u"rate-limits.json"_s),
                  QDir(AppPaths::appSupportDir()).filePath(u"accounts.json"_s));
    again.setPreferences(f->preferences.get());
    again.start();
    EXPECT_FALSE(again.documentBoxNoticePath());
    EXPECT_EQ(scheduled(f->auditLines()), 1);
    again.stop();
}

} // namespace

namespace {

// Notes whether `window` has been painted yet, or keeps every paint from reaching it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window, bool swallow = false) : m_swallow(swallow)
    {
        window->installEventFilter(this);
    }
    std::atomic<bool> painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (!m_swallow)
            painted = true;
        return m_swallow;
    }

private:
    bool m_swallow;
};

} // namespace

TEST(ContentView, TheCliLookupBeginsAfterTheWindowsFirstFrame)
{
    // Shown: the lookup (a login shell at worst) waits until the window has drawn.
    {
        MainWindowFixture f({}, false);
        PaintWatch watch(f.view.get());
        std::atomic<int> lookups = 0;
        std::atomic<bool> paintedFirst = false;
        f.runtime->accountService().claudeExecutableLookup = [&] {
            paintedFirst = watch.painted.load();
            ++lookups;
            return std::optional<QString>(f.fake.executable());
        };
        EXPECT_FALSE(f.runtime->accountService().isClaudeInstalled());
        f.view->show();
        ASSERT_TRUE(TestWait::until([&] { return !f.runtime->accountService().claudeLookupPending(); }));
        EXPECT_EQ(lookups, 1);
        EXPECT_TRUE(paintedFirst) << "the lookup ran before the first frame";
        EXPECT_TRUE(f.runtime->accountService().isClaudeInstalled());
    }
    // Shown where nothing draws it: the lookup waits no longer than a moment.
    {
        MainWindowFixture f({}, false);
        PaintWatch watch(f.view.get(), true);
        f.runtime->accountService().claudeExecutableLookup = [&] {
            return std::optional<QString>(f.fake.executable());
        };
        EXPECT_FALSE(f.runtime->accountService().isClaudeInstalled());
        f.view->show();
        TestWait::spin(300);
        EXPECT_TRUE(f.runtime->accountService().claudeLookupPending());
        EXPECT_TRUE(TestWait::until([&] { return !f.runtime->accountService().claudeLookupPending(); }));
        EXPECT_FALSE(watch.painted);
    }
    // Never shown: nothing is drawn, so nothing holds the lookup back.
    {
        MainWindowFixture f({}, false);
        f.runtime->accountService().claudeExecutableLookup = [&] {
            return std::optional<QString>(f.fake.executable());
        };
        EXPECT_FALSE(f.runtime->accountService().isClaudeInstalled());
        EXPECT_TRUE(TestWait::until([&] { return !f.runtime->accountService().claudeLookupPending(); }));
        EXPECT_TRUE(f.runtime->accountService().isClaudeInstalled());
    }
}
