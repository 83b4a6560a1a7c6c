#pragma once
// The history table's header: one caption per shown column, and drag handles on the column edges. The
// graph grows as its trailing edge is dragged right; commit, author and date grow as their leading edge
// is dragged left; the description takes what is left.

#include "ui/version/GitLogColumns.h"

#include <QHash>
#include <QWidget>

class ResizeHandle;

class GitLogHeader : public QWidget {
    Q_OBJECT
public:
    explicit GitLogHeader(QWidget* parent = nullptr);

    void setColumns(const GitLogColumns& columns);
    const GitLogColumns& columns() const { return m_columns; }
    // The handle of a column (GitGraphModel's column numbers); none for the description.
    ResizeHandle* handle(int column) const { return m_handles.value(column); }
    // The captions shown, left to right.
    QStringList titles() const;
    // How wide the graph column must be for its caption to show whole.
    static double graphTitleWidth();

signals:
    // A drag moved a column edge: the column's new width, already within its range.
    void columnResized(int column, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeHandles();

    GitLogColumns m_columns;
    QHash<int, ResizeHandle*> m_handles;
};
