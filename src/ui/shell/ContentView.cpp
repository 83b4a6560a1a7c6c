/*
 * Runs the main window: a sidebar, the tree of session panes and an inspector, under a tool bar.
 * User actions go through callbacks into m_panes, whose changed signal leads to render(), which
 * pushes the tree's state back into the widgets. The inspector has its own state (shown or not,
 * tab, resume filter), and refreshInspector() turns it into a panel. Showing the window holds the
 * runtime's start-up work until a frame is drawn or the wait ends, and opens tabs for the running
 * sessions. New project folders are examined off the main thread, with the result handled back
 * here.
 */
#include "ContentView.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/ContentUnavailableView.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowKeys.h"
#include "ui/messenger/SettingsRootView.h"
#include "ui/schedules/ScheduleStatusLine.h"
#include "ui/shell/DrovikScenes.h"
#include "ui/shell/MenuBarContent.h"
#include "ui/shell/NewProjectEntry.h"
#include "ui/shell/SessionsPanel.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/SidebarView.h"
#include "ui/shell/SplitNodeView.h"
#include "ui/shell/Updater.h"
#include "ui/shell/WindowId.h"
#include "ui/shell/WindowRegistry.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/accounts/CursorRetirement.h>
#include <core/prefs/Preferences.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/AppPaths.h>
#include <core/text/AlertMarkup.h>
#include <core/usage/FeatureSignal.h>
#include <core/usage/UsageRecorder.h>
#include <platform/FileReveal.h>
#include <runtime/Runtime.h>
#include <ui/status/SettingsOpener.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <utility>

using namespace Qt::StringLiterals;

// Watches the session in front: background work that starts opens the inspector's background tab, and a
// new turn lifts the user's suppression for the session.
class BackgroundAutoOpenObserver : public QObject {
public:
    // The current state is taken as the starting point, so the first change signal is compared
    // with what was true when the session came to the front. onReenter may be called from inside
    // this constructor, before the caller holds the observer.
    BackgroundAutoOpenObserver(ProjectChat& chat, std::function<void()> onBackgroundTaskStart,
                               std::function<void()> onReenter, std::function<void()> onNewTurn)
        : m_chat(chat), m_id(chat.id()), m_running(chat.hasRunningBackgroundTask())
    {
        connect(&chat, &ProjectChat::backgroundTasksChanged, this,
                [this, start = std::move(onBackgroundTaskStart)] {
                    const bool running = m_chat.hasRunningBackgroundTask();
                    // Only the step from no running task to a running one counts. A second task
                    // that starts while the first still runs changes nothing, and the tab is not
                    // opened again for it.
                    const bool started = running && !m_running;
                    m_running = running;
                    if (started)
                        start();
                });
        connect(&chat, &ProjectChat::isRunningChanged, this, [this, turn = std::move(onNewTurn)] {
            // The signal comes for the end of a turn as well; only its beginning is passed on.
            if (m_chat.isRunning())
                turn();
        });
        // Shown: a task that runs already opens the tab.
        if (m_running)
            onReenter();
    }
    QUuid sessionId() const { return m_id; }

private:
    ProjectChat& m_chat;
    // A copy, so refreshObserver() can compare sessions without reaching into the chat.
    QUuid m_id;
    bool m_running;
};

ContentView::ContentView(Runtime& runtime, WindowRegistry& windows, QWidget* parent)
    : QMainWindow(parent), m_runtime(runtime), m_windows(windows),
      m_panes(
          new PaneTree(runtime.projectService(), runtime.windowTracker(), runtime.scheduleSupervisor(), this))
{
    setWindowTitle(u"Vorn"_s);
    setMinimumSize(minimumContentSize);
    resize(idealContentSize);
    // Columns and tool bar come first: render() and the slots connected below use the sidebar, the
    // split view, the inspector and the actions without checking that they exist.
    buildColumns();
    buildToolbar();

    connect(m_panes, &PaneTree::changed, this, &ContentView::render);
    connect(runtime.agentStore(), &AgentSessionStore::sessionsChanged, this, &ContentView::render);
    connect(&runtime.windowTracker(), &WindowTracker::pendingPresentSessionIdChanged, this,
            &ContentView::presentPending);
    // These two signals change nothing but how the buttons look, so they lead to refreshToolbar()
    // and not to a full render().
    for (auto signal : {&WindowTracker::scheduleWindowOpenChanged, &WindowTracker::openVersionAliasesChanged})
        connect(&runtime.windowTracker(), signal, this, &ContentView::refreshToolbar);
    connect(&runtime.projectService(), &ProjectService::catalogEntriesChanged, this,
            &ContentView::refreshToolbar);
    connect(&runtime.scheduleSupervisor(), &ScheduleSupervisor::schedulesChanged, this,
            &ContentView::refreshToolbar);
    connect(&runtime, &Runtime::documentBoxNoticePathChanged, this, &ContentView::presentNotices);
    connect(&runtime, &Runtime::cursorRetirementLabelsChanged, this, &ContentView::presentNotices);
    render();
}

