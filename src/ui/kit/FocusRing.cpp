#include "FocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>

namespace {

constexpr int kRingWidth = 2;
// Between a control and a ring drawn around it.
constexpr int kRingGap = 1;
constexpr char kAroundProperty[] = "vornFocusRingAround";

// Lies over the focused widget as its last child (or, for a ring drawn around it, over the widget in its
// parent), takes no clicks and no focus, and draws only the ring.
class RingOverlay : public QWidget {
public:
    RingOverlay(QWidget* host, bool around)
        : QWidget(around ? host->parentWidget() : host), m_host(host), m_around(around)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
        host->installEventFilter(this);
        if (around)
            parentWidget()->installEventFilter(this);
        follow();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FocusRing::paint(p, QRectF(rect()), palette());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The host's size and place and newer children would otherwise leave the ring short or covered.
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::ChildAdded:
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == m_host || watched == parent())
                follow();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void follow()
    {
        if (!m_host)
            return;
        if (m_around) {
            const int out = kRingWidth + kRingGap;
            setGeometry(m_host->geometry().adjusted(-out, -out, out, out));
            setVisible(m_host->isVisible());
        } else {
            setGeometry(m_host->rect());
        }
        raise();
    }

    QPointer<QWidget> m_host;
    bool m_around;
};

// Text fields show their caret; the style's own boxes draw their focus when the window is worked by the
// keyboard.
bool marksItsOwnFocus(const QWidget* widget)
{
    if (auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget))
        return true;
    // The style's faint outline of a focused button is easily missed (and a default button is outlined
    // anyway): every button gets the ring. Check boxes and radio buttons keep the style's mark around their
    // label, unless a style sheet draws them instead.
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return !widget->testAttribute(Qt::WA_StyleSheet);
    return false;
}

class FocusTracker : public QObject {
public:
    FocusTracker() : QObject(qApp)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { place(now); });
    }

private:
    void place(QWidget* now)
    {
        delete ring.data();
        if (!now || marksItsOwnFocus(now))
            return;
        // The ring shows the road of the keyboard; a click puts the focus where the pointer already is.
        if (!now->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        const bool around = now->property(kAroundProperty).toBool() && now->parentWidget();
        ring = new RingOverlay(now, around);
        ring->show();
        if (around)
            connect(now, &QObject::destroyed, ring, &QObject::deleteLater);
    }

    QPointer<RingOverlay> ring;
};

QPointer<FocusTracker> focusTracker;

} // namespace

namespace FocusRing {

void install()
{
    if (!focusTracker)
        focusTracker = new FocusTracker;
}

void drawAround(QWidget& widget)
{
    widget.setProperty(kAroundProperty, true);
}

void paint(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Highlight), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    const QRectF edge =
        rect.adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0, -kRingWidth / 2.0);
    const qreal r = qMin<qreal>(radius, edge.height() / 2);
    painter.drawRoundedRect(edge, r, r);
    painter.restore();
}

bool keyboardInUse(const QWidget* widget)
{
    return widget && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace FocusRing
