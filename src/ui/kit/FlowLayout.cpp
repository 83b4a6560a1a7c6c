/*
 * Works as a wrapping row: the items are kept in insertion order, and place() breaks them into
 * lines, once only to measure for heightForWidth() and once to move them for setGeometry().
 * Because both go through the same walk, the height reported for a width is the height the lines
 * really take at it. minimumSize() and sizeHint() don't wrap: they give the two ends, one item
 * wide and all on one line.
 */
#include "FlowLayout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Takes the items from the front until takeAt() finds none. The layout owns the items; the
    // widgets behind them belong to their parent widget and outlive this loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

void FlowLayout::addStretch()
{
    // The spacer counts as empty, so minimumSize() and sizeHint() pass over it; place() asks
    // spacerItem() before isEmpty() for that reason, or it would never see it.
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by asking for rising indexes until it gets null, so an index past the end
    // is an ordinary question.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership of the item passes to the caller.
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as its widest item: every other one can go on a line of its own.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Gaps stand between shown items: widths 30, 40 and 50 with a spacing of 6 give 120 + 12 =
    // 132. With nothing shown the max keeps the count of gaps from going to -1.
    width += std::max(0, shown - 1) * m_horizontalSpacing;
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int right = area.x() + std::max(0, area.width());
    int y = area.y();
    qsizetype next = 0;
    bool any = false;
    bool pastSpacer = false;
    while (next < m_items.size()) {
        // One line: as many items as fit, at least one.
        QList<QPair<QLayoutItem*, QSize>> line;
        // The line's items before a spacer; all of them when it holds none, none when the spacer ended an
        // earlier line (the items after it keep to the end of the lines they go on).
        qsizetype leading = pastSpacer ? 0 : -1;
        int x = area.x();
        int lineHeight = 0;
        for (; next < m_items.size(); ++next) {
            QLayoutItem* item = m_items.at(next);
            if (item->spacerItem()) {
                leading = line.size();
                pastSpacer = true;
                continue;
            }
            if (item->isEmpty())
                continue;
            QSize size = item->sizeHint().boundedTo(item->maximumSize()).expandedTo(item->minimumSize());
            // An item wider than the whole area is narrowed to it. It then gets a line to itself,
            // since the first item of a line isn't tested for fit.
            size.setWidth(std::min(size.width(), std::max(0, area.width())));
            const int start = line.isEmpty() ? x : x + m_horizontalSpacing;
            if (!line.isEmpty() && start + size.width() > right)
                break;
            line.append({item, size});
            x = start + size.width();
            lineHeight = std::max(lineHeight, size.height());
        }
        // Only spacers and hidden items were left, so no line and no spacing is added for them.
        if (line.isEmpty())
            break;
        if (any)
            y += m_verticalSpacing;
        any = true;
        if (apply) {
            int left = area.x();
            for (qsizetype i = 0; i < line.size(); ++i) {
                // Past the spacer the items keep to the line's end.
                if (i == leading)
                    left += std::max(0, right - x);
                const auto& [item, size] = line.at(i);
                item->setGeometry(QRect(QPoint(left, y + (lineHeight - size.height()) / 2), size));
                left += size.width() + m_horizontalSpacing;
            }
        }
        y += lineHeight;
    }
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}
