/*
 * Scrolls a column of widgets with one header pinned over it, and turns touchpad scrolling past
 * the top into a pull distance. placeHeader puts the header back in place whenever the scroll
 * position, the area's size or the placeholder changes. Wheel events feed m_pullOffset through
 * setPullOffset, which also sizes and repaints the prompt; the end of the gesture resets the
 * offset and reports the distance pulled.
 */
#include "HistoryScrollArea.h"

#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTransform>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The prompt in the gap a pull opens: faded in up to the 50-point mark, the arrow turned once armed.
class PullPrompt : public QWidget {
public:
    explicit PullPrompt(QWidget* parent) : QWidget(parent)
    {
        // Pointer input goes to what lies beneath, so the prompt does not get in the way of the
        // pull that drew it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setOffset(double offset)
    {
        m_offset = offset;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The opacity covers the background fill as well as the text: at offset 25 the whole
        // prompt is half see-through, from 50 on it is solid.
        painter.setOpacity(std::min(m_offset / 50, 1.0));
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QFont caption = ViewStyle::font(ViewStyle::FontRole::caption);
        const QColor secondary = ViewStyle::tint(ViewStyle::TintRole::secondary);
        const QString text = HistoryScrollArea::pullPrompt(m_offset);
        const int side = QFontMetrics(caption).height();
        const int width = side + 6 + QFontMetrics(caption).horizontalAdvance(text);
        const QPointF origin((this->width() - width) / 2.0, (height() - side) / 2.0);
        QPixmap arrow = SymbolIcon::pixmap(u"arrow.down.circle"_s, secondary, side, devicePixelRatioF());
        if (m_offset >= 50)
            arrow = arrow.transformed(QTransform().rotate(180));
        painter.drawPixmap(origin, arrow);
        painter.setFont(caption);
        painter.setPen(secondary);
        painter.drawText(QRectF(origin.x() + side + 6, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text);
    }

private:
    double m_offset = 0;
};

} // namespace

HistoryScrollArea::HistoryScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setWidget(m_content);
    // A child of the area, not of m_content, so it stays put while the rows scroll.
    m_prompt = new PullPrompt(this);
}

QString HistoryScrollArea::pullPrompt(double offset)
{
    return offset >= 50 ? u"놓으면 새로고침"_s : u"당겨서 새로고침"_s;
}

void HistoryScrollArea::pinHeader(QWidget* header, QWidget* placeholder)
{
    m_header = header;
    m_placeholder = placeholder;
    m_header->setParent(m_content);
    // The rows pass beneath the header and would show through an unfilled background.
    m_header->setAutoFillBackground(true);
    m_placeholder->installEventFilter(this);
    // setParent hides a widget, so it has to be shown again.
    m_header->show();
    placeHeader();
}

void HistoryScrollArea::placeHeader()
{
    if (!m_header || !m_placeholder)
        return;
    // Content coordinates: the scroll position is the top of the visible area.
    const int top = std::max(m_placeholder->y(), verticalScrollBar()->value());
    // With the placeholder at y 80, a scroll value of 30 gives top 80, and a value of 200 gives
    // 200, the upper edge of what is visible.
    m_header->setGeometry(m_placeholder->x(), top, m_placeholder->width(), m_placeholder->height());
    m_header->raise();
}

void HistoryScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // The base call has already moved the content, so the header is moved within it to make up for
    // that.
    placeHeader();
}

bool HistoryScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_placeholder && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeHeader();
    // Passed on unconsumed: the base class follows the content widget's size through this same
    // filter.
    return QScrollArea::eventFilter(watched, event);
}

void HistoryScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeHeader();
}

bool HistoryScrollArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        emit visibleWidthChanged();
    return QScrollArea::viewportEvent(event);
}

void HistoryScrollArea::setPullOffset(double offset)
{
    if (offset == m_pullOffset)
        return;
    m_pullOffset = offset;
    auto* prompt = static_cast<PullPrompt*>(m_prompt);
    // The first 4 points show nothing, so a slight touch does not flash the prompt.
    const bool shows = offset > 4 && m_promptAllowed;
    prompt->setVisible(shows);
    if (shows) {
        const QRect area = viewport()->geometry();
        prompt->setGeometry(area.left(), area.top(), area.width(), int(offset));
        prompt->setOffset(offset);
        prompt->raise();
    }
}

void HistoryScrollArea::setPromptAllowed(bool allowed)
{
    m_promptAllowed = allowed;
    // Allowing it again does not bring the prompt back by itself; the next change of offset does.
    if (!allowed)
        m_prompt->hide();
}

bool HistoryScrollArea::promptShown() const
{
    return m_prompt->isVisible();
}

void HistoryScrollArea::wheelEvent(QWheelEvent* event)
{
    const bool atTop = verticalScrollBar()->value() <= verticalScrollBar()->minimum();
    if (event->phase() == Qt::ScrollEnd) {
        // Copied first, because the reset clears m_pullOffset; the prompt is gone before receivers
        // of pullReleased run. Any offset above 0 is reported, so the 50-point mark is left to the
        // receiver.
        const double offset = m_pullOffset;
        setPullOffset(0);
        // Only fingers lifted over the history of the window in front count.
        // The event reaches here through the viewport, in its coordinates.
        if (offset > 0 && isActiveWindow() && viewport()->rect().contains(event->position().toPoint()))
            emit pullReleased(offset);
    } else if (event->phase() == Qt::ScrollUpdate && atTop &&
               (m_pullOffset > 0 || event->pixelDelta().y() > 0)) {
        // Once pulled, scrolling back shrinks the gap before the rows move: 30 with a delta of -12
        // becomes 18, and 10 with -25 stops at 0.
        setPullOffset(std::max(0.0, m_pullOffset + event->pixelDelta().y()));
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}
