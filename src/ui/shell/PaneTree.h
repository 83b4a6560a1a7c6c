#pragma once
// The main window's panes as state: the tree (`root`) and the focused pane (`activeLeafId`), with the pane
// and tab operations the views call. Sessions live in the controller's session store; panes hold their
// ids only, and a session is closed when the last pane that shows it lets it go. Main thread only.

#include "ui/shell/SplitNode.h"

#include <core/projects/ProjectCatalogEntry.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

class ProjectChat;
class ProjectService;
class ScheduleSupervisor;
class WindowTracker;

class PaneTree : public QObject {
    Q_OBJECT
public:
    PaneTree(ProjectService& projects, WindowTracker& windows, ScheduleSupervisor& schedules,
             QObject* parent = nullptr);

    const SplitNode& root() const { return m_root; }
    QUuid activeLeafId() const { return m_activeLeafId; }

    // --- Lookups ---------------------------------------------------------------------------------------
    QSet<QUuid> allOpenSessionIds(const QUuid& excludingLeaf) const;
    std::optional<QString> alias(const std::optional<QUuid>& sessionId) const;
    std::optional<QString> selectedAlias() const;
    ProjectChat* activeChat() const;
    bool isTabOpenAnywhere(const QUuid& sessionId) const;

    // --- Panes -----------------------------------------------------------------------------------------
    void focusLeaf(const QUuid& leafId);
    void splitLeaf(const QUuid& leafId, SplitAxis axis);
    void closeLeaf(const QUuid& leafId);

    // --- Tabs and projects -----------------------------------------------------------------------------
    void openTab(const QUuid& sessionId, const QUuid& leafId);
    void selectTab(const QUuid& leafId, const QUuid& sessionId);
    void closeTab(const QUuid& leafId, const QUuid& sessionId);
    void reorderTab(const QUuid& leafId, const QUuid& dragged, const QUuid& target);
    void newSessionInLeaf(const QUuid& leafId);
    void openProject(const ProjectCatalogEntry& entry);
    void removeProject(const ProjectCatalogEntry& entry);
    // A new session of the project in the active pane, also when the project already has a tab there.
    void newSession(const ProjectCatalogEntry& entry);
    // The active pane shows no session; its tabs stay.
    void clearActiveSelection();

signals:
    // The tree or the focused pane changed.
    void changed();

private:
    ProjectChat* startSession(const ProjectCatalogEntry& entry);
    void setState(const SplitNode& root, const QUuid& activeLeafId);
    // A schedule's run that replaces the entry's previous session takes over that session's tabs.
    void followScheduleSessions();
    // Tabs whose session the store no longer holds go; a pane whose selected session went selects its
    // last remaining tab.
    void dropClosedSessions();

    ProjectService& m_projects;
    WindowTracker& m_windows;
    ScheduleSupervisor& m_schedules;
    SplitNode m_root;
    QUuid m_activeLeafId;
    QHash<QUuid, QUuid> m_scheduleSessions;
    // Entry id → its session that was just let go, until the end of this turn of the event loop.
    QHash<QUuid, QUuid> m_replacedScheduleSessions;
    bool m_dropQueued = false;
};
