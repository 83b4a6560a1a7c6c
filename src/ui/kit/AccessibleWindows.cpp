#include "AccessibleWindows.h"

#include "AccessibleControls.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

QAccessibleInterface* windowInterface(const QString& className, QObject* object)
{
    // Asked for every object, Qt WebEngine's own items too, which are built without type information: the
    // meta-object system is asked whether it is a widget before anything of the object is called.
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
    if (!widget->isWindow())
        return nullptr;
    // Asked once for each class of the object, most derived first: answer only that first time.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (widget->testAttribute(Qt::WA_DontShowOnScreen))
        return new OffscreenHelper(widget);
    // Only a window built on a plain widget: Qt gives every kind of its own (a main window, a dialog, a list
    // shown as a window) the interface of that kind.
    const QMetaObject* kind = object->metaObject();
    while (kind && !QByteArray(kind->className()).startsWith('Q'))
        kind = kind->superClass();
    if (!kind || (qstrcmp(kind->className(), "QWidget") != 0 && qstrcmp(kind->className(), "QFrame") != 0))
        return nullptr;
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
