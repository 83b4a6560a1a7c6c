#pragma once
// The history rows: a table over GitGraphModel painted by GitGraphDelegate, one 24-point row per commit
// and the working-tree row above HEAD. A click selects a row; a click on a hash or ref token copies its
// value and shows "복사되었습니다" over the row for 1.4 seconds. The keyboard's current row is the
// selected one: the arrows select as they move, and Return, Enter and Space select the current row.

#include "ui/version/GitLogColumns.h"

#include <QTableView>
#include <optional>

class GitGraphDelegate;
class GitGraphModel;

class GitGraphView : public QTableView {
    Q_OBJECT
public:
    explicit GitGraphView(QWidget* parent = nullptr);

    GitGraphModel& graphModel() const { return *m_model; }
    void setColumns(const GitLogColumns& columns);
    GitLogColumns columns() const { return m_columns; }
    void setSelectedKey(const std::optional<QString>& key);
    std::optional<QString> selectedKey() const { return m_selectedKey; }
    std::optional<QString> copiedValue() const { return m_copiedValue; }
    // Copies `value` to the clipboard and marks it copied until 1.4 s later, unless another follows.
    void copyToken(const QString& value);
    // The token value under a point of the viewport, if any.
    std::optional<QString> tokenAt(const QPoint& viewportPos) const;
    std::optional<QString> hoveredToken() const { return m_hoveredToken; }
    // A token's tool tip while it is copied or not; the hint read to assistive technology is the model's.
    static QString tokenToolTip(const QString& value, bool copied);

    // The height that shows every row and the bottom padding, for a host that scrolls.
    int contentHeight() const;

signals:
    void rowClicked(const QString& key);
    // The user dragged a column edge: the new width of that column.
    void columnResized(int column, double width);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setHoveredToken(const std::optional<QString>& token);
    // What a click on row `row` does.
    void choose(int row);

    GitGraphModel* m_model;
    GitGraphDelegate* m_delegate;
    GitLogColumns m_columns;
    std::optional<QString> m_selectedKey;
    std::optional<QString> m_copiedValue;
    std::optional<QString> m_hoveredToken;
    // The current row is being moved to the selected one, not by the user.
    bool m_followingSelection = false;
};
