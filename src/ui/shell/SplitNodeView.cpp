#include "SplitNodeView.h"

#include "ui/shell/SessionTabBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// The ids and axes of the tree, without the tabs: equal shapes need no new layout.
QString shapeOf(const SplitNode& node)
{
    if (node.isLeaf())
        return node.leaf().id.toString();
    QString shape = (node.branch().axis == SplitAxis::horizontal ? u"h("_s : u"v("_s);
    for (const SplitNode& child : node.branch().children)
        shape += shapeOf(child) + u","_s;
    return shape + u")"_s;
}

// A pane's place in a row or column of panes: the panes share the room evenly, but none is given less than
// the width its content needs, so a narrow split keeps each pane's controls whole and the window's columns
// make room instead. Heights are shared evenly as before.
class EvenShare : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    QSize minimumSize() const override
    {
        return isEmpty() ? QSize() : QSize(QWidgetItem::minimumSize().width(), 0);
    }
    QSize sizeHint() const override { return minimumSize(); }
};

} // namespace

SplitNodeView::SplitNodeView(ProjectService& projects, const PaneCallbacks& callbacks, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_callbacks(callbacks)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    qApp->installEventFilter(this);
}

SplitNodeView::~SplitNodeView()
{
    qApp->removeEventFilter(this);
}

void SplitNodeView::setTree(const SplitNode& node, const QUuid& activeLeafId)
{
    const QString shape = shapeOf(node);
    if (shape != m_shape) {
        m_shape = shape;
        QSet<QUuid> kept;
        for (const SplitLeaf& leaf : SplitTree::allLeaves(node))
            kept.insert(leaf.id);
        // Later, not now: the press that closed a pane may still be travelling through its button.
        for (const QUuid& id : m_panes.keys())
            if (!kept.contains(id)) {
                PaneLeafView* gone = m_panes.take(id);
                gone->hide();
                gone->deleteLater();
            }
        const QPointer<QWidget> old = m_top;
        m_top = build(node, this);
        m_layout->addWidget(m_top);
        m_top->show();
        if (old && !qobject_cast<PaneLeafView*>(old)) {
            old->hide();
            old->deleteLater();
        }
    }
    updateLeaves(node, activeLeafId, SplitTree::leafCount(node));
}

QWidget* SplitNodeView::build(const SplitNode& node, QWidget* parent)
{
    if (node.isLeaf()) {
        PaneLeafView*& pane = m_panes[node.leaf().id];
        if (!pane)
            pane = new PaneLeafView(m_projects, m_callbacks, parent);
        else
            pane->setParent(parent);
        pane->show();
        return pane;
    }
    const SplitBranch& branch = node.branch();
    auto* box = new QWidget(parent);
    const bool horizontal = branch.axis == SplitAxis::horizontal;
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < branch.children.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(box);
            divider->setFrameShape(horizontal ? QFrame::VLine : QFrame::HLine);
            divider->setFrameShadow(QFrame::Plain);
            divider->setStyleSheet(u"color: palette(mid);"_s);
            if (horizontal)
                divider->setFixedWidth(1);
            else
                divider->setFixedHeight(1);
            layout->addWidget(divider);
        }
        QWidget* child = build(branch.children.at(i), box);
        layout->addItem(new EvenShare(child));
        layout->setStretch(layout->count() - 1, 1);
        child->show();
    }
    return box;
}

void SplitNodeView::updateLeaves(const SplitNode& node, const QUuid& activeLeafId, int totalLeaves)
{
    for (const SplitLeaf& leaf : SplitTree::allLeaves(node))
        if (PaneLeafView* pane = m_panes.value(leaf.id))
            pane->setLeaf(leaf, leaf.id == activeLeafId, totalLeaves > 1);
}

bool SplitNodeView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!isAncestorOf(widget))
        return false;
    PaneLeafView* pane = nullptr;
    bool onControl = false;
    for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<SessionTabChip*>(w))
            onControl = true;
        if (auto* found = qobject_cast<PaneLeafView*>(w)) {
            pane = found;
            break;
        }
    }
    if (!pane || !m_callbacks.onFocusLeaf)
        return false;
    // In the header, a tab or a button takes the click itself; in the content every press focuses.
    if (onControl && pane->header()->isAncestorOf(widget))
        return false;
    m_callbacks.onFocusLeaf(pane->leafId());
    return false;
}
