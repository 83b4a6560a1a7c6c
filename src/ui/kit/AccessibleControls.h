#pragma once
// What assistive technology is told about the application's controls, where Qt's own account is wrong:
// every button's action does what a click does (a checkable button's "Toggle" runs its click handlers, a
// button that opens a menu opens it), a choice among exclusive buttons is read as radio buttons, and the
// rows of a list given to ItemRows are read and pressed as ItemRows sets out, as are the rows and tabs made
// pressable here. A tool tip written as markup is read as its plain text. A drop-down is read by its choice
// and named by its labels. A menu's row drawn by a widget is read by that widget's name and description.

#include <QAccessible>

#include <functional>

class QAccessibleInterface;
class QComboBox;
class QLabel;
class QObject;
class QString;

namespace AccessibleControls {

// Keeps every widget's accessible description plain text while its tool tip is markup (Qt reads the tip
// as the description); later calls do nothing.
void installPlainDescriptions();

// The interface for `object` asked for as class `className`, or none to leave it to Qt.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object);

// Ties `label` to `dropDown` as one of the labels that name it, where the label names several drop-downs
// and so cannot be the buddy of each.
void labelBy(QComboBox* dropDown, QLabel* label);

// Reads `widget`, a row or tab drawn by a widget of the application's own, in `role`, with a press that does
// what a click on it does (`press`, run from the event loop as a click's handler is), and as selected while
// `selected` says so. Called before anything names the widget: the first interface made for it is kept.
void pressable(QWidget* widget, QAccessible::Role role, std::function<void()> press,
               std::function<bool()> selected = {});

} // namespace AccessibleControls