ContentView::~ContentView()
{
    // A window destroyed before it drew may still hold the start-up work. Its timers end with it,
    // so the hold is given back here.
    releaseStartupWork();
    // The sheet is a child and dies after this object stops being a ContentView.
    if (m_settingsSheet)
        disconnect(m_settingsSheet, nullptr, this, nullptr);
}

SettingsRootView* ContentView::settingsSheet() const
{
    return m_settingsSheet;
}

void ContentView::buildColumns()
{
    SidebarView::Callbacks sidebar;
    sidebar.onOpenProject = [this](const ProjectCatalogEntry& e) { m_panes->openProject(e); };
    sidebar.onNewSession = [this](const ProjectCatalogEntry& e) { m_panes->newSession(e); };
    sidebar.onRemoveProject = [this](const ProjectCatalogEntry& e) { m_panes->removeProject(e); };
    sidebar.onAddProject = [this] { addProject(); };
    // A project's resume command filters the panel by that project. The one in the panes passes no
    // alias and shows the list unfiltered, and the tool bar button follows the selected project.
    sidebar.onResume = [this](const ProjectCatalogEntry& e) { openResume(e.alias, false); };
    sidebar.onToggleIssues = [this](const ProjectCatalogEntry& e) { toggleIssues(e); };
    sidebar.makeStatusArea = [this](QWidget* parent) {
        return ShellSeams::statusArea()(
            m_runtime, [this] { m_panes->clearActiveSelection(); },
            [this](SettingsTab tab) { openSettings(tab); }, parent);
    };

    PaneCallbacks panes;
    panes.onSelectTab = [this](QUuid leaf, QUuid tab) { m_panes->selectTab(leaf, tab); };
    panes.onCloseTab = [this](QUuid leaf, QUuid tab) { m_panes->closeTab(leaf, tab); };
    panes.onReorder = [this](QUuid leaf, QUuid dragged, QUuid target) {
        m_panes->reorderTab(leaf, dragged, target);
    };
    panes.onNewInLeaf = [this](QUuid leaf) { m_panes->newSessionInLeaf(leaf); };
    panes.onFocusLeaf = [this](QUuid leaf) { m_panes->focusLeaf(leaf); };
    panes.onCloseLeaf = [this](QUuid leaf) { m_panes->closeLeaf(leaf); };
    panes.onSplitLeaf = [this](QUuid leaf, SplitAxis axis) { m_panes->splitLeaf(leaf, axis); };
    panes.onAddProject = [this] { addProject(); };
    panes.onResume = [this] { openResume(std::nullopt, false); };
    panes.onOpenSchedules = [this] { openSchedules(); };
    panes.onOpenSettings = [this](SettingsTab tab) { openSettings(tab); };
    panes.makeSessionScreen = [this](ProjectChat& chat, QWidget* parent) {
        return ShellSeams::sessionScreen()(
            m_runtime, chat, [this] { toggleSubagents(); }, parent);
    };

    m_columns = new QSplitter(Qt::Horizontal, this);
    m_columns->setChildrenCollapsible(false);
    m_columns->setHandleWidth(1);
    m_sidebar = new SidebarView(m_runtime.projectService(), m_runtime.windowTracker(), sidebar, m_columns);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(460);
    m_splitView = new SplitNodeView(m_runtime.projectService(), panes, m_columns);
    m_splitView->setAutoFillBackground(true);
    m_splitView->setBackgroundRole(QPalette::Base);
    m_inspector = new SessionsPanel(m_columns);
    // The panel reports the tab chosen; the choice is kept here, and refreshInspector() sets it
    // back on the panel and swaps the content.
    m_inspector->onSelectTab = [this](InspectorTab tab) {
        m_inspectorTab = tab;
        refreshInspector();
    };
    m_inspector->onEscape = [this] { closeInspectorByUser(); };
    m_inspector->hide();
    m_columns->addWidget(m_sidebar);
    m_columns->addWidget(m_splitView);
    m_columns->addWidget(m_inspector);
    // Only the middle column stretches, so resizing the window leaves the sidebar and the
    // inspector at the width they have.
    m_columns->setStretchFactor(0, 0);
    m_columns->setStretchFactor(1, 1);
    m_columns->setStretchFactor(2, 0);
    // The inspector is hidden and starts with no width; setInspectorShown() gives it its share
    // when it opens.
    m_columns->setSizes({270, idealContentSize.width() - 270, 0});
    setCentralWidget(m_columns);
}

