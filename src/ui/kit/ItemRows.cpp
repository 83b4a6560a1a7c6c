/*
 * Makes the rows of an item view open by keyboard and readable by assistive technology.
 * ItemRows::install() hangs an Opener on the view, which holds the caller's callbacks; the rest of
 * the code finds it again through openerOf(), and a view without one is left to Qt.
 * accessibleInterface() then answers with a RowsView for such a view and a RowWidget for a row
 * that is a widget, while RowsView makes a RowCell for each painted row or cell asked about. Keys
 * and accessible presses both end in ItemRows::open(), so the same conditions decide whether a row
 * opens.
 */
#include "ItemRows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Opener declares no Q_OBJECT, so findChild() can't tell it from other child objects by type; this
// name is what picks it out.
constexpr char openerName[] = "vornItemRowsOpener";

// The columns read, in the order shown: a list shows one, a table those it does not hide.
QList<int> shownColumns(const QAbstractItemView* view)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return {};
    if (auto* list = qobject_cast<const QListView*>(view))
        return {list->modelColumn()};
    QList<int> columns;
    auto* table = qobject_cast<const QTableView*>(view);
    // A view that is neither a list nor a table gets every column. For a table of four columns
    // with column 1 hidden the result is 0, 2, 3, and a position in this list is what the
    // accessible side calls a column.
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
        if (!table || !table->isColumnHidden(column))
            columns.append(column);
    return columns;
}

int rowCountOf(const QAbstractItemView* view)
{
    // Without a model there are no rows, which lets the loops over rows use view->model() without
    // testing it.
    return view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
}

// Where a cell stands among the view's accessible children: row by row, the shown columns of each.
int childIndexOf(const QAbstractItemView* view, const QModelIndex& index)
{
    const QList<int> columns = shownColumns(view);
    const int column = int(columns.indexOf(index.column()));
    if (!index.isValid() || column < 0)
        return -1;
    // With columns 0, 2, 3 shown, row 2 and model column 3 give 2 * 3 + 2 = 8. RowsView::child()
    // undoes this with a division and a remainder by the same count, so the two must change
    // together.
    return index.row() * int(columns.size()) + column;
}

bool isTable(const QAbstractItemView* view)
{
    return qobject_cast<const QTableView*>(view) != nullptr;
}

// Return, Enter and Space open the current row; the assistive technology hears of each new current row.
class Opener : public QObject {
public:
    // The view is the parent, so the Opener goes with it and the plain m_view pointer holds for as
    // long as the filter runs. The view needs its model before this point: the current row is
    // heard from the selection model it has now.
    Opener(QAbstractItemView* view, ItemRows::Rows rows)
        : QObject(view), m_view(view), m_rows(std::move(rows))
    {
        setObjectName(QLatin1String(openerName));
        view->installEventFilter(this);
        if (QItemSelectionModel* selection = view->selectionModel())
            connect(selection, &QItemSelectionModel::currentChanged, this,
                    [this](const QModelIndex& current) { announce(current); });
    }

    void open(const QModelIndex& index) const { m_rows.open(index); }
    // Without an `opens` callback every row counts as one that opens.
    bool opens(const QModelIndex& index) const { return !m_rows.opens || m_rows.opens(index); }
    bool rowWidgets() const { return m_rows.rowWidgets; }
    QList<QWidget*> controls(const QModelIndex& index) const
    {
        return m_rows.controls && index.isValid() ? m_rows.controls(index) : QList<QWidget*>();
    }
    QModelIndex rowOfControl(const QWidget* control) const
    {
        return m_rows.rowOfControl ? m_rows.rowOfControl(control) : QModelIndex();
    }
    bool hasMenu(const QModelIndex& index) const
    {
        // The menu is asked for by emitting customContextMenuRequested, so a view with another
        // context menu policy has no menu to offer here, whatever the callback would say.
        return m_view->contextMenuPolicy() == Qt::CustomContextMenu &&
               (!m_rows.hasMenu || m_rows.hasMenu(index));
    }
    bool isSelected(const QModelIndex& index) const
    {
        // The caller's own idea of the chosen row goes before the view's selection, for a list
        // whose choice is kept elsewhere.
        if (m_rows.isSelected)
            return m_rows.isSelected(index);
        return m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the event go on to the view; returning true below ends it here.
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The keyboard works the list, even after a click: its current row shows its ring.
            m_view->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            return false;
        default:
            break;
        }
        // The Enter key of the number pad carries KeypadModifier, so that one is let through. With
        // Ctrl, Shift or Alt held the key is left to the view.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A control of a row that holds the focus (its button, its switch) left Return to the row: it
            // acts, as it does on Space, rather than the row opening under it.
            if (auto* control = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
                control && m_view->isAncestorOf(control)) {
                // A held key repeats, and each repeat would click again. The key is used up even
                // when nothing is clicked, so a disabled button doesn't let the row open under it.
                if (control->isEnabled() && !key->isAutoRepeat())
                    control->click();
                return true;
            }
            // The key is used up only if the row opened; for a row that can't, the view gets it as
            // usual.
            return ItemRows::open(m_view, m_view->currentIndex());
        case Qt::Key_Space:
            return ItemRows::open(m_view, m_view->currentIndex());
        default:
            return false;
        }
    }

