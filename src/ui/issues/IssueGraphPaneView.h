#pragma once
// The graph mode's main pane: a toolbar (isolated-only switch, legend, focus chip, status, view and scope
// menus) over the stage, which shows the dependency graph of the chosen milestone or, with the switch on,
// the kanban board of the issues without relations. Read-only; choosing an issue goes to the window
// through onSelect, and the focus chip's clear button through onClearSelection.

#include "IssueGraphMemo.h"

#include <issues/IssueGraph.h>
#include <issues/IssueStatus.h>

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ContentUnavailableView;
class IssueGraphCanvasPicture;
class IssueGraphStageView;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;

class IssueGraphPaneView : public QWidget {
    Q_OBJECT
public:
    IssueGraphPaneView(IssueGraphMemo& memo, bool initialIsolatedOnly, QWidget* parent = nullptr);

    std::function<void(const QString&)> onSelect;
    std::function<void()> onClearSelection;

    void setGraph(const IssueGraph::Graph& graph);
    void setSelectedID(const std::optional<QString>& id);
    void setSearchMatches(const std::optional<QSet<QString>>& keys);

    void setIsolatedOnly(bool on);
    void setScope(const std::optional<QString>& milestone);
    void setStatusScope(const std::optional<IssueStatus>& status);
    void setShowsResolved(bool on);
    // Still images: the stage takes no pointer input.
    void setStaticRender(bool on);

    bool isolatedOnly() const { return m_isolatedOnly; }
    const std::optional<QString>& hovered() const { return m_hovered; }
    IssueGraphStageView* stage() const { return m_stage; }
    QCheckBox* isolatedToggle() const { return m_isolatedToggle; }
    QLabel* readyLegend() const { return m_readyLegend; }
    QLabel* blockedLegend() const { return m_blockedLegend; }
    QWidget* focusChip() const { return m_focusChip; }
    QToolButton* focusClearButton() const { return m_focusClear; }
    QToolButton* statusMenuButton() const { return m_statusMenu; }
    QToolButton* viewMenuButton() const { return m_viewMenu; }
    QToolButton* scopeMenuButton() const { return m_scopeMenu; }
    // The checkbox, legend and focus chip, scrolled sideways when they do not fit.
    QScrollArea* chipStrip() const { return m_chipStrip; }
    // The empty state shown instead of the stage, or null while the stage shows.
    ContentUnavailableView* emptyState() const;

    // "이슈 3건에 ..." and the other texts the pane builds at run time.
    QString isolatedHelp() const;
    QString statusMenuHelp() const;
    QString kanbanFitIdentity() const;

private:
    void refresh();
    void refreshToolbar();
    void revealFocusChip();
    void refreshStage();
    void showEmpty(const QString& title, const QString& symbol, const QString& description);
    void choose(const QString& id);
    void hover(const QString& id, bool inside);

    IssueGraphMemo& m_memo;
    IssueGraph::Graph m_graph;
    std::optional<QString> m_selectedID;
    std::optional<QSet<QString>> m_searchMatches;
    std::optional<QString> m_scope;
    std::optional<IssueStatus> m_statusScope;
    bool m_showsResolved = true;
    std::optional<QString> m_hovered;
    bool m_isolatedOnly = false;
    bool m_static = false;

    QScrollArea* m_chipStrip = nullptr;
    QCheckBox* m_isolatedToggle = nullptr;
    QWidget* m_legend = nullptr;
    QLabel* m_readyLegend = nullptr;
    QLabel* m_blockedLegend = nullptr;
    QWidget* m_focusChip = nullptr;
    QLabel* m_focusID = nullptr;
    QToolButton* m_focusClear = nullptr;
    QToolButton* m_statusMenu = nullptr;
    QToolButton* m_viewMenu = nullptr;
    QToolButton* m_scopeMenu = nullptr;
    QStackedWidget* m_stack = nullptr;
    IssueGraphStageView* m_stage = nullptr;
    ContentUnavailableView* m_empty = nullptr;
    std::shared_ptr<const IssueGraphCanvasPicture> m_canvas;
};