void ContentView::buildToolbar()
{
    // Ctrl+B works though no control shows it.
    m_sidebarAction = new QAction(u"사이드바 토글"_s, this);
    m_sidebarAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    m_sidebarAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_sidebarAction, &QAction::triggered, this, &ContentView::toggleSidebar);
    addAction(m_sidebarAction);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"mainToolbar"_s);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(16, 16));
    // QMainWindow's context menu lists the toggle actions of its tool bars. With this one hidden
    // the user cannot remove the bar there.
    toolbar->toggleViewAction()->setVisible(false);
    // Created without text or icon: refreshToolbar() fills in the look of the three actions, first
    // through the render() at the end of the constructor.
    m_schedulesAction = toolbar->addAction(QString());
    connect(m_schedulesAction, &QAction::triggered, this, &ContentView::toggleSchedules);
    m_versionAction = toolbar->addAction(QString());
    connect(m_versionAction, &QAction::triggered, this, &ContentView::toggleVersionWindow);
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_inspectorAction = toolbar->addAction(QString());
    connect(m_inspectorAction, &QAction::triggered, this, &ContentView::toggleInspector);
    // A tool bar keeps its buttons out of the Tab order; here they are the only road to what they open.
    for (QAction* action : {m_schedulesAction, m_versionAction, m_inspectorAction})
        toolbar->widgetForAction(action)->setFocusPolicy(Qt::TabFocus);

    // Many desktops show no tray (GNOME without an extension), and a tray menu takes no keyboard: the
    // window holds the same menu.
    Updater* updater = Updater::shared();
    // The menu takes a reference and so needs an updater. Without a shared one the window makes
    // its own and keeps it in m_ownUpdater.
    if (!updater) {
        m_ownUpdater = std::make_unique<Updater>(Preferences::shared());
        updater = m_ownUpdater.get();
    }
    m_settingsAction = new QAction(u"설정…"_s, this);
    m_settingsAction->setShortcut(MenuBarContent::settingsShortcut());
    m_settingsAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_settingsAction, &QAction::triggered, this, [] { SettingsOpener::open(std::nullopt); });
    // Added to the window as well as to the menu, so that the shortcut works while the menu is
    // closed.
    addAction(m_settingsAction);
    m_appMenu = new MenuBarContent(m_runtime, *updater, m_windows, this);
    m_appMenu->setSettingsAction(m_settingsAction);
    auto* menuButton = new QToolButton(toolbar);
    menuButton->setObjectName(u"appMenuButton"_s);
    menuButton->setMenu(m_appMenu);
    // The button has no action of its own; a press opens the menu at once.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setIcon(
        SymbolIcon::icon(u"ellipsis.circle"_s, ViewStyle::tint(ViewStyle::TintRole::secondary)));
    menuButton->setToolTip(u"앱 메뉴 — 창 열기, AI 계정, 업데이트, 설정, 종료"_s);
    menuButton->setAccessibleName(u"앱 메뉴"_s);
    toolbar->addWidget(menuButton);
    addToolBar(Qt::TopToolBarArea, toolbar);
    setUnifiedTitleAndToolBarOnMac(true);
}

// --- Redrawing
// ------------------------------------------------------------------------------------------------

void ContentView::render()
{
    // The observer is refreshed before the inspector because making a new one may open the
    // background tab. The last call then settles the panel for the tab that came out of it, and
    // leaves it alone if it is already in place.
    m_splitView->setTree(m_panes->root(), m_panes->activeLeafId());
    m_sidebar->setSelectedAlias(m_panes->selectedAlias());
    refreshToolbar();
    refreshObserver();
    refreshInspector();
}

void ContentView::refreshToolbar()
{
    auto setButton = [](QAction* action, const QString& symbol, const QColor& tint, const QString& help,
                        const QString& accessible) {
        action->setIcon(SymbolIcon::icon(symbol, tint));
        action->setToolTip(AlertText::plainToolTip(help));
        action->setText(accessible);
        // The name is put on the tool buttons themselves as well, since they are what assistive
        // technology reads.
        for (QObject* widget : action->associatedObjects())
            if (auto* button = qobject_cast<QToolButton*>(widget))
                button->setAccessibleName(accessible);
    };
    using ViewStyle::TintRole;
    const bool tickRunning = m_runtime.scheduleSupervisor().scheduleTickRunning();
    const bool schedulesOpen = m_runtime.windowTracker().scheduleWindowOpen();
    // A schedule tick that is not running wins over an open window: the button is orange even
    // while the schedules window is open, so the stop shows either way.
    const TintRole schedulesTint = !tickRunning    ? TintRole::orange
                                   : schedulesOpen ? TintRole::accent
                                                   : TintRole::secondary;
    setButton(m_schedulesAction, u"repeat"_s, ViewStyle::tint(schedulesTint), scheduleToolbarHelp(),
              u"반복 작업 "_s + (schedulesOpen ? u"닫기"_s : u"열기"_s));
    const bool versionOpen = isVersionWindowOpen();
    setButton(m_versionAction, u"arrow.triangle.branch"_s,
              ViewStyle::tint(versionOpen ? TintRole::accent : TintRole::secondary), versionToolbarHelp(),
              u"형상관리 창 "_s + (versionOpen ? u"닫기"_s : u"열기"_s));
    // Without a selected project there is no window to open, and the tool tip then says how to get
    // one. toggleVersionWindow() checks the alias again for itself.
    m_versionAction->setEnabled(m_panes->selectedAlias().has_value());
    setButton(m_inspectorAction, u"sidebar.right"_s,
              ViewStyle::tint(m_showInspector ? TintRole::accent : TintRole::secondary),
              u"세션 패널(이전 세션·백그라운드) 열기/닫기"_s, u"세션 패널 토글"_s);
}

