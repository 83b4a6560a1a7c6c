#include "PromptCardFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &PromptCardFrame::refreshAnswerKeys);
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

void PromptCardFrame::setComposer(QWidget* field, std::function<bool()> holdsInput)
{
    if (m_composer)
        m_composer->removeEventFilter(this);
    m_composer = field;
    m_composerHoldsInput = std::move(holdsInput);
    if (field) {
        field->installEventFilter(this);
        // The card sits right after the field in the Tab order, whatever order the widgets were made in.
        QWidget* previous = field;
        for (QWidget* child : findChildren<QWidget*>()) {
            if (!(child->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, child);
            previous = child;
        }
    }
    refreshAnswerKeys();
}

bool PromptCardFrame::composerKeyGivesWay(QKeyEvent* key) const
{
    const bool answerKey =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
    if (!answerKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return m_keysActive && !(m_composerHoldsInput && m_composerHoldsInput());
}

bool PromptCardFrame::typingElsewhere() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || isAncestorOf(focus))
        return false;
    // The composer's keys are settled one by one, by what it holds when the key comes.
    if (focus == m_composer)
        return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return false;
}

QAbstractButton* PromptCardFrame::focusedOwnButton() const
{
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    return button && isAncestorOf(button) ? button : nullptr;
}

void PromptCardFrame::refreshAnswerKeys()
{
    // The composer's Escape dismisses its popup or interrupts, and its Return sends: never an answer here.
    const bool live = m_keysActive && !typingElsewhere();
    // A keyboard user who moved to a button means that button: Return must not answer with the default.
    QAbstractButton* button = focusedOwnButton();
    if (button)
        button->installEventFilter(this);
    for (QShortcut* key : std::as_const(m_answerKeys))
        key->setEnabled(live && !(button && m_defaultKeys.contains(key)));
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
    // Return on a focused button of the card presses it, once however long it is held.
    if (event->type() == QEvent::KeyPress && watched != m_panel) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && button->hasFocus() && isAncestorOf(button) &&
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
