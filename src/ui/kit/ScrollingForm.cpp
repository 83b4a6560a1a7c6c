#include "ScrollingForm.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

namespace {

// Sees every wheel event of the application (a field's own handler would take it first) and passes those
// over an unfocused field of its form to the form's scroll bar.
class WheelGuard : public QObject {
public:
    explicit WheelGuard(QAbstractScrollArea* form) : QObject(form), m_form(form)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !m_form || !watched->isWidgetType())
            return false;
        QWidget* field = fieldOf(static_cast<QWidget*>(watched));
        if (!field || field->hasFocus() || !m_form->isAncestorOf(field))
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool sideways = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
        QScrollBar* bar = sideways ? m_form->horizontalScrollBar() : m_form->verticalScrollBar();
        if (bar && bar->isVisible())
            QCoreApplication::sendEvent(bar, event);
        return true;
    }

private:
    // The spin box or combo box that `widget` is, or is part of (a spin box's line edit).
    static QWidget* fieldOf(QWidget* widget)
    {
        for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
                return w;
        return nullptr;
    }

    QPointer<QAbstractScrollArea> m_form;
};

} // namespace

namespace ScrollingForm {

void scrollPastFields(QAbstractScrollArea* form)
{
    if (!form || form->property("scrollsPastFields").toBool())
        return;
    form->setProperty("scrollsPastFields", true);
    new WheelGuard(form);
}

} // namespace ScrollingForm