QString ContentView::scheduleToolbarHelp() const
{
    return scheduleStatusLine(m_runtime.scheduleSupervisor(), m_runtime.projectService());
}

QString ContentView::versionToolbarHelp() const
{
    const std::optional<QString> alias = m_panes->selectedAlias();
    if (!alias) {
        // Without a tray there is no menu to point to.
        const std::function<bool()>& tray = DrovikScenes::trayAvailable();
        // The tray check may be unset; an empty function counts as no tray instead of being
        // called.
        return tray && tray()
                   ? u"형상관리 창 — 세션을 고르면 그 프로젝트의 창을 엽니다(트레이 메뉴에서 프로젝트를 골라 열 수도 있습니다)"_s
                   : u"형상관리 창 — 세션을 고르면 그 프로젝트의 창을 엽니다"_s;
    }
    return *alias + (isVersionWindowOpen() ? u" 형상관리 창 닫기"_s : u" 형상관리 창 열기"_s);
}

bool ContentView::isVersionWindowOpen() const
{
    const std::optional<QString> alias = m_panes->selectedAlias();
    // With nothing selected the answer is no, whatever version windows are open for other
    // projects.
    return alias && m_runtime.windowTracker().openVersionAliases().contains(*alias);
}

// --- Window operations
// -----------------------------------------------------------------------------------------

void ContentView::addProject()
{
    Dialogs::current().chooseFolder(this, {u"프로젝트 폴더를 선택하세요"_s, {}, u"Open"_s},
                                    [this](const std::optional<QString>& folder) {
                                        if (folder && !folder->isEmpty())
                                            addChosenProject(*folder);
                                    });
}

void ContentView::addChosenProject(const QString& chosen)
{
    // The chosen folder, and the catalog's folders it is compared with, may lie on a mount that stopped
    // answering: they are looked at off the main thread and the project follows the answer. A folder whose
    // look is still out is not looked at a second time.
    if (m_foldersBeingAdded.contains(chosen)) {
        // Choosing a folder again while its look is out repeats the notice only if the folder has
        // already been found silent. Before that the second choice is dropped without a word, as
        // the first one is still being worked on.
        if (m_foldersNotAnswering.contains(chosen))
            tellFolderIsNotAnswering(chosen);
        return;
    }
    // The mark stays until finishAddingProject() is through with the folder. Every way out of
    // there has to lift it, or the folder could not be chosen again in this window.
    m_foldersBeingAdded.insert(chosen);
    // A mount that never answers would leave the choice without a word: once a call into the folder has gone
    // the shared measure without an answer, the user is told, and the project is still added if the folder
    // answers later. A slow folder that answers is only waited for.
    ProjectFolder::tellWhenSilent(
        this, chosen, ProjectFolder::notAnsweringAfterMs(),
        [this, chosen] {
            // Asked so that the notice is not given for a folder that has been dealt with
            // meanwhile or was already reported silent.
            return m_foldersBeingAdded.contains(chosen) && !m_foldersNotAnswering.contains(chosen);
        },
        [this, chosen] {
            m_foldersNotAnswering.insert(chosen);
            tellFolderIsNotAnswering(chosen);
        });
    struct Look {
        NewProjectEntry::Choice choice;
        std::optional<QString> problem;
    };
    // The catalog is copied here, on the window's side, and the job gets the copy. It touches
    // neither the window nor its members.
    const QList<ProjectCatalogEntry> entries = m_runtime.projectService().catalogEntries();
    FutureOnOwner::onFinished(this,
                              FolderLanes::run(chosen,
                                               [chosen, entries] {
                                                   // The check for problems is made only for a folder
                                                   // the catalog does not know yet. One that is there
                                                   // already is simply opened, so a second look into it
                                                   // would be wasted.
                                                   Look look{NewProjectEntry::forFolder(chosen, entries), {}};
                                                   FolderLanes::heard();
                                                   if (!look.choice.existing)
                                                       look.problem =
                                                           ProjectService::projectFolderProblem(chosen);
                                                   return look;
                                               }),
                              [this, chosen](const Look& look) {
                                  // The silent mark and the notice go before the result is
                                  // handled, so that a sheet saying the folder is silent does not
                                  // stand beside the project or an alert about it.
                                  m_foldersNotAnswering.remove(chosen);
                                  // The word that the folder does not answer is no longer true.
                                  if (const QPointer<QDialog> told = m_folderWaitAlerts.take(chosen))
                                      told->reject();
                                  finishAddingProject(chosen, look.choice, look.problem);
                              });
}

void ContentView::tellFolderIsNotAnswering(const QString& folder)
{
    // A sheet, not a box that waits for its answer: it is taken back when the folder answers.
    if (const QPointer<QDialog> told = m_folderWaitAlerts.take(folder))
        told->reject();
    MessageQuestion question;
    question.title = u"폴더가 응답하지 않아요"_s;
    question.textFormat = Qt::RichText;
    question.text = AlertMarkup::toHtml(
        u"‘"_s + folder +
        u"’ 폴더가 응답하지 않습니다. 네트워크 드라이브나 외장 디스크가 연결돼 있는지 확인하세요. "
        u"폴더가 응답하면 그때 프로젝트로 추가됩니다."_s);
    question.buttons = {{u"확인"_s, QMessageBox::RejectRole}};
    // The sheet is remembered by its folder so that the answer can close the right one; several
    // folders may be waiting at once. Where no sheet was made, nothing is stored and nothing has
    // to be closed.
    if (QDialog* sheet = Dialogs::current().sheet(this, question, {}))
        m_folderWaitAlerts.insert(folder, sheet);
}

