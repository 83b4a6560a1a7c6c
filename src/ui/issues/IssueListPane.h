#pragma once
// The list column of the issue window's list mode: the grouped, collapsible issue rows, or the notice of an
// empty folder or of filters that leave nothing.

#include "ui/issues/IssueListModel.h"

#include <QWidget>
#include <functional>

class ContentUnavailableView;
class QListView;
class QMenu;
class QStackedLayout;

class IssueListPane : public QWidget {
    Q_OBJECT
public:
    explicit IssueListPane(QWidget* parent = nullptr);

    std::function<void(const IssueItem& item)> onSelect = [](const IssueItem&) {};
    std::function<void(const QString& groupKey)> onToggleGroup = [](const QString&) {};
    // Fills the row's context menu.
    std::function<void(QMenu* menu, const IssueItem& item)> onContextMenu = [](QMenu*, const IssueItem&) {};
    std::function<void()> onCreate = [] {};
    std::function<void()> onChooseFolder = [] {};

    // `empty`: the folder has neither issue files nor board rows.
    void show(const QList<IssueGroup>& groups, const QSet<QString>& collapsed, bool empty);
    void setSelectedPath(const QString& path);

    IssueListModel* model() const { return m_model; }
    QListView* view() const { return m_view; }
    // Which content shows: the list, "아직 이슈가 없습니다" or "조건에 맞는 이슈가 없습니다".
    enum class Content { list, emptyFolder, noMatch };
    Content content() const { return m_content; }
    // Clicks the row as a user would (what a click on the row does).
    void activate(int row);
    // The context menu of an issue row, filled; the caller owns it.
    QMenu* contextMenu(int row);

private:
    // `moveCurrent`: the keyboard's row follows the open one (else only when it has none).
    void exposeSelection(bool moveCurrent);
    // Puts the keyboard's row back on `current` in the rows made anew, where it is still one of them.
    void restoreCurrent(const IssueListModel::Row& current, int scroll);
    IssueListModel* m_model;
    QListView* m_view;
    QStackedLayout* m_stack;
    Content m_content = Content::list;
    // The current row is being moved to the open one, not by the user.
    bool m_followingSelection = false;
};