private:
    void announce(const QModelIndex& current) const
    {
        // A current row that changes while the focus is elsewhere isn't announced, or the
        // assistive technology would be told of a focus the view doesn't have.
        if (!QAccessible::isActive() || !m_view->hasFocus())
            return;
        const int child = childIndexOf(m_view, current);
        if (child < 0)
            return;
        QAccessibleEvent event(m_view, QAccessible::Focus);
        // The event names the view and a child number, not the cell itself. The number is looked
        // up through RowsView::child(), which is why it has to count in the same order.
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }

    QAbstractItemView* m_view;
    ItemRows::Rows m_rows;
};

Opener* openerOf(const QAbstractItemView* view)
{
    // Direct children only: a view placed inside a row of another view has its own Opener, and the
    // outer one must not pick that up.
    return view ? view->findChild<Opener*>(QLatin1String(openerName), Qt::FindDirectChildrenOnly) : nullptr;
}

// The view a row widget sits in, when that view is one of ours.
QAbstractItemView* rowsViewOf(const QWidget* widget)
{
    // An index widget is a child of the viewport, which is a child of the view, hence two steps
    // up. The test that this really is the view's viewport keeps out widgets that sit under
    // another child of the view, such as a header.
    QWidget* viewport = widget->parentWidget();
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    const Opener* opener = view && view->viewport() == viewport ? openerOf(view) : nullptr;
    return opener && opener->rowWidgets() ? view : nullptr;
}

// What a row is and may do, for a painted row and a row widget alike.
QAccessible::State rowState(const QAbstractItemView* view, const QModelIndex& index, const QRect& global)
{
    QAccessible::State state;
    const Qt::ItemFlags flags = index.flags();
    state.disabled = !(flags & Qt::ItemIsEnabled);
    state.focusable = !state.disabled;
    state.selectable = (flags & Qt::ItemIsSelectable) != 0;
    const Opener* opener = openerOf(view);
    state.selected = opener && opener->isSelected(index);
    state.focused = view->hasFocus() && view->currentIndex() == index;
    state.active = view->currentIndex() == index;
    // Both rectangles are in screen coordinates. A row scrolled out of the viewport, or one with
    // an empty rectangle, doesn't intersect it and is reported as invisible.
    state.invisible =
        !QRect(view->viewport()->mapToGlobal(QPoint()), view->viewport()->size()).intersects(global);
    return state;
}

QStringList rowActions(const QAbstractItemView* view, const QModelIndex& index)
{
    QStringList names;
    // doRowAction() uses this list as its gate as well, so an invalid or disabled row both shows
    // no action and carries none out.
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return names;
    const Opener* opener = openerOf(view);
    if (!opener || opener->opens(index))
        names << QAccessibleActionInterface::pressAction();
    if (opener && opener->hasMenu(index))
        names << QAccessibleActionInterface::showMenuAction();
    return names;
}

QString rowText(const QModelIndex& index, QAccessible::Text t);

// The row a press was made on, when it is carried out: the same row, or, when the rows were made anew in
// between (the list read its folder again as its window came back to the front), the row of the same name
// nearest where it stood. None when no row is named so any more.
QModelIndex pressedRow(const QAbstractItemView* view, const QPersistentModelIndex& at, int row, int column,
                       const QString& name)
{
    // A persistent index follows its row when rows are inserted, removed or moved around it, and
    // turns invalid when the row goes or the model is reset.
    if (at.isValid())
        return at;
    const QAbstractItemModel* model = view->model();
    if (!model || name.isEmpty())
        return {};
    QModelIndex found;
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
        const QModelIndex index = model->index(r, column, view->rootIndex());
        // If the row stood at 5 and the name is now at 2 and 6, the distances are 3 and 1 and row
        // 6 is taken. At equal distances the strict comparison keeps the upper row.
        if (rowText(index, QAccessible::Name) == name &&
            (!found.isValid() || std::abs(r - row) < std::abs(found.row() - row)))
            found = index;
    }
    return found;
}