void ContentView::finishAddingProject(const QString& folder, const NewProjectEntry::Choice& choice,
                                      const std::optional<QString>& problem)
{
    // Known already, perhaps by another spelling the look resolved: the catalog's own entry is
    // opened and nothing is written.
    if (choice.existing) {
        m_foldersBeingAdded.remove(folder);
        m_panes->openProject(choice.entry);
        return;
    }
    // A folder the application cannot read would only fail later, in every window, with the wrong reason.
    if (problem) {
        // Lifted before the alert, which returns the button pressed: the folder is free to be
        // chosen again by the time the user has answered.
        m_foldersBeingAdded.remove(folder);
        alert(u"프로젝트를 추가할 수 없어요"_s, *problem, {u"확인"_s});
        return;
    }
    // Named against the catalog as it is now: another project may have taken the alias meanwhile.
    const ProjectCatalogEntry entry =
        NewProjectEntry::fresh(folder, m_runtime.projectService().catalogEntries());
    // The project shows at once; its first session starts once it is on disk (one that could not be saved
    // is taken back and told). The folder is being added until then.
    m_runtime.projectService().upsertCatalogEntry(entry, [self = QPointer(this), folder, entry](bool stored) {
        // Storing may finish after the window is gone, so its members are reached only through the
        // guarded pointer.
        if (!self)
            return;
        // Lifted whether or not the entry was stored, so a folder whose project could not be saved
        // can be tried again.
        self->m_foldersBeingAdded.remove(folder);
        if (stored)
            self->m_panes->newSession(entry);
    });
}

void ContentView::toggleIssues(const ProjectCatalogEntry& entry)
{
    if (m_runtime.windowTracker().openIssueAliases().contains(entry.alias))
        m_windows.dismissWindow(WindowId::issues(), entry.alias);
    else
        m_windows.openWindow(WindowId::issues(), entry.alias);
}

void ContentView::openSettings(SettingsTab tab)
{
    m_settingsTab = tab;
    m_showSettings = true;
    // There is one sheet per window. A second request switches the open one to the tab asked for
    // and brings it forward instead of stacking another.
    if (m_settingsSheet) {
        m_settingsSheet->setTab(tab);
        m_settingsSheet->raise();
        return;
    }
    m_settingsSheet = SettingsRootView::present(&m_runtime.messengerBridge(), tab, this);
    // Tabs the user changes inside the sheet are noted too, so m_settingsTab does not stay at the
    // tab it was opened with.
    connect(m_settingsSheet, &SettingsRootView::tabChanged, this,
            [this](SettingsTab chosen) { m_settingsTab = chosen; });
    // This is the connection the destructor cuts: the sheet may be destroyed as a child of the
    // window, when m_showSettings can no longer be written.
    connect(m_settingsSheet, &QObject::destroyed, this, [this] { m_showSettings = false; });
}

void ContentView::openSchedules()
{
    m_windows.openWindow(WindowId::schedules());
}

void ContentView::toggleSidebar()
{
    m_sidebar->setVisible(!m_sidebar->isVisible());
}

bool ContentView::sidebarVisible() const
{
    // Asks whether the sidebar would show if the window did. isVisible() would say no for a window
    // that is itself hidden, although the user left the sidebar open.
    return m_sidebar->isVisibleTo(const_cast<ContentView*>(this));
}

void ContentView::toggleSchedules()
{
    // The tracker knows whether the window is open, and its change signal redraws the button;
    // nothing is noted here.
    if (m_runtime.windowTracker().scheduleWindowOpen())
        m_windows.dismissWindow(WindowId::schedules());
    else
        m_windows.openWindow(WindowId::schedules());
}

void ContentView::toggleVersionWindow()
{
    const std::optional<QString> alias = m_panes->selectedAlias();
    if (!alias)
        return;
    if (m_runtime.windowTracker().openVersionAliases().contains(*alias))
        m_windows.dismissWindow(WindowId::version(), *alias);
    else
        m_windows.openWindow(WindowId::version(), *alias);
}

// --- Inspector
// ---------------------------------------------------------------------------------------------------

void ContentView::setInspectorShown(bool shown)
{
    // A repeated request leaves the columns as they are, so a width the user dragged is not reset
    // by each automatic opening.
    if (shown == m_showInspector)
        return;
    m_showInspector = shown;
    m_inspector->setVisible(shown);
    if (shown) {
        // The inspector's width comes out of the middle column and the sidebar keeps its own. From
        // 270, 930 and 0, an ideal width of 320 would give 270, 610 and 320. In a window too
        // narrow for that the middle is held at 0 and does not go negative. Shown first, because a
        // splitter reports a hidden widget as 0 wide.
        QList<int> sizes = m_columns->sizes();
        const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
        m_columns->setSizes({sizes.value(0), std::max(0, total - sizes.value(0) - SessionsPanel::idealWidth),
                             SessionsPanel::idealWidth});
    }
}

