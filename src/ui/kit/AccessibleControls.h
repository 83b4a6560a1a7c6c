#pragma once
// What assistive technology is told about the application's controls, where Qt's own account is wrong:
// every button's action does what a click does (a checkable button's "Toggle" runs its click handlers, a
// button that opens a menu opens it), a choice among exclusive buttons is read as radio buttons, and a list
// whose rows carry their controls as widgets offers each row with those controls inside it. A tool tip
// written as markup is read as its plain text.

class QAbstractItemView;
class QAccessibleInterface;
class QObject;
class QString;

namespace AccessibleControls {

// Keeps every widget's accessible description plain text while its tool tip is markup (Qt reads the tip
// as the description); later calls do nothing.
void installPlainDescriptions();

// The interface for `object` asked for as class `className`, or none to leave it to Qt.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object);

// Marks `view` as a list whose rows are their index widgets: assistive technology reads each row (its
// name and description from the model) with the row widget's controls as the row's children. Call before
// the view is shown.
void exposeRowWidgets(QAbstractItemView* view);

} // namespace AccessibleControls
