#pragma once
// One pane: its tab bar (with the close-pane button and a split menu) and, below it, the screen of its
// selected session or the empty-state board. A tab's screen, once shown, stays alive hidden while other
// tabs are selected, until the tab leaves the pane.

#include "ui/kit/SettingsTab.h"
#include "ui/shell/ShellSeams.h"
#include "ui/shell/SplitNode.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class EmptyStateBoard;
class QFrame;
class QMenu;
class QStackedWidget;
class ProjectChat;
class ProjectService;
class QToolButton;
class SessionTabBar;

// What a pane reports, each with the pane's id; wired by the main window.
struct PaneCallbacks {
    std::function<void(QUuid leaf, QUuid tab)> onSelectTab;
    std::function<void(QUuid leaf, QUuid tab)> onCloseTab;
    std::function<void(QUuid leaf, QUuid dragged, QUuid target)> onReorder;
    std::function<void(QUuid leaf)> onNewInLeaf;
    std::function<void(QUuid leaf)> onFocusLeaf;
    std::function<void(QUuid leaf)> onCloseLeaf;
    std::function<void(QUuid leaf, SplitAxis axis)> onSplitLeaf;
    std::function<void()> onAddProject;
    std::function<void()> onResume;
    std::function<void()> onOpenSchedules;
    std::function<void(SettingsTab)> onOpenSettings;
    // Builds a session's screen; the main window answers it through its seam.
    std::function<ShellSeams::SessionScreen(ProjectChat& chat, QWidget* parent)> makeSessionScreen;
};

class PaneLeafView : public QWidget {
    Q_OBJECT
public:
    PaneLeafView(ProjectService& projects, const PaneCallbacks& callbacks, QWidget* parent = nullptr);
    ~PaneLeafView() override;

    void setLeaf(const SplitLeaf& leaf, bool active, bool canCloseGroup);

    QUuid leafId() const { return m_leaf.id; }
    const SplitLeaf& leaf() const { return m_leaf; }
    bool active() const { return m_active; }
    bool canNew() const;
    QWidget* header() const { return m_header; }
    SessionTabBar* tabBar() const { return m_tabBar; }
    QToolButton* closeGroupButton() const { return m_closeGroup; }
    // The header's context menu as it is offered now.
    QMenu* makeHeaderMenu(QWidget* parent);
    // The screen shown now (a session's or the board).
    QWidget* currentContent() const;
    EmptyStateBoard* board() const { return m_board; }
    QWidget* screen(const QUuid& sessionId) const { return m_screens.value(sessionId).widget; }
    QList<QUuid> liveScreens() const { return m_screens.keys(); }
    bool showsBorder() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshContent();
    void dropScreen(const QUuid& id);

    ProjectService& m_projects;
    PaneCallbacks m_callbacks;
    SplitLeaf m_leaf;
    bool m_shownOnce = false;
    bool m_active = false;
    bool m_canCloseGroup = false;
    QSet<QUuid> m_activated;
    QWidget* m_header = nullptr;
    SessionTabBar* m_tabBar = nullptr;
    QToolButton* m_closeGroup = nullptr;
    QFrame* m_headerLine = nullptr;
    QStackedWidget* m_content = nullptr;
    EmptyStateBoard* m_board = nullptr;
    QHash<QUuid, ShellSeams::SessionScreen> m_screens;
    QWidget* m_border = nullptr;
};