std::optional<QString> ContentView::resumePanelAlias() const
{
    // No alias means an unfiltered panel. That is also the result when the panel follows the
    // selection and nothing is selected.
    return m_resumeFollowsActive ? m_panes->selectedAlias() : m_resumeFilterAlias;
}

void ContentView::openResume(const std::optional<QString>& alias, bool followActive)
{
    // Both filter values are set before refreshInspector(), which builds the panel's key from
    // them. The opening is counted even if the panel was already on show.
    m_resumeFilterAlias = alias;
    m_resumeFollowsActive = followActive;
    UsageRecorder::record(FeatureSignal::resumePanelOpened);
    m_inspectorTab = InspectorTab::resume;
    setInspectorShown(true);
    refreshInspector();
    refreshToolbar();
}

void ContentView::toggleInspector()
{
    if (m_showInspector) {
        setInspectorShown(false);
        // Closing by the button counts as the user's wish, so background work may not open the
        // panel again in this turn; see noteUserClosedInspector().
        noteUserClosedInspector();
        refreshToolbar();
        return;
    }
    // The button does not return to the tab last used: it opens the resume list for whichever
    // project is selected, now and as the selection changes.
    openResume(std::nullopt, true);
}

ContentView::Looks ContentView::looks() const
{
    // A snapshot that takeOverLooks() can apply to a window. Without an active session the last
    // value stays empty and no tab is chosen from it.
    const ProjectChat* front = m_panes->activeChat();
    return {m_showInspector, m_inspectorTab, m_resumeFilterAlias, m_resumeFollowsActive,
            front ? std::optional(front->id()) : std::nullopt};
}

void ContentView::takeOverLooks(const Looks& looks)
{
    // Not the user's opening of the panel: nothing is counted.
    m_inspectorTab = looks.inspectorTab;
    m_resumeFilterAlias = looks.resumeFilterAlias;
    m_resumeFollowsActive = looks.resumeFollowsActive;
    // Not selected yet, as its tab may not be open. appear() takes the value after opening the
    // tabs, so this call belongs before the window is shown.
    m_leftSession = looks.selectedSession;
    setInspectorShown(looks.inspectorShown);
    refreshInspector();
    refreshToolbar();
}

void ContentView::closeInspectorByUser()
{
    // Escape in a panel that is closed already must not count as a closing, or it would suppress
    // the automatic opening for the session.
    if (!m_showInspector)
        return;
    setInspectorShown(false);
    noteUserClosedInspector();
    refreshToolbar();
}

void ContentView::toggleSubagents()
{
    // Closes the panel only if the background tab is the one in view. From the resume tab the same
    // command switches over, and the panel stays open.
    if (m_showInspector && m_inspectorTab == InspectorTab::background) {
        setInspectorShown(false);
        noteUserClosedInspector();
    } else {
        m_inspectorTab = InspectorTab::background;
        setInspectorShown(true);
        UsageRecorder::record(FeatureSignal::backgroundPanelOpened);
    }
    refreshInspector();
    refreshToolbar();
}

void ContentView::autoOpenSubagents(ProjectChat* chat)
{
    // Suppression is kept by session id, so closing the panel in one session leaves automatic
    // opening alive in the others. Unlike the user's own opening, this one is not recorded as
    // usage.
    if (!chat || m_autoOpenSuppressedSessions.contains(chat->id()))
        return;
    m_inspectorTab = InspectorTab::background;
    setInspectorShown(true);
    refreshInspector();
    refreshToolbar();
}

void ContentView::noteUserClosedInspector()
{
    ProjectChat* chat = m_panes->activeChat();
    // Closing counts against automatic opening only while the session is busy. In an idle session
    // there was nothing to turn away, and the next background task may open the panel. A
    // suppression is lifted when the session's next turn starts.
    if (chat && (chat->hasRunningBackgroundTask() || chat->isRunning()))
        m_autoOpenSuppressedSessions.insert(chat->id());
}

void ContentView::resumeAndOpen(ProjectChat* chat)
{
    // The panel has done its work once a session is picked. This is not noted as the user's
    // closing, so background work in a session may still open it.
    setInspectorShown(false);
    refreshToolbar();
    if (chat)
        m_panes->openTab(chat->id(), m_panes->activeLeafId());
}