// Queued, as a click is: the caller is answered before the row opens a dialog or a menu of its own loop.
void doRowAction(QAbstractItemView* view, const QModelIndex& index, const QString& name)
{
    if (!rowActions(view, index).contains(name))
        return;
    // All that the queued call needs is copied now: by the time it runs, the view may be gone, and
    // the index may be invalid with only the old row, column and name left to find the row by.
    QPointer<QAbstractItemView> guard(view);
    const QPersistentModelIndex at(index);
    const int row = index.row();
    const int column = index.column();
    const QString rowName = rowText(index, QAccessible::Name);
    const bool press = name == QAccessibleActionInterface::pressAction();
    QMetaObject::invokeMethod(
        view,
        [guard, at, row, column, rowName, press] {
            if (!guard)
                return;
            const QModelIndex target = pressedRow(guard, at, row, column, rowName);
            if (!target.isValid())
                return;
            if (press) {
                // Opened first: a row that follows the current one would otherwise open twice.
                const QPersistentModelIndex opened(target);
                // Opening runs the caller's code, which may delete the view or rebuild its rows.
                // That is why both the guard and the index are tested again before the row is made
                // current.
                ItemRows::open(guard, opened);
                if (guard && opened.isValid())
                    guard->setCurrentIndex(opened);
            } else {
                // Made current first, so a menu handler that reads the current row finds the one
                // asked about. The point is in viewport coordinates, as visualRect() gives it and
                // as an item view sends it for a right click.
                guard->setCurrentIndex(target);
                emit guard->customContextMenuRequested(guard->visualRect(target).center());
            }
        },
        Qt::QueuedConnection);
}

QRect globalRect(const QAbstractItemView* view, const QModelIndex& index)
{
    const QRect r = view->visualRect(index);
    // visualRect() is relative to the viewport, so it's moved by the viewport's place on the
    // screen. A row without a rectangle stays null rather than getting a place.
    return r.isNull() ? QRect() : r.translated(view->viewport()->mapToGlobal(QPoint()));
}

QString rowText(const QModelIndex& index, QAccessible::Text t)
{
    if (t == QAccessible::Name) {
        // The text meant for assistive technology goes first, the displayed text stands in when
        // it's empty. pressedRow() compares these same names, so a change here also changes which
        // row a delayed press finds.
        const QString text = index.data(Qt::AccessibleTextRole).toString();
        return text.isEmpty() ? index.data(Qt::DisplayRole).toString() : text;
    }
    if (t == QAccessible::Description)
        return index.data(Qt::AccessibleDescriptionRole).toString();
    return {};
}

