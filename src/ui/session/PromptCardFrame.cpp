#include "PromptCardFrame.h"

#include "SendKeyTextView.h"

#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStopIconSize = 22;

// The composer's Stop, never taller than the row's own buttons: showing it leaves the card's height as it is.
class StopButton : public QToolButton {
public:
    StopButton(QAbstractButton* reference, QWidget* parent) : QToolButton(parent), m_reference(reference)
    {
        setAutoRaise(true);
        setIcon(SymbolIcon::icon(u"stop.circle.fill"_s, ViewStyle::tint(ViewStyle::TintRole::red)));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(u"중지"_s);
        setAccessibleName(u"중지"_s);
        fitIcon();
    }
    QSize sizeHint() const override
    {
        const QSize own = QToolButton::sizeHint();
        return {own.width(), qMin(own.height(), m_reference->sizeHint().height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override
    {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fitIcon();
    }

private:
    void fitIcon()
    {
        // The style's frame around the icon comes off the row's height.
        const int frame = QToolButton::sizeHint().height() - iconSize().height();
        const int side = qBound(12, m_reference->sizeHint().height() - frame, kStopIconSize);
        if (iconSize() != QSize(side, side))
            setIconSize({side, side});
    }

    QAbstractButton* m_reference;
};

// The rounded panel: the window's material, a 1 px border of the card's tint at half strength inside it.
class Panel : public QWidget {
public:
    Panel(const QColor& border, QWidget* parent) : QWidget(parent), m_border(border)
    {
        m_border.setAlphaF(0.5);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(shape, 12, 12);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.92);
        p.fillPath(path, fill);
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }

private:
    QColor m_border;
};

} // namespace

PromptCardFrame::PromptCardFrame(const QColor& border, QWidget* parent)
    : QWidget(parent), m_panel(new Panel(border, this)), m_layout(new QVBoxLayout(m_panel)),
      m_armTimer(new QTimer(this))
{
    m_armTimer->setSingleShot(true);
    connect(m_armTimer, &QTimer::timeout, this, [this] { m_armed = true; });
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_panel->installEventFilter(this);
    // Not a height-for-width item: the layout would take that height as the minimum too, and a card with a
    // long list must be able to give up its list's extra height. The hint follows the current width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &PromptCardFrame::focusMoved);
}

PromptCardFrame::~PromptCardFrame()
{
    // The focus moves while the children go; by then this is no longer a card.
    disconnect(m_focusWatch);
}

void PromptCardFrame::addAnswerKey(QShortcut* key)
{
    key->setContext(Qt::WindowShortcut);
    // A key held down answers once; its repeats never reach the next prompt.
    key->setAutoRepeat(false);
    m_answerKeys << key;
    refreshAnswerKeys();
}

void PromptCardFrame::addDefaultKey(QShortcut* key)
{
    m_defaultKeys << key;
    addAnswerKey(key);
}

void PromptCardFrame::arm()
{
    m_armed = false;
    m_armTimer->start(QApplication::doubleClickInterval());
}

void PromptCardFrame::setAnswerKeysActive(bool active)
{
    m_keysActive = active;
    refreshAnswerKeys();
}

void PromptCardFrame::setComposer(SendKeyTextView* field, std::function<bool()> holdsInput)
{
    if (m_composer)
        m_composer->removeEventFilter(this);
    m_composer = field;
    m_composerHoldsInput = std::move(holdsInput);
    m_composerEnteredBackward = false;
    if (field) {
        field->installEventFilter(this);
        field->onFocusStep = [card = QPointer<PromptCardFrame>(this)](bool next) {
            return card && card->stepFromComposer(next);
        };
    }
    orderTabStops();
    refreshAnswerKeys();
}

QList<QWidget*> PromptCardFrame::tabStops() const
{
    QList<QWidget*> stops;
    for (QWidget* child : findChildren<QWidget*>())
        if (child != m_stop && (child->focusPolicy() & Qt::TabFocus))
            stops << child;
    // The Stop comes after every answer, as it ends the row.
    if (m_stop)
        stops << m_stop;
    return stops;
}

void PromptCardFrame::orderTabStops()
{
    if (!m_composer)
        return;
    // Whatever order the widgets were made in, the card's stops follow the field in their order on screen.
    QWidget* previous = m_composer;
    for (QWidget* stop : tabStops()) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

bool PromptCardFrame::stepFromComposer(bool next)
{
    // Forward, the chain itself leads into the card. Backward, the card drawn above the field comes first,
    // unless the user has just come down out of it that way: then the step goes on past the card.
    if (next || m_composerEnteredBackward)
        return false;
    const QList<QWidget*> stops = tabStops();
    for (auto it = stops.crbegin(); it != stops.crend(); ++it) {
        QWidget* stop = *it;
        if (stop->isVisible() && stop->isEnabled()) {
            stop->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void PromptCardFrame::handFocusBack()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    // A composer put away for the card's sake comes back once the card goes; the focus waits on the card.
    if (m_composer && m_composer->isVisible())
        m_composer->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void PromptCardFrame::takeFocus()
{
    // A Return meant for the card must never land on the Stop, which ends the session.
    for (QWidget* stop : tabStops()) {
        if (stop != m_stop && stop->isVisibleTo(this) && stop->isEnabled()) {
            stop->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void PromptCardFrame::addStopButton(QHBoxLayout* row, QAbstractButton* reference)
{
    m_stop = new StopButton(reference, this);
    m_stop->hide();
    connect(m_stop, &QAbstractButton::clicked, this, &PromptCardFrame::stopRequested);
    row->addWidget(m_stop);
    orderTabStops();
}

void PromptCardFrame::setStopShown(bool shown)
{
    if (!m_stop || m_stop->isHidden() != shown)
        return;
    // A keyboard user on the Stop that goes stays on the card.
    const bool hadFocus = m_stop->hasFocus();
    m_stop->setVisible(shown);
    if (hadFocus)
        takeFocus();
}

bool PromptCardFrame::composerKeyGivesWay(QKeyEvent* key) const
{
    const bool answerKey =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
    if (!answerKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return m_keysActive && !(m_composerHoldsInput && m_composerHoldsInput());
}

bool PromptCardFrame::focusMayAnswer() const
{
    // The keys answer only where the user is at the card: on it, or in the composer drawn right under it
    // (whose keys are settled one by one, by what it holds when the key comes). A control anywhere else
    // keeps its own Return, Space and Escape.
    // The Stop is the composer's, not an answer: its Escape interrupts the reply as the composer's does.
    QWidget* focus = QApplication::focusWidget();
    return focus && focus != m_stop && (isAncestorOf(focus) || focus == m_composer);
}

QAbstractButton* PromptCardFrame::focusedOwnButton() const
{
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button && isAncestorOf(button) ? button : nullptr;
}

void PromptCardFrame::focusMoved(QWidget* old, QWidget* now)
{
    if (m_composer && now == m_composer)
        m_composerEnteredBackward =
            old && isAncestorOf(old) && m_composerFocusReason == Qt::BacktabFocusReason;
    refreshAnswerKeys();
}

void PromptCardFrame::refreshAnswerKeys()
{
    const bool live = m_keysActive && focusMayAnswer();
    // A keyboard user who moved to a button means that button: Return must not answer with the default.
    QAbstractButton* button = focusedOwnButton();
    if (button)
        button->installEventFilter(this);
    for (QShortcut* key : std::as_const(m_answerKeys))
        key->setEnabled(live && !(button && m_defaultKeys.contains(key)));
}

void PromptCardFrame::setRoom(int height)
{
    if (m_room == height)
        return;
    m_room = height;
    roomChanged();
}

int PromptCardFrame::panelWidth(int width) const
{
    return qMax(0, qMin(kMaxPanelWidth, width - 2 * kSideMargin));
}

int PromptCardFrame::heightForWidth(int width) const
{
    const int inner = panelWidth(width);
    const int panelHeight = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(inner)
                                                          : m_layout->totalSizeHint().height();
    return qMax(panelHeight, m_layout->totalMinimumSize().height()) + kBottomMargin;
}

QSize PromptCardFrame::sizeHint() const
{
    const int current = width() > 1 ? width() : kMaxPanelWidth + 2 * kSideMargin;
    return {kMaxPanelWidth + 2 * kSideMargin, heightForWidth(current)};
}

QSize PromptCardFrame::minimumSizeHint() const
{
    const int current = width() > 1 ? width() : kMaxPanelWidth + 2 * kSideMargin;
    return {m_layout->totalMinimumSize().width() + 2 * kSideMargin,
            heightForWidth(current) - shrinkableHeight()};
}

void PromptCardFrame::placePanel()
{
    const int inner = panelWidth(width());
    m_panel->setGeometry((width() - inner) / 2, 0, inner, qMax(0, height() - kBottomMargin));
}

void PromptCardFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePanel();
    // Wrapped texts need another height at another width.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

bool PromptCardFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_composer && event->type() == QEvent::FocusIn)
        m_composerFocusReason = static_cast<QFocusEvent*>(event)->reason();
    // The composer claims Return (send) and Escape (interrupt) before any window key is looked at: an empty
    // composer lets the card's keys have them, one holding text keeps them.
    if (watched == m_composer && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            if (composerKeyGivesWay(key))
                key->ignore();
            else
                key->accept();
            return true;
        }
    }
    // Return on a focused push button of the card presses it, once however long it is held. An option (a
    // radio or check button) settles its own Return: it picks, and never drops, the option.
    if (event->type() == QEvent::KeyPress && watched != m_panel) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && !button->isCheckable() && button->hasFocus() && isAncestorOf(button) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (!key->isAutoRepeat() && button->isEnabled())
                button->click();
            return true;
        }
    }
    // The panel is placed by hand, so a change of its content must reach this widget's own layout.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placePanel();
    }
    return QWidget::eventFilter(watched, event);
}
