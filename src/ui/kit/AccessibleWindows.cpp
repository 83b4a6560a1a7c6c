#include "AccessibleWindows.h"

#include "AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QWidget>

namespace {

// A window laid out off screen to measure what it holds is nothing the user sees: read as hidden and
// empty, so it never shows up as a nameless speck among the application's windows.
class OffscreenHelper : public QAccessibleWidget {
public:
    explicit OffscreenHelper(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// A plain widget says it holds the focus only while it is the focus widget itself: Qt's account follows
// the focus proxy, so a scroll area's viewport and a box that hands its focus to a field inside were read
// as focused nameless panes beside the field that has the focus.
class PlainWidget : public QAccessibleWidget {
public:
    explicit PlainWidget(QWidget* widget) : QAccessibleWidget(widget) {}
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }
};

// The nearest class of Qt's own that the object is made from.
QByteArray qtKind(const QObject* object)
{
    const QMetaObject* kind = object->metaObject();
    while (kind && !QByteArray(kind->className()).startsWith('Q'))
        kind = kind->superClass();
    return kind ? QByteArray(kind->className()) : QByteArray();
}

// Asked, on the way up the object's classes, for the nearest of Qt's own, one that Qt reads as a plain
// widget: a class of the application's own with an interface of its own was asked before, and every other
// kind of Qt's (a field, a list, a dialog) is Qt's to answer.
bool isPlain(const QString& className, const QObject* object)
{
    const QByteArray kind = qtKind(object);
    return (kind == "QWidget" || kind == "QFrame" || kind == "QTabWidget") &&
           className == QLatin1String(kind);
}

QAccessibleInterface* windowInterface(const QString& className, QObject* object)
{
    // Asked for every object, Qt WebEngine's own items too, which are built without type information: the
    // meta-object system is asked whether it is a widget before anything of the object is called.
    // A menu's action is read as a menu item, by the widget that draws it where it has one.
    if (QAction::staticMetaObject.cast(object))
        return AccessibleControls::interfaceFor(className, object);
    if (!QWidget::staticMetaObject.cast(object))
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // A search field's clear button shows only a symbol; Qt's own button reads the name given here.
    if (className == QLatin1String("QLineEditIconButton") && widget->accessibleName().isEmpty())
        widget->setAccessibleName(QStringLiteral("지우기"));
    if (QAccessibleInterface* control = AccessibleControls::interfaceFor(className, object))
        return control;
    if (!isPlain(className, object))
        return nullptr;
    if (!widget->isWindow())
        return new PlainWidget(widget);
    if (widget->testAttribute(Qt::WA_DontShowOnScreen))
        return new OffscreenHelper(widget);
    switch (widget->windowType()) {
    case Qt::Window:
        return new QAccessibleWidget(widget, QAccessible::Window);
    case Qt::Dialog:
    case Qt::Sheet:
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    default:
        return nullptr;
    }
}

bool windowInterfaceInstalled = false;

} // namespace

namespace AccessibleWindows {

void install()
{
    if (windowInterfaceInstalled)
        return;
    windowInterfaceInstalled = true;
    QAccessible::installFactory(windowInterface);
    AccessibleControls::installPlainDescriptions();
}

} // namespace AccessibleWindows