// A painted row (or a table's cell): read from the model, pressed as a click on it.
class RowCell : public QAccessibleInterface,
                public QAccessibleActionInterface,
                public QAccessibleTableCellInterface {
public:
    RowCell(QAbstractItemView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }
    // The interface can outlive its view or its row while a client still holds it, so the methods
    // that read the row test this before they do.
    bool isValid() const override { return m_view && m_index.isValid(); }
    // No QObject stands behind a painted row. RowsView therefore registers the cell by hand, and
    // its indexOfChild() knows it by its class instead of by its object.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    // The controls the view draws on the row.
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = controls();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index))
                                                  : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point is in screen coordinates, so each control's rectangle is taken there too.
        for (QWidget* control : controls())
            if (QRect(control->mapToGlobal(QPoint()), control->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(control);
        return nullptr;
    }
    int childCount() const override { return int(controls().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr;
        return widget ? int(controls().indexOf(widget)) : -1;
    }
    QString text(QAccessible::Text t) const override { return isValid() ? rowText(m_index, t) : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return isValid() ? globalRect(m_view, m_index) : QRect(); }
    QAccessible::Role role() const override
    {
        return isTable(m_view) ? QAccessible::Cell : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        return isValid() ? rowState(m_view, m_index, rect()) : QAccessible::State();
    }

    QStringList actionNames() const override
    {
        return isValid() ? rowActions(m_view, m_index) : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (isValid())
            doRowAction(m_view, m_index, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override
    {
        // The place among the shown columns, not the model's column: with 0, 2, 3 shown, model
        // column 2 answers 1. RowsView::cellAt() takes its column in the same terms.
        return m_view ? int(shownColumns(m_view).indexOf(m_index.column())) : -1;
    }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    const QPersistentModelIndex& index() const { return m_index; }

private:
    QList<QWidget*> controls() const
    {
        // Asked afresh each time, so the children follow the controls the view shows on the row at
        // that moment; a row that is gone has none.
        const Opener* opener = isValid() ? openerOf(m_view) : nullptr;
        return opener ? opener->controls(m_index) : QList<QWidget*>();
    }

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
};

QModelIndex rowOfWidget(const QAbstractItemView* view, const QWidget* widget)
{
    // The model can't be asked which row a widget belongs to, so each shown cell is tried until
    // its index widget matches. The work grows with the number of rows, and RowWidget does it for
    // each question.
    for (int row = 0; row < rowCountOf(view); ++row)
        for (const int column : shownColumns(view)) {
            const QModelIndex index = view->model()->index(row, column, view->rootIndex());
            if (view->indexWidget(index) == widget)
                return index;
        }
    return {};
}

// A row that carries its controls as its index widget: named by the model, its controls as its children.
class RowWidget : public QAccessibleWidget {
public:
    explicit RowWidget(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QModelIndex index() const
    {
        // Looked up at each call rather than stored, so the answer stays right when rows are
        // inserted or moved above this one.
        QAbstractItemView* view = rowsViewOf(widget());
        return view ? rowOfWidget(view, widget()) : QModelIndex();
    }
    QAccessibleInterface* parent() const override
    {
        QAbstractItemView* view = rowsViewOf(widget());
        // The widget's own parent is the viewport, but RowsView lists the row as its direct child.
        // Both directions have to agree, so the viewport is skipped.
        return view ? QAccessible::queryAccessibleInterface(view) : QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        const QModelIndex at = index();
        // Other texts, and a widget that no longer belongs to a row, are answered as for an
        // ordinary widget.
        if (at.isValid() && (t == QAccessible::Name || t == QAccessible::Description))
            return rowText(at, t);
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAbstractItemView* view = rowsViewOf(widget());
        const QModelIndex at = index();
        if (!view || !at.isValid())
            return QAccessibleWidget::state();
        return rowState(view, at, rect());
    }
    QStringList actionNames() const override
    {
        QAbstractItemView* view = rowsViewOf(widget());
        return view ? rowActions(view, index()) : QStringList();
    }
    void doAction(const QString& name) override
    {
        // An index that is no longer valid is fine here: rowActions() gives no names for it, and
        // nothing is queued.
        if (QAbstractItemView* view = rowsViewOf(widget()))
            doRowAction(view, index(), name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The view: its rows (a table's cells, row by row) as its children, and the table reading of them.
class RowsView : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit RowsView(QAbstractItemView* view)
        : QAccessibleWidget(view, isTable(view) ? QAccessible::Table : QAccessible::List)
    {}
    // The cells are registered with QAccessible one by one and wouldn't go along with the view's
    // interface.
    ~RowsView() override { dropCells(); }

    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = columnCount();
        if (index < 0 || columns == 0 || index >= childCount())
            return nullptr;
        // The reverse of childIndexOf(): with three columns shown, child 8 is row 8 / 3 = 2 and
        // column 8 % 3 = 2.
        return cellAt(index / columns, index % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A painted cell has no object and is known by its class; a row widget is known by its
        // object and looked up. A child that is neither ends at -1, because rowOfWidget() then
        // gives an invalid index.
        if (const auto* cell = dynamic_cast<const RowCell*>(child))
            return childIndexOf(view(), cell->index());
        if (auto* widget = child ? qobject_cast<QWidget*>(child->object()) : nullptr)
            return childIndexOf(view(), rowOfWidget(view(), widget));
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? item(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // Must name the same row as Opener's announcement, since a client told of a new focus may
        // ask here for it.
        return view()->hasFocus() && view()->currentIndex().isValid() ? item(view()->currentIndex())
                                                                      : nullptr;
    }
    // Table reading.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const QList<int> columns = shownColumns(view());
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns.size())
            return nullptr;
        // `column` counts shown columns and is turned into the model's column here; headers are
        // read the same way in columnDescription().
        return item(view()->model()->index(row, columns.at(column), view()->rootIndex()));
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const Opener* opener = openerOf(view());
        // Without an Opener the loop doesn't run, and the answer is that nothing is selected.
        for (int row = 0; opener && row < rowCount(); ++row)
            for (const int column : shownColumns(view())) {
                const QModelIndex index = view()->model()->index(row, column, view()->rootIndex());
                if (opener->isSelected(index))
                    cells.append(item(index));
            }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        const QList<int> columns = shownColumns(view());
        return column >= 0 && column < columns.size()
                   ? view()->model()->headerData(columns.at(column), Qt::Horizontal).toString()
                   : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return int(shownColumns(view()).size()); }
    int rowCount() const override { return rowCountOf(view()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (int row = 0; row < rowCount(); ++row)
            if (isRowSelected(row))
                rows.append(row);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const Opener* opener = openerOf(view());
        const QList<int> columns = shownColumns(view());
        // The first shown column speaks for the whole row; the other cells aren't asked.
        return opener && !columns.isEmpty() &&
               opener->isSelected(view()->model()->index(row, columns.first(), view()->rootIndex()));
    }
    // Choosing a row is opening it: a screen reader presses the row instead.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Rows came, went or moved: the cells are made afresh when next asked for. A row whose texts changed
    // stays the same cell (it reads the model as asked), so the row a screen reader was just told took the
    // focus is still there when it asks what it is.
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            dropCells();
    }

private:
    // Gives the interface for a cell: that of its index widget if it has one, otherwise a RowCell
    // kept for reuse. Reuse matters because a client may compare or hold what it got, and a new
    // cell per question would also pile up registered interfaces.
    QAccessibleInterface* item(const QModelIndex& index) const
    {
        if (QWidget* row = view()->indexWidget(index))
            return QAccessible::queryAccessibleInterface(row);
        const QPersistentModelIndex key(index);
        // The id may outlive its interface. If QAccessible no longer knows it, a new cell is made
        // below and takes over the entry.
        if (const auto found = m_cells.constFind(key); found != m_cells.constEnd())
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(*found))
                return cell;
        auto* cell = new RowCell(view(), index);
        // Registering hands the cell to QAccessible, which owns it from then on; only the id is
        // kept, and dropCells() gives it back.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    void dropCells()
    {
        const QList<QAccessible::Id> ids = m_cells.values();
        // Emptied before the interfaces are deleted, so the map at no point holds the id of a cell
        // already gone.
        m_cells.clear();
        for (const QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Mutable because cells are made on demand inside const questions. The persistent keys keep a
    // cell with its row when the model moves it.
    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_cells;
};

} // namespace

namespace ItemRows {

void install(QAbstractItemView* view, Rows rows)
{
    // A second call changes nothing: the callbacks of the first stay in force.
    if (openerOf(view))
        return;
    new Opener(view, std::move(rows));
    // An interface Qt made for the view before (an item view is announced while it is still being set up)
    // would stay: it goes, and the next question makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
    // The Opener has to be in place before this, since accessibleInterface() recognises a view by
    // it. If the interface is already a RowsView it is kept, along with its cells.
    if (made && !dynamic_cast<RowsView*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool open(QAbstractItemView* view, const QModelIndex& index)
{
    const Opener* opener = openerOf(view);
    // The one gate for keys and accessible presses alike. A null view passes through openerOf() as
    // having no Opener, and the false returned tells the key filter to leave the key to the view.
    if (!opener || !index.isValid() || !(index.flags() & Qt::ItemIsEnabled) || !opener->opens(index))
        return false;
    opener->open(index);
    return true;
}

QAccessibleInterface* rowOfControl(const QWidget* control)
{
    // The view whose viewport holds the control, when it is one of ours that names its rows' controls.
    QAbstractItemView* view = nullptr;
    // Climbs from the control until a parent turns out to be a viewport, so a control nested deep
    // in a row is found too. The innermost view wins, and the climb ends at the window.
    for (const QWidget* at = control ? control->parentWidget() : nullptr; at && !at->isWindow();
         at = at->parentWidget()) {
        auto* candidate = qobject_cast<QAbstractItemView*>(at->parentWidget());
        if (candidate && candidate->viewport() == at) {
            view = candidate;
            break;
        }
    }
    const Opener* opener = openerOf(view);
    // Where rows are widgets, a control already has its row among its parent widgets, so there is
    // nothing to answer here.
    if (!opener || opener->rowWidgets())
        return nullptr;
    const QModelIndex index = opener->rowOfControl(control);
    // The row must list the control among its controls now. Otherwise the control would name a
    // parent that doesn't count it as a child.
    if (!index.isValid() || !opener->controls(index).contains(const_cast<QWidget*>(control)))
        return nullptr;
    auto* rows = dynamic_cast<RowsView*>(QAccessible::queryAccessibleInterface(view));
    // cellAt() wants the position among shown columns; a row index in a hidden column gives -1 and
    // no cell.
    const int column = int(shownColumns(view).indexOf(index.column()));
    return rows && column >= 0 ? rows->cellAt(index.row(), column) : nullptr;
}

QAccessibleInterface* accessibleInterface(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // The view is tried before the row widget, so a view that itself serves as a row is read as a
    // list of its own. Null at the end means the object is none of ours; each other answer is a
    // new interface that passes to the caller.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && openerOf(view))
        return new RowsView(view);
    if (rowsViewOf(widget))
        return new RowWidget(widget);
    return nullptr;
}

} // namespace ItemRows