void ContentView::refreshInspector()
{
    // The tab is set even while the panel is hidden, but content is built only when it is shown.
    m_inspector->setTab(m_inspectorTab);
    if (!m_showInspector)
        return;
    ProjectChat* chat = m_panes->activeChat();
    QString key;
    if (m_inspectorTab == InspectorTab::resume) {
        const std::optional<QString> alias = resumePanelAlias();
        // The equals sign keeps a real alias apart from no filter: a project with the alias "*"
        // gives "resume:=*", the unfiltered list "resume:*". Without it the two would share a key
        // and the wrong panel could stay.
        key = u"resume:"_s + (alias ? u"="_s + *alias : u"*"_s);
    } else {
        key = u"background:"_s + (chat ? chat->id().toString() : QString());
    }
    // render() comes here after every change of the panes or sessions. As long as the key is the
    // same, the existing panel stays and is not built anew.
    if (key == m_panelKey && m_inspector->panel())
        return;
    m_panelKey = key;
    QWidget* panel = nullptr;
    if (m_inspectorTab == InspectorTab::resume) {
        // The panel may report a pick after the window has gone, so the callback holds a guarded
        // pointer instead of the window itself.
        QPointer<ContentView> self(this);
        panel = ShellSeams::resumePanel()(
            m_runtime, resumePanelAlias(),
            [self](ProjectChat* picked) {
                if (self)
                    self->resumeAndOpen(picked);
            },
            m_inspector);
    } else if (chat) {
        panel = ShellSeams::backgroundPanel()(m_runtime, *chat, m_inspector);
    } else {
        // The background tab needs a session to show; with none active its place is taken by this
        // hint. The key is then "background:" with nothing after it, so the first active session
        // replaces the hint.
        panel =
            new ContentUnavailableView(u"세션을 선택하세요"_s, u"square.stack.3d.up"_s,
                                       u"백그라운드 작업 진행은 활성 세션에서 표시됩니다."_s, m_inspector);
    }
    m_inspector->setPanel(panel);
}

void ContentView::refreshObserver()
{
    ProjectChat* chat = m_panes->activeChat();
    if (!chat) {
        m_observer.reset();
        return;
    }
    // The observer of the same session must survive a render. A new one would report a running
    // task as if the session had just come to the front and would open a panel that had been
    // closed.
    if (m_observer && m_observer->sessionId() == chat->id())
        return;
    m_observer.reset();
    QPointer<ProjectChat> watched(chat);
    // Used for both a task that starts and one found running, so either way the session's
    // suppression is respected. The guarded pointer covers a chat that is gone by the time of the
    // call.
    auto open = [this, watched] {
        if (watched)
            autoOpenSubagents(watched);
    };
    // Holds the id and not the chat, since the id is all that the suppression list needs.
    auto newTurn = [this, id = chat->id()] { m_autoOpenSuppressedSessions.remove(id); };
    // If a task is running already, open is called during this construction, while m_observer is
    // still empty. What it reaches must therefore not rely on m_observer.
    m_observer = std::make_unique<BackgroundAutoOpenObserver>(*chat, open, open, newTurn);
}

// --- Showing, presenting and notices
// ---------------------------------------------------------------------------------

bool ContentView::event(QEvent* event)
{
    // The base class goes first, so the paint event has been handled by the time the release is
    // queued.
    const bool handled = QMainWindow::event(event);
    // Start-up work that can wait (a login shell, the usage database) runs once the frame is up.
    if (event->type() == QEvent::Paint && m_holdsStartupWork && !m_drawn) {
        // Set at once, so further paints before the timer fires do not queue the release again.
        m_drawn = true;
        QTimer::singleShot(0, this, &ContentView::releaseStartupWork);
    }
    return handled;
}

void ContentView::keyPressEvent(QKeyEvent* event)
{
    // Return on a focused button that left the key to the window presses that button, as Space does: a
    // keyboard user's Return goes to the control they moved to, never to a card's answer elsewhere.
    if (WindowKeys::pressFocusedButton(*this, event))
        return;
    QMainWindow::keyPressEvent(event);
}

void ContentView::showEvent(QShowEvent* event)
{
    // Held at most once in the window's life: m_drawn stays set after the first release, and later
    // showings go straight to appear().
    if (!m_drawn && !m_holdsStartupWork) {
        m_runtime.holdStartupWork();
        m_holdsStartupWork = true;
        // A window shown where nothing exposes it (another workspace) draws nothing: the work waits no more
        // than a moment for it.
        QTimer::singleShot(startupWorkWait, this, &ContentView::releaseStartupWork);
    }
    // A spontaneous show comes from the window system, such as when a minimised window is
    // restored. The sessions were opened already, so appear() runs only for a showing the
    // application asked for.
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        appear();
}

void ContentView::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // Hidden before it drew: nothing is being drawn for that work to wait on.
    if (!event->spontaneous())
        releaseStartupWork();
}

void ContentView::releaseStartupWork()
{
    // The paint, the longest wait, hiding and the destructor all end here, in any order. The
    // exchange lets the first one through and turns the others away, so one hold is matched by
    // exactly one release.
    if (!std::exchange(m_holdsStartupWork, false))
        return;
    // Also set when nothing was drawn, as after the wait: a later showing then does not hold the
    // work a second time.
    m_drawn = true;
    m_runtime.releaseStartupWork();
}

