/*
 * Keeps control widgets on the list rows in or near view and drops those of rows that left.
 * Scrolling, model changes and viewport events end in placeSoon(), which queues a single pass of
 * place(). That pass asks wantedRows() for a sorted set of rows, removes widgets outside it, then
 * creates or updates the rest and chains their tab order. The persistent indexes in m_placed carry
 * the result of one pass to the next.
 */
#include "ui/schedules/ScheduleShownControls.h"

#include "ui/schedules/ScheduleListModel.h"
#include "ui/schedules/ScheduleRowControls.h"
#include "ui/schedules/ScheduleRowDelegate.h"

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

// Rows placed beyond each edge of the view: Tab from the last row in view finds the next one placed.
constexpr int margin = 2;

} // namespace

ScheduleShownControls::ScheduleShownControls(QListView& list, ScheduleListModel& model,
                                             ScheduleRowDelegate& delegate)
    : QObject(&list), m_list(list), m_model(model), m_delegate(delegate)
{
    m_list.viewport()->installEventFilter(this);
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, this, &ScheduleShownControls::placeSoon);
    // The list lets go of every index widget when its rows are made anew.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &ScheduleShownControls::placeSoon);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ScheduleShownControls::placeSoon);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &ScheduleShownControls::placeSoon);
}

bool ScheduleShownControls::eventFilter(QObject* watched, QEvent* event)
{
    // Show matters as much as Resize, because place() does nothing while the list is hidden and
    // the rows must be placed once it appears.
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        placeSoon();
    return QObject::eventFilter(watched, event);
}

void ScheduleShownControls::placeSoon()
{
    // Sets the flag and reads its old value in one step, so further calls before the timer fires
    // add no second pass.
    if (std::exchange(m_queued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before placing, so a scroll or resize that place() itself causes can queue
        // another pass.
        m_queued = false;
        place();
    });
}

ScheduleRowControls* ScheduleShownControls::at(int row) const
{
    return qobject_cast<ScheduleRowControls*>(m_list.indexWidget(m_model.index(row)));
}

QList<int> ScheduleShownControls::wantedRows() const
{
    const int count = m_model.rowCount();
    if (count == 0)
        return {};
    const QRect view = m_list.viewport()->rect();
    const QModelIndex top = m_list.indexAt(QPoint(view.left() + 1, view.top()));
    const QModelIndex bottom = m_list.indexAt(QPoint(view.left() + 1, view.bottom()));
    // With row 10 at the top and 14 at the bottom this gives rows 8 to 16, cut to the model's
    // range.
    const int first = std::max(0, (top.isValid() ? top.row() : 0) - margin);
    // Before the list has laid out its rows, as many as the least row height lets into view.
    const int last = std::min(
        count - 1,
        (bottom.isValid() ? bottom.row() : first + view.height() / ScheduleRowDelegate::rowHeight) + margin);
    QSet<int> rows;
    for (int row = first; row <= last; ++row)
        rows.insert(row);
    // The current row keeps its controls even when scrolled far out of view.
    if (const QModelIndex current = m_list.currentIndex(); current.isValid())
        rows.insert(current.row());
    // The row whose control holds the keyboard keeps it.
    for (const QPersistentModelIndex& placed : m_placed)
        if (QWidget* controls = placed.isValid() ? m_list.indexWidget(placed) : nullptr;
            controls && controls->isAncestorOf(QApplication::focusWidget()))
            rows.insert(placed.row());
    QList<int> sorted(rows.cbegin(), rows.cend());
    std::ranges::sort(sorted);
    return sorted;
}

void ScheduleShownControls::place()
{
    if (!m_list.isVisible())
        return;
    const QList<int> rows = wantedRows();
    const QSet<int> wanted(rows.cbegin(), rows.cend());
    // An index whose row was removed from the model is invalid by now and is skipped.
    for (const QPersistentModelIndex& placed : std::as_const(m_placed))
        if (placed.isValid() && !wanted.contains(placed.row()))
            m_list.setIndexWidget(placed, nullptr);
    // Emptied only after wantedRows() has searched the old entries for the keyboard focus.
    m_placed.clear();
    QWidget* previous = &m_list;
    for (const int row : rows) {
        const QModelIndex index = m_model.index(row);
        ScheduleRowControls* controls = at(row);
        // Existing controls are reused, since replacing them would lose the focus inside them.
        if (!controls) {
            controls = new ScheduleRowControls(m_delegate, index);
            m_list.setIndexWidget(index, controls);
        }
        controls->sync(*m_model.rowAt(row));
        m_placed.append(index);
        // Each control is chained after the one before it, so the rows must come in ascending
        // order.
        for (QWidget* control : std::initializer_list<QWidget*>{controls->toggle(), controls->runNow(),
                                                                controls->edit(), controls->menu()}) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}
