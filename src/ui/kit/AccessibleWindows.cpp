#include "AccessibleWindows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface* windowInterface(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // A search field's clear button shows only a symbol; Qt's own button reads the name given here.
    if (className == QLatin1String("QLineEditIconButton") && widget->accessibleName().isEmpty()) {
        widget->setAccessibleName(QStringLiteral("지우기"));
        return nullptr;
    }
    if (!widget->isWindow())
        return nullptr;
    // Asked once for each class of the object, most derived first: answer only that first time.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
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
}

} // namespace AccessibleWindows