void ContentView::appear()
{
    m_runtime.refreshAuditWriteFailure();
    // The openers capture the registry and not this window, because the tracker keeps them and may
    // call them after this window is closed.
    WindowRegistry* windows = &m_windows;
    m_runtime.windowTracker().openMainWindow = [windows] { windows->openWindow(WindowId::main()); };
    m_runtime.windowTracker().openIssuesWindow = [windows](const QString& alias) {
        windows->openWindow(WindowId::issues(), alias);
    };
    // Sessions that belong to schedules get no tab of their own here.
    const QSet<QUuid> scheduled = m_runtime.scheduleSupervisor().scheduleSessionIds();
    const QList<ProjectChat*> sessions = m_runtime.agentStore()->sessions();
    bool opened = false;
    {
        // Drawn once all are open: only the tab left selected builds its screen now, the others when
        // first chosen, as for any tab.
        const QSignalBlocker quiet(m_panes);
        for (ProjectChat* chat : sessions)
            if (!m_panes->isTabOpenAnywhere(chat->id()) && !scheduled.contains(chat->id())) {
                m_panes->openTab(chat->id(), m_panes->activeLeafId());
                opened = true;
            }
        // Each tab opened is chosen in turn: the one the user left in front is chosen again.
        if (const std::optional<QUuid> left = std::exchange(m_leftSession, std::nullopt);
            opened && left && m_panes->isTabOpenAnywhere(*left))
            m_panes->selectTab(m_panes->activeLeafId(), *left);
    }
    // The blocked signals are not delivered later, so the finished tree has to be drawn by hand,
    // once.
    if (opened)
        render();
    // A session or notice may have been announced before this showing. Notices are turned away
    // while the window is hidden, so both are asked for again here.
    presentPending();
    presentNotices();
}

void ContentView::presentPending()
{
    const std::optional<QUuid> id = m_runtime.windowTracker().pendingPresentSessionId();
    if (!id)
        return;
    // The id is cleared after the tab is open. A call brought on by the clearing finds no id and
    // returns, so the same request is not carried out twice.
    m_panes->openTab(*id, m_panes->activeLeafId());
    m_runtime.windowTracker().setPendingPresentSessionId(std::nullopt);
}

int ContentView::alert(const QString& title, const QString& text, const QStringList& buttons)
{
    // The controller's alerts and the window's are one kind: where the application answers the
    // controller's, it answers these too.
    if (m_runtime.presentAlert)
        return m_runtime.presentAlert(title, text, buttons);
    MessageQuestion question;
    question.title = title;
    question.textFormat = Qt::RichText;
    question.text = AlertMarkup::toHtml(text);
    // The last button gets the reject role, so callers put the harmless answer last. With "폴더 열기"
    // and "확인" the first accepts and the second rejects; a single button is a reject as well.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        question.buttons.append(
            {buttons.at(i), i + 1 == buttons.size() ? QMessageBox::RejectRole : QMessageBox::AcceptRole});
    return Dialogs::current().ask(this, question);
}

void ContentView::presentNotices()
{
    // Presented from the event loop, one at a time, never from inside a showing or a change handler.
    if (m_noticeQueued || m_presentingNotice || !isVisible())
        return;
    m_noticeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before anything is shown, so a change that comes after this pass can queue
        // another.
        m_noticeQueued = false;
        if (m_presentingNotice)
            return;
        // Events go on being handled while an alert waits for its answer. This flag turns away the
        // calls that arrive then, and a second alert does not open on top of the first.
        m_presentingNotice = true;
        // One notice a pass, the document box first; the accounts notice waits until that one is
        // dismissed.
        if (const std::optional<QString> path = m_runtime.documentBoxNoticePath()) {
            const int pressed =
                alert(u"문서함이 없어졌습니다"_s,
                      u"저장해 둔 문서는 지우지 않았습니다. 앱에서 여는 길만 사라졌고 파일은 아래 폴더에 "
                      u"그대로 있습니다.\n\n"_s +
                          AlertMarkup::literal(*path) + u"\n\n이 안내는 한 번만 표시됩니다."_s,
                      {u"폴더 열기"_s, u"확인"_s});
            // Buttons count from 0 in the order given, so 0 opens the folder. The notice is
            // dismissed with either button.
            if (pressed == 0)
                m_runtime.revealDocumentBoxFolder();
            m_runtime.dismissDocumentBoxNotice();
        } else if (const QStringList labels = m_runtime.cursorRetirementLabels(); !labels.isEmpty()) {
            const int pressed = alert(u"Cursor 계정은 이제 쓰지 않습니다"_s,
                                      CursorRetirement::message(labels, AppPaths::appSupportDir()),
                                      {u"폴더 열기"_s, u"확인"_s});
            if (pressed == 0)
                FileReveal::reveal(AppPaths::appSupportDir());
            m_runtime.dismissCursorRetirementNotice();
        }
        // Lowered before the check below, as presentNotices() would otherwise turn itself away.
        // Change signals raised by the dismissal came while the flag was still up and were
        // ignored, which is why the remaining notice is looked for here.
        m_presentingNotice = false;
        // The other notice, if any, follows the one just dismissed.
        if (m_runtime.documentBoxNoticePath() || !m_runtime.cursorRetirementLabels().isEmpty())
            presentNotices();
    });
}
