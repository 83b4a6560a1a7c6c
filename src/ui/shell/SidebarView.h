#pragma once
// The main window's leading column: the registered projects under a collapsible "PROJECTS" header with
// an add button (or an empty state), one row per project, and the status area at the bottom. It changes a
// project's colour itself; every other action is a callback into the window. Only the rows in and near
// the visible part of the list exist, so a catalog of any length costs about as much as a screenful.

#include <core/projects/ProjectCatalogEntry.h>
#include <core/projects/ProjectFolder.h>

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class ElidedLabel;
class MiddleCutLabel;
class QLabel;
class QScrollArea;
class QToolButton;
class ProjectColorTile;
class ProjectService;
class WindowTracker;

class ProjectRow : public QWidget {
    Q_OBJECT
public:
    ProjectRow(ProjectService& projects, WindowTracker& windows, const ProjectCatalogEntry& entry,
               QWidget* parent);

    // Redraws only when something shown differs.
    void setEntry(const ProjectCatalogEntry& entry, bool selected, const QColor& color);
    void setSelected(bool selected);
    // A folder gone or locked is marked on the row.
    void setFolderProblem(const std::optional<ProjectFolder::Problem>& problem);
    const std::optional<ProjectFolder::Problem>& folderProblem() const { return m_folderProblem; }
    QLabel* folderMark() const { return m_folderMark; }
    const ProjectCatalogEntry& entry() const { return m_entry; }
    bool selected() const { return m_selected; }
    bool hover() const { return m_hover; }
    bool issuesOpen() const;
    QAbstractButton* tileButton() const { return m_tileButton; }
    QToolButton* issuesButton() const { return m_issues; }
    QString folderName() const;
    // The folder name as shown: cut in the middle when the row is too narrow for it.
    QString shownFolderName() const;
    // The project's name as shown: ended with "…" when the row is too narrow for it.
    QString shownAlias() const;
    // The colour popover, while it is open.
    QWidget* colorPopover() const { return m_popover; }
    void showColorPicker();
    QMenu* makeContextMenu(QWidget* parent);

    std::function<void()> onOpen, onNewSession, onResume, onToggleIssues, onReveal, onRemove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Drops the hover when the pointer is no longer on the row.
    void followPointer();

    ProjectService& m_projects;
    WindowTracker& m_windows;
    ProjectCatalogEntry m_entry;
    bool m_selected = false;
    bool m_hover = false;
    QColor m_color;
    QAbstractButton* m_tileButton = nullptr;
    ProjectColorTile* m_tile = nullptr;
    ElidedLabel* m_alias = nullptr;
    MiddleCutLabel* m_folder = nullptr;
    QLabel* m_folderMark = nullptr;
    std::optional<ProjectFolder::Problem> m_folderProblem;
    QToolButton* m_issues = nullptr;
    QWidget* m_popover = nullptr;
};

class SidebarView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const ProjectCatalogEntry&)> onOpenProject;
        std::function<void(const ProjectCatalogEntry&)> onNewSession;
        std::function<void(const ProjectCatalogEntry&)> onRemoveProject;
        std::function<void()> onAddProject;
        std::function<void(const ProjectCatalogEntry&)> onResume;
        std::function<void(const ProjectCatalogEntry&)> onToggleIssues;
        // Builds everything under the project list (banners and the status bar).
        std::function<QWidget*(QWidget* parent)> makeStatusArea;
    };

    SidebarView(ProjectService& projects, WindowTracker& windows, Callbacks callbacks,
                QWidget* parent = nullptr);

    void setSelectedAlias(const std::optional<QString>& alias);
    std::optional<QString> selectedAlias() const { return m_selectedAlias; }
    const Callbacks& callbacks() const { return m_callbacks; }

    bool projectsExpanded() const { return m_expanded; }
    void setProjectsExpanded(bool expanded);
    // The rows that exist now, in the catalog's order: all of a short list, the visible stretch of a long
    // one.
    QList<ProjectRow*> rows() const;
    // The project's row, or null while it is far from the visible part.
    ProjectRow* row(const QString& alias) const;
    QAbstractButton* sectionHeader() const { return m_section; }
    QToolButton* headerAddButton() const { return m_headerAdd; }
    QAbstractButton* emptyStateAddButton() const { return m_emptyAdd; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* statusArea() const { return m_status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    ProjectRow* makeRow(const ProjectCatalogEntry& entry);
    void refreshRows();
    // Makes the rows in and near the visible part and drops the others, but the one holding the focus.
    void showVisibleRows();
    void dropRow(ProjectRow* row);
    void watchFolders();
    void placeRow(ProjectRow* row, qsizetype index) const;
    int rowPitch() const;
    // The rows' keyboard order follows the list's, right after the header.
    void chainRows();
    // Marks the rows of one folder whose check answered differently; the other rows stay untouched.
    void showFolderProblem(const QString& path);
    QWidget* makeHeader(QWidget* parent);

    ProjectService& m_projects;
    WindowTracker& m_windows;
    Callbacks m_callbacks;
    std::optional<QString> m_selectedAlias;
    bool m_expanded = true;
    QWidget* m_emptyHeader = nullptr;
    QWidget* m_empty = nullptr;
    QAbstractButton* m_emptyAdd = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsBox = nullptr;
    // Every row is as tall as the first one made.
    int m_rowHeight = 0;
    QAbstractButton* m_section = nullptr;
    QToolButton* m_headerAdd = nullptr;
    // The rows that exist, by alias; where each alias stands in the catalog.
    QHash<QString, ProjectRow*> m_rows;
    QHash<QString, qsizetype> m_positions;
    // Two projects may share a folder.
    QMultiHash<QString, ProjectRow*> m_rowsByPath;
    QWidget* m_status = nullptr;
    ProjectFolderWatch* m_folders = nullptr;
};
