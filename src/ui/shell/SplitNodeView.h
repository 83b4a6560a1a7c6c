#pragma once
// Draws the pane tree: a branch as a row or a column of its children with thin dividers and even shares,
// a leaf as a `PaneLeafView`. Panes keep their identity (and their live screens) by leaf id across
// redraws; the layout around them is rebuilt only when the tree's shape changes. A press anywhere in a
// pane's content or on its header's background focuses that pane.

#include "ui/shell/PaneLeafView.h"
#include "ui/shell/SplitNode.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class ProjectService;
class QVBoxLayout;

class SplitNodeView : public QWidget {
    Q_OBJECT
public:
    SplitNodeView(ProjectService& projects, const PaneCallbacks& callbacks, QWidget* parent = nullptr);
    ~SplitNodeView() override;

    void setTree(const SplitNode& node, const QUuid& activeLeafId);

    PaneLeafView* pane(const QUuid& leafId) const { return m_panes.value(leafId); }
    QList<PaneLeafView*> panes() const { return m_panes.values(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build(const SplitNode& node, QWidget* parent);
    void updateLeaves(const SplitNode& node, const QUuid& activeLeafId, int totalLeaves);

    ProjectService& m_projects;
    PaneCallbacks m_callbacks;
    QVBoxLayout* m_layout;
    QWidget* m_top = nullptr;
    QString m_shape;
    QHash<QUuid, PaneLeafView*> m_panes;
};
