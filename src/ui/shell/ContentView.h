#pragma once
// The main window: the project sidebar, the tree of session panes, the inspector column and the toolbar.
// It wires every action of the sidebar and the panes to the pane tree and the controller, opens the other
// windows, presents the messenger settings sheet and the one-time notices, and on every showing gathers the
// open sessions no pane shows and installs the controller's window hooks.

#include "ui/kit/SettingsTab.h"
#include "ui/shell/NewProjectEntry.h"
#include "ui/shell/PaneTree.h"
#include "ui/shell/SessionsPanelTab.h"

#include <core/projects/ProjectCatalogEntry.h>

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BackgroundAutoOpenObserver;
class MenuBarContent;
class Updater;
class SessionsPanel;
class ProjectChat;
class QAction;
class QDialog;
class QKeyEvent;
class QSplitter;
class Runtime;
class SettingsRootView;
class SidebarView;
class SplitNodeView;
class WindowRegistry;

class ContentView : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{720, 560};
    static constexpr QSize idealContentSize{1040, 680};
    // The longest the controller's start-up work waits for the first frame after the window is shown.
    static constexpr std::chrono::milliseconds startupWorkWait{2000};

    ContentView(Runtime& runtime, WindowRegistry& windows, QWidget* parent = nullptr);
    ~ContentView() override;

    PaneTree& panes() { return *m_panes; }
    SidebarView* sidebar() const { return m_sidebar; }
    SplitNodeView* splitView() const { return m_splitView; }
    SessionsPanel* inspector() const { return m_inspector; }
    QAction* sidebarAction() const { return m_sidebarAction; }
    QAction* schedulesAction() const { return m_schedulesAction; }
    QAction* versionAction() const { return m_versionAction; }
    QAction* inspectorAction() const { return m_inspectorAction; }
    // The tray menu's items in the window, for desktops without a tray and for the keyboard.
    MenuBarContent* appMenu() const { return m_appMenu; }
    QAction* settingsAction() const { return m_settingsAction; }
    SettingsRootView* settingsSheet() const;

    // --- Window operations -----------------------------------------------------------------------------
    // Asks for a folder and adds it once it was looked at, off the main thread.
    void addProject();
    // Whether a chosen folder is still being looked at before it is added, or its project being stored.
    bool addingProject() const { return !m_foldersBeingAdded.isEmpty(); }
    void toggleIssues(const ProjectCatalogEntry& entry);
    void openSettings(SettingsTab tab);
    void openSchedules();
    void toggleSidebar();
    void toggleSchedules();
    void toggleVersionWindow();
    bool isVersionWindowOpen() const;
    QString scheduleToolbarHelp() const;
    QString versionToolbarHelp() const;

    // --- Inspector -------------------------------------------------------------------------------------
    void openResume(const std::optional<QString>& alias, bool followActive);
    void toggleInspector();
    void toggleSubagents();
    void autoOpenSubagents(ProjectChat* chat);
    void noteUserClosedInspector();
    void resumeAndOpen(ProjectChat* chat);
    // The column's own closing (Escape): hide it and note it as the user's.
    void closeInspectorByUser();

    // What a main window that closed hands the next one, so the window comes back as it was left.
    struct Looks {
        bool inspectorShown = false;
        InspectorTab inspectorTab = InspectorTab::resume;
        std::optional<QString> resumeFilterAlias;
        bool resumeFollowsActive = false;
        // The tab the user left in front, chosen again once the sessions are open.
        std::optional<QUuid> selectedSession;
    };
    Looks looks() const;
    void takeOverLooks(const Looks& looks);

    bool showInspector() const { return m_showInspector; }
    InspectorTab inspectorTab() const { return m_inspectorTab; }
    std::optional<QString> resumeFilterAlias() const { return m_resumeFilterAlias; }
    bool resumeFollowsActive() const { return m_resumeFollowsActive; }
    // The alias the resume panel lists now (none: all projects).
    std::optional<QString> resumePanelAlias() const;
    const QSet<QUuid>& autoOpenSuppressedSessions() const { return m_autoOpenSuppressedSessions; }
    bool sidebarVisible() const;
    SettingsTab settingsTab() const { return m_settingsTab; }
    bool showSettings() const { return m_showSettings; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildColumns();
    void buildToolbar();
    void render();
    void refreshToolbar();
    void refreshInspector();
    void refreshObserver();
    void appear();
    void presentPending();
    void presentNotices();
    int alert(const QString& title, const QString& text, const QStringList& buttons);
    void setInspectorShown(bool shown);
    void releaseStartupWork();
    void addChosenProject(const QString& chosen);
    void tellFolderIsNotAnswering(const QString& folder);
    void finishAddingProject(const QString& folder, const NewProjectEntry::Choice& choice,
                             const std::optional<QString>& problem);

    Runtime& m_runtime;
    WindowRegistry& m_windows;
    PaneTree* m_panes;
    SidebarView* m_sidebar = nullptr;
    SplitNodeView* m_splitView = nullptr;
    SessionsPanel* m_inspector = nullptr;
    QSplitter* m_columns = nullptr;
    QAction* m_sidebarAction = nullptr;
    QAction* m_schedulesAction = nullptr;
    QAction* m_versionAction = nullptr;
    QAction* m_inspectorAction = nullptr;
    QAction* m_settingsAction = nullptr;
    MenuBarContent* m_appMenu = nullptr;
    // Only when the application installed no shared updater (a window made on its own).
    std::unique_ptr<Updater> m_ownUpdater;
    QPointer<SettingsRootView> m_settingsSheet;
    std::unique_ptr<BackgroundAutoOpenObserver> m_observer;

    bool m_showSettings = false;
    bool m_showInspector = false;
    InspectorTab m_inspectorTab = InspectorTab::resume;
    std::optional<QString> m_resumeFilterAlias;
    bool m_resumeFollowsActive = false;
    std::optional<QUuid> m_leftSession;
    SettingsTab m_settingsTab = SettingsTab::slack;
    QSet<QUuid> m_autoOpenSuppressedSessions;
    // What the inspector's panel was built for, so it is rebuilt only when that changes.
    QString m_panelKey;
    bool m_noticeQueued = false;
    bool m_presentingNotice = false;
    // From the first show until the first frame is drawn, the controller's start-up work waits.
    bool m_holdsStartupWork = false;
    bool m_drawn = false;
    QSet<QString> m_foldersBeingAdded;
    // Of those, the ones the user was told do not answer, and the word still shown of each.
    QSet<QString> m_foldersNotAnswering;
    QHash<QString, QPointer<QDialog>> m_folderWaitAlerts;
};
