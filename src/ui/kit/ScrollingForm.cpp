#include "ScrollingForm.h"

#include "MenuText.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>

namespace {

constexpr char formMark[] = "scrollsPastFields";
// Set on a box while its focus came from the user's click or key.
constexpr char chosenMark[] = "chosenForWheel";

bool isBox(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

// The box that `object` is, or is part of (a spin box's or an editable combo box's line edit). Every object
// of the application passes through here, Qt WebEngine's too, which are built without type information:
// nothing of an object is called before it is known to be one of these.
QWidget* boxOf(QObject* object)
{
    if (isBox(object))
        return qobject_cast<QWidget*>(object);
    auto* edit = qobject_cast<QLineEdit*>(object);
    for (QWidget* w = edit ? edit->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (isBox(w))
            return w;
    return nullptr;
}

// The nearest guarded form around `widget`.
QAbstractScrollArea* formOf(const QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->property(formMark).toBool())
            return area;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// A combo box's own default lets the wheel give it the focus, which would let the next turn through.
void calm(QWidget* box)
{
    if ((box->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        box->setFocusPolicy(Qt::StrongFocus);
}

// One watcher for the whole application: it sees a wheel turn before the box under the pointer does, and
// how each box of a form got and lost the focus.
class WheelGuard : public QObject {
public:
    static void ensure()
    {
        static QPointer<WheelGuard> guard;
        if (!guard)
            guard = new WheelGuard;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Wheel && type != QEvent::FocusIn && type != QEvent::FocusOut &&
            type != QEvent::Polish)
            return false;
        QWidget* box = boxOf(watched);
        if (!box)
            return false;
        QAbstractScrollArea* form = formOf(box);
        if (!form)
            return false;
        switch (type) {
        case QEvent::Polish:
            calm(box);
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            noteFocus(box, static_cast<QFocusEvent*>(event));
            return false;
        default:
            break;
        }
        if (box->hasFocus() && box->property(chosenMark).toBool())
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool sideways = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
        QScrollBar* bar = sideways ? form->horizontalScrollBar() : form->verticalScrollBar();
        if (bar && bar->isVisible())
            QCoreApplication::sendEvent(bar, event);
        return true;
    }

private:
    WheelGuard() : QObject(qApp) { qApp->installEventFilter(this); }

    // A click or a key into the box chooses it, and a click or a key away leaves it unchosen. A popup of
    // its own (a combo box's list) or a return to its window keeps what was; focus set by the program
    // chooses nothing.
    static void noteFocus(QWidget* box, const QFocusEvent* event)
    {
        switch (event->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            box->setProperty(chosenMark, event->gotFocus());
            return;
        case Qt::PopupFocusReason:
        case Qt::ActiveWindowFocusReason:
            return;
        default:
            // Opening a popup also moves the focus out for other reasons; only a way in decides.
            if (event->gotFocus())
                box->setProperty(chosenMark, false);
            return;
        }
    }
};

// The title of the pane `area` shows: the tab it is the page of, else the nearest title above it.
QString paneTitle(const QWidget* area)
{
    for (const QWidget* w = area; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget()))
            if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget()))
                if (const int index = tabs->indexOf(w); index >= 0)
                    return MenuText::shown(tabs->tabText(index));
        if (w != area && !w->windowTitle().isEmpty())
            return w->windowTitle();
        if (w->isWindow())
            break;
    }
    return {};
}

// Sized to show the whole content: its height for the width the area has, or for its own hint's width
// before the area is laid out.
class FittedArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QSize base = QScrollArea::sizeHint();
        const QWidget* content = widget();
        if (!content)
            return base;
        const int frame = 2 * frameWidth();
        const int width = std::max(base.width(), content->sizeHint().width() + frame);
        const int inner = (isVisible() ? viewport()->width() : width - frame);
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return {width, height + frame};
    }

protected:
    // A stop on the keyboard's road, for scrolling the form by keys: read by the title of its pane.
    void showEvent(QShowEvent* event) override
    {
        QScrollArea::showEvent(event);
        if (accessibleName().isEmpty() || accessibleName() == m_titled) {
            m_titled = paneTitle(this);
            setAccessibleName(m_titled);
        }
    }

private:
    QString m_titled;
};

} // namespace

namespace ScrollingForm {

void scrollPastFields(QAbstractScrollArea* form)
{
    if (!form || form->property(formMark).toBool())
        return;
    form->setProperty(formMark, true);
    WheelGuard::ensure();
    for (QWidget* child : form->findChildren<QWidget*>())
        if (isBox(child))
            calm(child);
}

QScrollArea* make(QWidget* content, QWidget* parent)
{
    auto* area = new FittedArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    scrollPastFields(area);
    return area;
}

QVBoxLayout* fill(QWidget* host, const QMargins& margins, int spacing)
{
    auto* frame = new QVBoxLayout(host);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    frame->addWidget(make(content, host), 1);
    return column;
}

} // namespace ScrollingForm
