#pragma once
// A list or table whose rows open as a click opens them, without a pointer: Return, Enter and Space on the
// current row open it, and assistive technology reads each row (each cell of a table) by the model's texts,
// with a press that opens it and, where the view has a menu of its own, the action that shows that menu. A
// row that carries its controls as an index widget is read with those controls inside it, and so is a row
// whose view draws it with widgets of its own and names their controls.

#include <QList>
#include <QModelIndex>
#include <functional>

class QAbstractItemView;
class QAccessibleInterface;
class QObject;
class QWidget;

namespace ItemRows {

using Open = std::function<void(const QModelIndex& index)>;
using Test = std::function<bool(const QModelIndex& index)>;

struct Rows {
    // What a click on the row of `index` does.
    Open open = {};
    // The rows that have the view's menu, when not every row of a view with a menu of its own has it.
    Test hasMenu = {};
    // The selected rows, when the view's selection model does not hold them.
    Test isSelected = {};
    // The rows a press opens, when not every row opens: the others have no press, and keep their keys.
    Test opens = {};
    // Whether widgets over the rows are the rows' index widgets; a view that draws its rows with widgets
    // of its own (children of its viewport but no index widgets) says false, and they stay its own.
    bool rowWidgets = true;
    // For such a view: the controls shown on the row of `index` (its buttons, in Tab's order), read as the
    // row's children, and the row whose controls hold `control`.
    std::function<QList<QWidget*>(const QModelIndex& index)> controls = {};
    std::function<QModelIndex(const QWidget* control)> rowOfControl = {};
};

// Call once the view has its model.
void install(QAbstractItemView* view, Rows rows);
// Opens an enabled row of a view given to install; false when there is nothing to open.
bool open(QAbstractItemView* view, const QModelIndex& index);

// The interface assistive technology reads for such a view or one of its row widgets, or none.
QAccessibleInterface* accessibleInterface(QObject* object);

// The row a control drawn over a view's rows belongs to, as assistive technology reads it: the control's
// parent, so the control is found below its row and the focus it takes is heard there. None for a widget
// that is no such control.
QAccessibleInterface* rowOfControl(const QWidget* control);

} // namespace ItemRows
